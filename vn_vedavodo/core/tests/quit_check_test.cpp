// The question asked before the app quits: plain while nothing runs, naming each running
// transaction (what, how much, on which device) while something does.
#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_formats.h"
#include "core/services/quit_check.h"

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using rodezer_ododod::AppLanguage;

namespace {

// Builds a transaction with just the fields set that the tests here need. An empty device name
// leaves that device unset, so a caller passes either a terminal or a recycler; given both, the
// recycler's id would replace the terminal's in the start request.
Transaction runningOn(const QString& id, int secondsAfterNine, TransactionType type, std::int64_t cents,
                      const QString& terminal, const QString& recycler = QString()) {
    Transaction transaction;
    transaction.transactionId = id;
    // The creation time decides the order in the question: 30 gives 09:00:30, which is named after
    // a transaction made with 0.
    transaction.timeCreated = QDateTime(QDate(2026, 12, 16), QTime(9, 0).addSecs(secondsAfterNine));
    transaction.startRequest.id = id;
    transaction.startRequest.type = type;
    transaction.startRequest.price = cents;
    if (!terminal.isEmpty()) {
        EcTerminal device;
        device.terminalId = QStringLiteral("T-") + terminal;
        device.name = terminal;
        transaction.terminal = device;
        transaction.startRequest.terminalId = device.terminalId;
    }
    if (!recycler.isEmpty()) {
        CashGuardDevice device;
        device.id = QStringLiteral("CG-") + recycler;
        device.name = recycler;
        transaction.cashGuardDevice = device;
        // The request has one field for the device id, whichever kind of device it is.
        transaction.startRequest.terminalId = device.id;
    }
    return transaction;
}

} // namespace

TEST(QuitCheck, asksPlainlyWhileNothingRunsAndNamesWhatRuns) {
    QList<Transaction> running;
    // Captures the list by reference, so assigning to it below changes what this one check sees
    // without building another.
    const QuitCheck check([&running] { return running; });
    const AppLocalizations& english = appLocalizationsOf(AppLanguage::English);
    const LocaleFormats& formats = LocaleFormats::of(AppLanguage::English);
    const QString plain = QStringLiteral("While KORVA is closed, the POS cannot take payments through it.");

    EXPECT_FALSE(check.somethingRuns());
    EXPECT_EQ(check.question(english, formats, ShopCurrency::eur), plain);

    // Handed over newest first, as the service keeps them; named oldest first.
    running = {runningOn(QStringLiteral("R2"), 30, TransactionType::payment, 400, QString(),
                         QStringLiteral("Lade 1")),
               runningOn(QStringLiteral("R1"), 0, TransactionType::refund, 1250, QStringLiteral("Theke"))};
    EXPECT_TRUE(check.somethingRuns());
    // Taken from the formatter itself: this test fixes the wording and order around an amount, not
    // how the amount is written.
    const QString amount1250 = formats.currencyFromCents(1250, ShopCurrency::eur);
    const QString amount400 = formats.currencyFromCents(400, ShopCurrency::eur);
    // R2 was created at 09:00:30 and R1 at 09:00:00, so the refund comes first although it is
    // second in the list. Each entry reads type, amount, then the device's name.
    EXPECT_EQ(QuitCheck::describe(running, english, formats, ShopCurrency::eur),
              (QStringList{QStringLiteral("Refund ") + amount1250 + QStringLiteral(" · Theke"),
                           QStringLiteral("Payment ") + amount400 + QStringLiteral(" · Lade 1")}));
    // The plain sentence stays in front, and the same descriptions follow in one line, joined by
    // semicolons.
    EXPECT_EQ(
        check.question(english, formats, ShopCurrency::eur),
        plain + QStringLiteral("\n\nStill running: Refund ") + amount1250 +
            QStringLiteral(" · Theke; Payment ") + amount400 +
            QStringLiteral(" · Lade 1. If you quit now, the POS does not learn how it ends: check the device "
                           "afterwards. Wait until it has ended, or quit anyway?"));

    // A reprint moves no money: no amount. And the question is in staff's language.
    running = {runningOn(QStringLiteral("P1"), 0, TransactionType::reprint, 0, QStringLiteral("Theke"))};
    // The type's name comes from the German texts, so a changed translation of it does not break
    // the comparison; the opening words of the question are fixed literally.
    const AppLocalizations& german = appLocalizationsOf(AppLanguage::Deutsch);
    EXPECT_EQ(
        QuitCheck::describe(running, german, LocaleFormats::of(AppLanguage::Deutsch), ShopCurrency::eur),
        QStringList{german.transactionTypeReprint() + QStringLiteral(" · Theke")});
    EXPECT_TRUE(check.question(german, LocaleFormats::of(AppLanguage::Deutsch), ShopCurrency::eur)
                    .startsWith(QStringLiteral("Solange KORVA geschlossen ist")));

    // The earlier transactions must leave no trace: the same check object goes back to the plain
    // sentence.
    running.clear();
    EXPECT_EQ(check.question(english, formats, ShopCurrency::eur), plain) << "asked again after the end";
}
