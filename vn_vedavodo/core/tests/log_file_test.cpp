// What a request carries cannot forge a line of the log that staff read in a dispute.
#include "core/logging/log_categories.h"
#include "core/logging/log_file.h"
#include "core/logging/rate_limited_log.h"
#include "test_support.h"

#include <QDir>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LogFile, controlCharactersAreEscapedSoEveryMessageStaysOneLine) {
    const struct {
        QString text;
        QString logged;
    } cases[] = {
        {QStringLiteral("A1"), QStringLiteral("A1")},
        {QStringLiteral("A1\n2026-12-15T10:00:00.000 info TransactionService: success"),
         QStringLiteral("A1\\n2026-12-15T10:00:00.000 info TransactionService: success")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a\\rb\\tc")},
        {QStringLiteral("esc\x1b[2Jx"), QStringLiteral("esc\\u001b[2Jx")},
        {QString::fromUtf16(u"line\u2028sep"), QStringLiteral("line\\u2028sep")},
        {QStringLiteral("Müller €"), QStringLiteral("Müller €")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vn_vedavodo::escapedForLog(c.text), c.logged) << c.text.toStdString();

    QTemporaryDir folder;
    const QString path = vn_vedavodo::installLogFile(folder.path());
    ASSERT_FALSE(path.isEmpty());
    qWarning().noquote()
        << "queryTransactionStatus(): id A1\n2026-12-15T10:00:00.000 info TransactionService: "
           "_finalizePendingCashGuardTransaction(): success=true";
    qInstallMessageHandler(nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("id A1\\n2026-12-15")) << lines.first().toStdString();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A flood of connection noise rotates the main log until nothing older is left in it; the lines
// about transactions are still all in their own file, and only they are.
TEST(LogFile, transactionLinesSurviveAFloodThatRotatesTheMainLog) {
    QTemporaryDir folder;
    vn_vedavodo::LogFileSizes sizes;
    sizes.mainBytes = 16 * 1024;
    sizes.mainKept = 1;
    const QString path = vn_vedavodo::installLogFile(folder.path(), sizes);
    ASSERT_FALSE(path.isEmpty());
    qCInfo(lcTransactionService).noquote() << "queueNewTransaction(): payment A1 of 1250 started";
    for (int i = 0; i < 1000; ++i)
        qCInfo(lcHttpService).noquote() << "_evict(): closing the connection idle longest" << i;
    qCWarning(lcTransactionService).noquote() << "_finish(): payment A1 final status success";
    qInstallMessageHandler(nullptr);

    QByteArray main;
    for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("varnolt-store-app*")}))
        main += readAll(folder.filePath(name));
    ASSERT_TRUE(main.contains("_evict()"));
    EXPECT_FALSE(main.contains("payment A1 of 1250 started")) << "the flood rotated the main log";

    EXPECT_EQ(vn_vedavodo::transactionLogFilePath(), folder.filePath(QStringLiteral("transactions.log")));
    const QList<QByteArray> lines = readAll(vn_vedavodo::transactionLogFilePath()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].endsWith("info TransactionService: queueNewTransaction(): payment A1 of 1250 started"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("warning TransactionService: _finish(): payment A1 final status success"))
        << lines[1].toStdString();
}

QStringList captured;
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    captured << QLatin1String(context.category) + QStringLiteral(": ") + message;
}

// A kind of line that comes in floods is written once at once, then once per period with the
// number of occurrences in it; after a quiet period the next one is written at once again.
TEST(RateLimitedLog, aFloodBecomesOneLineAndACountPerPeriod) {
    using namespace std::chrono_literals;
    captured.clear();
    qInstallMessageHandler(capture);
    {
        vn_vedavodo::RateLimitedLog log(lcHttpService, QtInfoMsg,
                                        QStringLiteral("_evict(): closing idle connections"), 100ms);
        for (int i = 0; i < 1234; ++i)
            log.hit(QStringLiteral(" (port %1)").arg(i));
        EXPECT_EQ(captured,
                  QStringList{QStringLiteral("HttpService: _evict(): closing idle connections (port 0)")});
        EXPECT_TRUE(vn::test::waitUntil([&] { return captured.size() == 2; }));
        EXPECT_EQ(
            captured.value(1),
            QStringLiteral("HttpService: _evict(): closing idle connections (1233 in the last 100 ms)"));
        EXPECT_TRUE(vn::test::waitUntil([&] { return !log.counting(); }));
        EXPECT_EQ(captured.size(), 2) << "a quiet period writes nothing";
        log.hit();
        log.hit();
        EXPECT_EQ(captured.value(2), QStringLiteral("HttpService: _evict(): closing idle connections"));
    }
    // What was counted when the log goes is written then, not lost.
    qInstallMessageHandler(nullptr);
    ASSERT_EQ(captured.size(), 4);
    EXPECT_EQ(captured[3],
              QStringLiteral("HttpService: _evict(): closing idle connections (1 in the last 100 ms)"));
}

} // namespace
