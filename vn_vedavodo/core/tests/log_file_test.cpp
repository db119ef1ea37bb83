// What a request carries cannot forge a line of the log that staff read in a dispute.
#include "core/logging/log_file.h"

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

} // namespace
