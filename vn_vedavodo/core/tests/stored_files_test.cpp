// The app's four stored files met as a careless editor, a broken copy or a full disk leave them:
// the app starts, nothing an installer put there is overwritten, and the file never claims to
// hold what it does not.
#include "core/security/memory_secure_store.h"
#include "core/services/cash_guard_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/transaction_service.h"
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_storage_repository/preferences_store.h"
#include "vn_storage_repository/stored_file.h"
#include "vn_uuid/vn_uuid.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

// A file that cannot be opened reads as empty, so this cannot tell a missing file from one with 0
// bytes.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failure in here ends only this helper; the
// calling test goes on, marked as failed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Well-formed JSON whose only trouble is its depth: 2 gives {"all":[[]]}.
QByteArray deeplyNested(int depth) {
    return "{\"all\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

// Renames and new files in `folder` fail from now until the object ends, for root too (which
// ignores a folder's write bits): the immutable attribute where the file system has it.
class BlockedFolder {
public:
    // Without the write bit the folder can still be listed and its files opened, but no entry can
    // be added, renamed or removed. Root needs chattr instead, which fails where the tool or the
    // attribute is not available; blocked() then stays false.
    explicit BlockedFolder(QString folder)
        : _folder(std::move(folder)) {
        if (::geteuid() != 0)
            _blocked = QFile::setPermissions(_folder, QFile::ReadOwner | QFile::ExeOwner);
        else
            _blocked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), _folder}) == 0;
    }
    // Declare this object after the QTemporaryDir it blocks: it is then destroyed first, and the
    // folder can be deleted again.
    ~BlockedFolder() { lift(); }
    void lift() {
        if (!_blocked)
            return;
        // Cleared first, so that the destructor does nothing after an earlier call by hand.
        _blocked = false;
        if (::geteuid() != 0)
            QFile::setPermissions(_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), _folder});
    }
    [[nodiscard]] bool blocked() const { return _blocked; }

private:
    QString _folder;
    bool _blocked = false;
};

// Every store of the app over one folder, as start-up opens them.
struct App {
    // Returns once all three element stores have reported their load, so a test can look at the
    // folder straight away. The transaction service comes last because it is handed the other two
    // services.
    explicit App(const QString& folder)
        : preferences(folder + QStringLiteral("/preferences.json")) {
        terminals = std::make_unique<EcTerminalService>(
            secrets, [this] { return ids.v1(); }, folder);
        cashGuard = std::make_unique<CashGuardService>(repository, secrets, ids, CashGuardTimings{}, folder);
        transactions = std::make_unique<TransactionService>(
            TransactionService::Dependencies{easyzvt, *terminals, *cashGuard, [this] { return ids.v1(); },
                                             [] { return nullptr; }},
            TransactionTimings{}, folder);
        // The signals are connected after the services were built, so this counts on the loads
        // finishing later, in the event loop that the wait below runs.
        int loads = 0;
        for (ElementStorageManager* manager : managers())
            QObject::connect(manager, &ElementStorageManager::loaded, [&loads] { ++loads; });
        vn::test::waitUntil([&] { return loads >= 3; });
    }
    // The preferences are not among them: they have another type, so saveAll() and problemOf()
    // treat them separately.
    std::vector<ElementStorageManager*> managers() {
        return {&terminals->storageManager(), &cashGuard->storageManager(), &transactions->storageManager()};
    }
    ElementStorageManager* manager(const QString& fileName) {
        for (ElementStorageManager* manager : managers()) {
            if (manager->fileName() == fileName)
                return manager;
        }
        // problemOf() uses the result unchecked, so it may be given only the names in storedFiles.
        return nullptr;
    }
    // Writes every store once, as the next change would.
    void saveAll() {
        (void)preferences.set(QStringLiteral("touched"), true);
        for (ElementStorageManager* manager : managers())
            manager->save();
        // Gives the saves time to begin. Before a write starts writeMutex() is false as well, so
        // the wait below could otherwise end at once, with nothing written.
        vn::test::spinFor(std::chrono::milliseconds(300));
        vn::test::waitUntil([this] {
            for (ElementStorageManager* manager : managers()) {
                if (manager->writeMutex())
                    return false;
            }
            return true;
        });
    }
    QString problemOf(const QString& fileName) {
        if (fileName == QStringLiteral("preferences.json"))
            return preferences.problem();
        return manager(fileName)->problem();
    }

    // The order of the members matters: the services stand last and are destroyed first, while the
    // repository, secrets and id generator they were given still exist.
    vn_storage_repository::PreferencesStore preferences;
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    MemorySecureStore secrets;
    vn_easyzvt::VnEasyzvt easyzvt{vn_easyzvt::createEasyZvtRegistry()};
    std::unique_ptr<EcTerminalService> terminals;
    std::unique_ptr<CashGuardService> cashGuard;
    std::unique_ptr<TransactionService> transactions;
};

const char* const storedFiles[] = {"preferences.json", "ec_terminals.json", "cg_devices.json",
                                   "transactions.json"};

TEST(StoredFiles, aFileThatCannotBeReadIsMovedAsideAndTheAppStarts) {
    struct Kind {
        const char* name;
        QByteArray content;
    };
    // Each fails at a different point: the first is valid JSON but too deep, the second is valid
    // but has an array at the top, the third has no content, and the last breaks off before its
    // closing brackets.
    const Kind kinds[] = {
        {"nested 20,000 deep", deeplyNested(20000)},
        {"not an object", "[1,2,3]"},
        {"0 bytes, as a write that never reached the disk leaves it", ""},
        {"not JSON", "{\"all\":[{\"n\":1}"},
    };
    for (const char* fileName : storedFiles) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(fileName) + ", " + kind.name);
            // A new folder for each case, so a file moved aside in one cannot be counted in the
            // next.
            QTemporaryDir folder;
            writeBytes(folder.filePath(QLatin1String(fileName)), kind.content);
            App app(folder.path());
            const QStringList aside =
                QDir(folder.path()).entryList({QLatin1String(fileName) + QStringLiteral(".unreadable-*")});
            // Checked before anything is saved, so the move must have happened during start-up.
            // The assertion also guards first() below.
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readBytes(folder.filePath(aside.first())), kind.content) << "kept byte for byte";
            app.saveAll();
            EXPECT_TRUE(app.problemOf(QLatin1String(fileName)).isEmpty());
            // Read back with the app's own reader, which must now accept what it had refused at
            // start.
            const auto read =
                vn_storage_repository::stored_file::readObject(folder.filePath(QLatin1String(fileName)));
            EXPECT_EQ(read.kind, vn_storage_repository::stored_file::ReadResult::Kind::object)
                << "written anew once moved aside";
        }
    }
}

TEST(StoredFiles, aFileThatCannotBeMovedAsideIsNeverWritten) {
    for (const char* fileName : storedFiles) {
        SCOPED_TRACE(fileName);
        QTemporaryDir folder;
        const QByteArray content = "{\"all\": [ broken by hand";
        writeBytes(folder.filePath(QLatin1String(fileName)), content);
        // The other files exist, so that only the broken one needs the folder.
        for (const char* other : storedFiles) {
            if (QLatin1String(other) != QLatin1String(fileName))
                writeBytes(folder.filePath(QLatin1String(other)), "{}");
        }
        // Blocks the folder only while the app starts, the moment at which it tries to move the
        // broken file.
        BlockedFolder blocked(folder.path());
        // Ends the whole test, not just this round, since the other files would meet the same file
        // system.
        if (!blocked.blocked())
            GTEST_SKIP() << "this file system cannot refuse a rename to this user";
        App app(folder.path());
        // From here a write would succeed. That the content still stays shows that the store
        // remembers the failed move and refuses to save, rather than being stopped by the folder.
        blocked.lift();
        app.saveAll();
        EXPECT_EQ(readBytes(folder.filePath(QLatin1String(fileName))), content)
            << "the installer's data stays";
        EXPECT_FALSE(app.problemOf(QLatin1String(fileName)).isEmpty()) << "and the dashboard says so";
        EXPECT_TRUE(QDir(folder.path())
                        .entryList({QLatin1String(fileName) + QStringLiteral(".unreadable-*")})
                        .isEmpty());
    }
}

// Runs `command` with its arguments, true when it ended with 0.
bool run(const QString& command, const QStringList& arguments) {
    // A command that cannot be started or crashes gives a negative number, so it counts as failed
    // too.
    return QProcess::execute(command, arguments) == 0;
}

// A small file system that fills up: writes of a small file fail late (Qt wrote small files
// only while committing), and must still be seen.
class FullDisk : public ::testing::Test {
protected:
    // Mounts 256 KiB over the temporary folder. The check for root comes first, so mount is not
    // even tried without it, and a skip here keeps the test body from running.
    void SetUp() override {
        if (::geteuid() != 0 || !run(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder.path()}))
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        mounted = true;
    }
    // Runs after a skipped SetUp as well, hence the flag. The unmount must come before the
    // QTemporaryDir is destroyed, because a mount point cannot be removed.
    void TearDown() override {
        if (mounted)
            run(QStringLiteral("umount"), {folder.path()});
    }
    // Fills the folder up to the last few bytes.
    void fill() {
        // Unbuffered, so each write reaches the file system at once and its result tells whether
        // there was room. Whole blocks fill most of it; single bytes then use up what a last,
        // partly written block left.
        QFile filler(folder.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    void unfill() { QFile::remove(folder.filePath(QStringLiteral("filler"))); }

    QTemporaryDir folder;
    bool mounted = false;
};

// Some space left, but too little: the write stops short, and the reason given is the
// system's, not "Unknown error".
TEST_F(FullDisk, aShortWriteGivesTheSystemsReason) {
    fill();
    QFile filler(folder.filePath(QStringLiteral("filler")));
    // Cutting the filler frees 16 KiB, while the write below needs 128 KiB: it can begin but not
    // finish.
    ASSERT_TRUE(filler.resize(filler.size() - 16 * 1024));
    const QString path = folder.filePath(QStringLiteral("big.json"));
    QString error;
    EXPECT_FALSE(
        vn_storage_repository::stored_file::writeAtomically(path, QByteArray(128 * 1024, 'x'), &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    // Nothing half-written may stay under the final name, where the next start would read it.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FullDisk, aFullDiskKeepsTheOldFileAndIsCaughtUpOnceThereIsSpace) {
    const QString path = folder.filePath(QStringLiteral("small.json"));
    ASSERT_TRUE(vn_storage_repository::stored_file::writeAtomically(path, R"({"all":[1]})"));
    fill();
    QString error;
    // The new content must not replace the old before it is completely written; here it never is,
    // so the old file keeps its one entry.
    EXPECT_FALSE(vn_storage_repository::stored_file::writeAtomically(path, R"({"all":[1,2,3]})", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path), R"({"all":[1]})") << "the old file stays whole";
    unfill();

    // The transaction store: the file is behind while the disk is full, and caught up after.
    App app(folder.path());
    ElementStorageManager& storage = app.transactions->storageManager();
    // Lets the store finish its first write, so that the "{}" expected below is on disk before the
    // space runs out.
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex(); }));
    fill();
    EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Kasse"));
    // An address reserved for documentation, so no real terminal is reached.
    terminal.ip = QStringLiteral("192.0.2.1");
    app.terminals->saveTerminal(terminal);
    app.transactions->queueTestTransaction(terminal.terminalId);
    // The transaction is taken into memory although it cannot be written; the problem is reported
    // separately, once the write has failed.
    ASSERT_TRUE(vn::test::waitUntil([&] { return !app.transactions->allTransactions().isEmpty(); }));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.problem().isEmpty(); }));
    EXPECT_EQ(readBytes(folder.filePath(QStringLiteral("transactions.json"))), "{}") << "the old file stays";
    unfill();
    // Nothing here calls save() again: the store must retry by itself once there is room, hence
    // the longer limit.
    ASSERT_TRUE(vn::test::waitUntil([&] { return storage.problem().isEmpty(); }, std::chrono::seconds(15)));
    const QByteArray bytes = readBytes(folder.filePath(QStringLiteral("transactions.json")));
    // The one transaction queued while the disk was full is now in the file, once.
    EXPECT_EQ(Json::parse(bytes.begin(), bytes.end(), nullptr, false)["all"].size(), 1U);
}

} // namespace
