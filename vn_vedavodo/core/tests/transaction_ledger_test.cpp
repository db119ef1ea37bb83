#include "core/storage/transaction_ledger.h"

#include "test_support.h"
#include "vn_json/vn_json_impl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

Transaction pendingTransaction(const char* id) {
    return Transaction(
        Json{{"transactionId", id},
             {"timeCreated", "2026-12-15T10:00:00.000"},
             {"startRequest", {{"id", id}, {"terminalId", "T1"}, {"price", 100}, {"type", "payment"}}},
             {"terminal",
              {{"terminalId", "T1"}, {"com", "LAN"}, {"ip", "192.0.2.1"}, {"port", 1}, {"kasseNr", 1}}},
             {"cashGuardDevice", nullptr}});
}

Transaction finished(Transaction transaction, TransactionStatus status) {
    const TransactionStatusRequest request(Json::object(), QStringLiteral("T1"));
    transaction.finalStatusResponse =
        status == TransactionStatus::success
            ? TransactionStatusResponse::success(request, 1)
            : TransactionStatusResponse::error(request, 1, QStringLiteral("no"));
    return transaction;
}

// A ledger over a temporary folder, loaded.
class TransactionLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ledger.load();
        ASSERT_TRUE(vn::test::waitUntil(
            [this] { return ledger.storage().hasLoaded() && !ledger.storage().writeMutex(); }));
    }

    QString file() const { return dir.filePath(QString::fromLatin1(TransactionLedger::fileName)); }

    // The final status the file holds for `id`: nothing while it holds it pending or not at all.
    std::optional<std::string> statusOnDisk(const char* id) const { return statusOnDisk(file(), id); }
    static std::optional<std::string> statusOnDisk(const QString& path, const char* id) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = f.readAll();
        const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!json.is_object() || !json.contains("all"))
            return std::nullopt;
        for (const Json& t : json["all"]) {
            if (t.value("transactionId", std::string()) == id && t.contains("finalStatusResponse") &&
                t["finalStatusResponse"].is_object())
                return t["finalStatusResponse"].value("status", std::string());
        }
        return std::nullopt;
    }

    // The file cannot be written while a folder takes its place (also for root).
    void blockFile() {
        ASSERT_TRUE((!QFile::exists(file()) || QFile::remove(file())) && QDir().mkdir(file()));
    }
    void unblockFile() { ASSERT_TRUE(QDir().rmdir(file())); }

    static std::optional<bool> await(const QFuture<bool>& future) {
        if (!vn::test::waitUntil([&] { return future.isFinished(); }))
            return std::nullopt;
        return future.result();
    }

    QTemporaryDir dir;
    TransactionLedger ledger{std::chrono::milliseconds(1500), dir.path()};
};

TEST_F(TransactionLedgerTest, keepDurablySaysWhetherTheWriteAfterItSucceeded) {
    EXPECT_EQ(await(ledger.keepDurably(finished(pendingTransaction("ok"), TransactionStatus::success))),
              true);
    EXPECT_EQ(statusOnDisk("ok"), "success");

    blockFile();
    EXPECT_EQ(await(ledger.keepDurably(finished(pendingTransaction("blocked"), TransactionStatus::success))),
              false);
    EXPECT_FALSE(ledger.storage().problem().isEmpty());
    // Once the disk takes it again, the next durable keep is true and the file has caught up.
    unblockFile();
    EXPECT_EQ(await(ledger.keepDurably(pendingTransaction("later"))), true);
    EXPECT_EQ(statusOnDisk("blocked"), "success");
}

// A write under way when keepDurably is called took the ledger's elements before the call: its
// success says nothing of the transaction just kept. The future waits for the next write, and
// when it completes the file holds the transaction.
TEST_F(TransactionLedgerTest, keepDurablyDoesNotCountAWriteAlreadyUnderWay) {
    ledger.keep(pendingTransaction("first"));
    ASSERT_TRUE(ledger.storage().writeMutex()) << "a write of the first is under way";
    QFuture<bool> durable =
        ledger.keepDurably(finished(pendingTransaction("second"), TransactionStatus::success));
    // Read the moment the future completes: a later write must not hide an early answer.
    const auto onDiskWhenTold = std::make_shared<std::optional<std::string>>();
    const QString path = file();
    durable.then(QtFuture::Launch::Sync,
                 [onDiskWhenTold, path](bool) { *onDiskWhenTold = statusOnDisk(path, "second"); });
    EXPECT_EQ(await(durable), true);
    EXPECT_EQ(*onDiskWhenTold, "success");
}

// The ledger keeps the first final status a transaction was given: the POS may have seen it.
TEST_F(TransactionLedgerTest, finishKeepsTheFirstFinalStatus) {
    struct Case {
        const char* name;
        std::optional<TransactionStatus> stored; // nothing: the ledger does not hold it
        bool storedPending;
        bool accepted;
        TransactionStatus kept;
    };
    const Case cases[] = {
        {"unknown to the ledger", std::nullopt, false, true, TransactionStatus::error},
        {"pending", std::nullopt, true, true, TransactionStatus::error},
        {"finished with success", TransactionStatus::success, false, false, TransactionStatus::success},
        {"finished with an error", TransactionStatus::error, false, false, TransactionStatus::error},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "t" + std::to_string(n++);
        const Transaction pending = pendingTransaction(id.c_str());
        if (c.storedPending)
            ledger.keep(pending);
        if (c.stored) {
            ASSERT_TRUE(ledger.finish(finished(pending, *c.stored)));
        }
        EXPECT_EQ(ledger.finish(finished(pending, TransactionStatus::error)), c.accepted);
        const Transaction* kept = ledger.find(QString::fromStdString(id));
        ASSERT_NE(kept, nullptr);
        ASSERT_FALSE(kept->isPending());
        EXPECT_EQ(kept->finalStatusResponse->status, c.kept);
    }
    EXPECT_TRUE(ledger.pending().isEmpty());
}

// A final status is held back from the POS until a write that started after it was set has put
// it on disk; a disk that stays unwritable holds it back only for the limit.
TEST_F(TransactionLedgerTest, aFinalStatusAwaitsTheDiskUntilWrittenOrTheLimit) {
    ledger.keep(pendingTransaction("a"));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !ledger.storage().writeMutex(); }));
    // At the end of every write: a result no longer held back is on disk.
    std::vector<std::string> toldFromMemory;
    const QMetaObject::Connection check =
        QObject::connect(&ledger.storage(), &ElementStorageManager::saved, &ledger, [&](bool) {
            if (!ledger.awaitsDisk(QStringLiteral("a")) && statusOnDisk("a") != "success")
                toldFromMemory.push_back("a");
        });

    // The result is set while a write that does not hold it is under way.
    ledger.keep(pendingTransaction("other"));
    ASSERT_TRUE(ledger.storage().writeMutex());
    EXPECT_TRUE(ledger.finish(finished(pendingTransaction("a"), TransactionStatus::success)));
    EXPECT_TRUE(ledger.awaitsDisk(QStringLiteral("a")));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !ledger.awaitsDisk(QStringLiteral("a")); }));
    EXPECT_EQ(statusOnDisk("a"), "success");
    EXPECT_TRUE(toldFromMemory.empty());
    QObject::disconnect(check);

    // Unwritable: held back while the writes fail, told from memory once the limit has passed.
    blockFile();
    ledger.keep(pendingTransaction("b"));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !ledger.storage().writeMutex(); }));
    EXPECT_TRUE(ledger.finish(finished(pendingTransaction("b"), TransactionStatus::error)));
    ASSERT_TRUE(vn::test::waitUntil(
        [&] { return !ledger.storage().writeMutex() && ledger.storage().retryScheduled(); }));
    EXPECT_TRUE(ledger.awaitsDisk(QStringLiteral("b")));
    EXPECT_TRUE(vn::test::waitUntil([&] { return !ledger.awaitsDisk(QStringLiteral("b")); }));
    EXPECT_FALSE(statusOnDisk("b").has_value());
    EXPECT_FALSE(ledger.awaitsDisk(QStringLiteral("never kept")));
}

} // namespace
