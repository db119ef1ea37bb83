// One transaction line of the dashboard: its texts in English and German, the amount and the
// creation time in the locale's formats, and the icon that follows the transaction's state.
#include "dashboard_test_support.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_formats.h"

using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;
using vn::test::Json;

namespace {

// Id, creation time and devices are fixed, so the expected texts can repeat them. Without a final
// status the transaction is pending, and with onTerminal false it belongs to the cash drawer
// instead of the terminal.
Transaction transaction(const Json& startRequest, const Json& finalStatus = Json(), bool onTerminal = true) {
    const Json device = onTerminal ? vn::test::terminalJson() : vn::test::cashGuardDeviceJson();
    return Transaction(vn::test::transactionJson(QStringLiteral("6f1c-uuid"),
                                                 QStringLiteral("2024-03-01T09:05:07.000"), device,
                                                 onTerminal, startRequest, finalStatus));
}

// Works on its own copy and returns it, so it can wrap a transaction inside a table entry and
// leaves the caller's object as it was. An amount left out stays an empty optional, and the device
// line then has no part for it.
Transaction marked(Transaction transaction, bool test, bool simulated,
                   std::optional<std::int64_t> inserted = {}, std::optional<std::int64_t> change = {}) {
    transaction.test = test;
    transaction.simulated = simulated;
    transaction.insertedAmount = inserted;
    transaction.changeDispensed = change;
    return transaction;
}

TEST(DashboardTransactionTile, showsTypeMessageAmountDeviceLineAndTimeInTheLocale) {
    // In cents: 123450 becomes €1,234.50 in English and 1.234,50 € in German. The amount is large
    // enough to show the thousands separator as well as the decimal one.
    const Json payment = vn::test::paymentRequest(QStringLiteral("4711"), 123450);
    // Carries an order id but no price. The tile is expected to drop the order and the receipt
    // number from the device line and to show the amount as €0.00.
    const Json reprint{{"id", "4711"}, {"terminalId", "T1"}, {"type", "reprint"}, {"cashPoint", 1}};
    const Json refund = vn::test::paymentRequest(QStringLiteral("4711"), 250, "refund");
    const Json success = vn::test::finalStatus("success", 42);
    // Receipt number 0 counts as none, so the expected device line ends after "Counter 1" where
    // the successful payment adds "Transaction No. 42".
    const Json cancelled = vn::test::finalStatus("cancel", 0, QStringLiteral("Cancelled by KORVA app."));
    const Json failedSilently = vn::test::finalStatus("error", 0);
    // Each case holds a complete expected tile, in the order icon, title, marks, amount, id line,
    // device line, time. The Czech case takes some of its texts from the localizations and formats
    // themselves, so it checks how the parts are put together rather than their wording.
    const struct {
        const char* name;
        AppLanguage language;
        ShopCurrency currency;
        Transaction transaction;
        TransactionTileContent expected;
    } cases[] = {
        {"finished card payment in euros, English (United Kingdom)",
         AppLanguage::English,
         ShopCurrency::eur,
         transaction(payment, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Payment"), QString(), QStringLiteral("€1,234.50"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1 | Transaction No. 42"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"finished card payment, German",
         AppLanguage::Deutsch,
         ShopCurrency::eur,
         transaction(payment, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Zahlung"), QString(),
          QStringLiteral("1.234,50\u00A0€"), QStringLiteral("Transaktions-ID: 6f1c-uuid"),
          QStringLiteral("Bestellung 4711 | Counter 1 | Transaktions-Nr. 42"),
          QStringLiteral("1.3.2024 09:05:07")}},
        {"a Swiss shop's francs in a Czech window",
         AppLanguage::Czech,
         ShopCurrency::chf,
         transaction(payment, success),
         {TransactionTileIcon::checkMark, appLocalizationsOf(AppLanguage::Czech).transactionTypePayment(),
          QString(), LocaleFormats::of(AppLanguage::Czech).currencyFromCents(123450, ShopCurrency::chf),
          QStringLiteral("ID transakce: 6f1c-uuid"),
          appLocalizationsOf(AppLanguage::Czech).transactionOrder() + QStringLiteral(" 4711 | Counter 1 | ") +
              appLocalizationsOf(AppLanguage::Czech).transactionId() + QStringLiteral(" 42"),
          QStringLiteral("1. 3. 2024 9:05:07")}},
        {"cancelled payment shows the cancel text",
         AppLanguage::English,
         ShopCurrency::eur,
         transaction(payment, cancelled),
         {TransactionTileIcon::error, QStringLiteral("Payment: Cancelled by KORVA app."), QString(),
          QStringLiteral("€1,234.50"), QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1"), QStringLiteral("01/03/2024 09:05:07")}},
        {"a failure stored without a message says that no reason was given",
         AppLanguage::English,
         ShopCurrency::eur,
         transaction(payment, failedSilently),
         {TransactionTileIcon::error, QStringLiteral("Payment: failed, no reason given"), QString(),
          QStringLiteral("€1,234.50"), QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1"), QStringLiteral("01/03/2024 09:05:07")}},
        {"pending refund has no receipt number yet",
         AppLanguage::English,
         ShopCurrency::eur,
         transaction(refund),
         {TransactionTileIcon::turningGear, QStringLiteral("Refund"), QString(), QStringLiteral("€2.50"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"), QStringLiteral("Order 4711 | Counter 1"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"reprint shows neither order nor receipt number",
         AppLanguage::English,
         ShopCurrency::eur,
         transaction(reprint, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Reprint"), QString(), QStringLiteral("€0.00"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"), QStringLiteral("Counter 1"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"cash payment names the drawer and what was put in and given back",
         AppLanguage::Deutsch,
         ShopCurrency::eur,
         marked(transaction(payment, success, false), false, false, 125000, 1550),
         {TransactionTileIcon::checkMark, QStringLiteral("Zahlung"), QString(),
          QStringLiteral("1.234,50\u00A0€"), QStringLiteral("Transaktions-ID: 6f1c-uuid"),
          QStringLiteral("Bestellung 4711 | Drawer 1 | Eingezahlt 1.250,00\u00A0€ | Rückgeld 15,50\u00A0€"),
          QStringLiteral("1.3.2024 09:05:07")}},
        {"the terminal's test payment is marked",
         AppLanguage::English,
         ShopCurrency::eur,
         marked(transaction(payment, success), true, false),
         {TransactionTileIcon::checkMark, QStringLiteral("Payment"), QStringLiteral("Test"),
          QStringLiteral("€1,234.50"), QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1 | Transaction No. 42"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"a simulated cash test is marked twice",
         AppLanguage::Deutsch,
         ShopCurrency::eur,
         marked(transaction(payment, success, false), true, true),
         {TransactionTileIcon::checkMark, QStringLiteral("Zahlung"), QStringLiteral("Test · Simuliert"),
          QStringLiteral("1.234,50\u00A0€"), QStringLiteral("Transaktions-ID: 6f1c-uuid"),
          QStringLiteral("Bestellung 4711 | Drawer 1"), QStringLiteral("1.3.2024 09:05:07")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is worked out from the transaction, the texts, the formats and the currency
        // alone, so no widget is needed here. The currency is passed apart from the language: the
        // Czech case shows francs.
        const TransactionTileContent content = transactionTileContent(
            c.transaction, appLocalizationsOf(c.language), LocaleFormats::of(c.language), c.currency);
        // Compared as integers, so that a mismatch prints as two plain numbers.
        EXPECT_EQ(static_cast<int>(content.icon), static_cast<int>(c.expected.icon));
        EXPECT_EQ(content.title, c.expected.title);
        EXPECT_EQ(content.marks, c.expected.marks);
        EXPECT_EQ(content.amount, c.expected.amount);
        EXPECT_EQ(content.idLine, c.expected.idLine);
        EXPECT_EQ(content.deviceLine, c.expected.deviceLine);
        EXPECT_EQ(content.dateTime, c.expected.dateTime);
    }
}

// Needs a transaction made with onTerminal true, since it writes through the terminal.
// terminalJson names no driver, so it is set here by hand. An empty record stands for a payment
// whose terminal has not reported yet.
Transaction onZvt(Transaction transaction, std::optional<ZvtRecord> record) {
    transaction.terminal->driver = CardDriver::zvt;
    transaction.zvt = std::move(record);
    return transaction;
}

// A value the terminal did not give is passed as an empty optional or an empty string, and the
// device line leaves that part out.
ZvtRecord zvtRecord(std::optional<std::int64_t> receipt, std::optional<std::int64_t> trace,
                    const char* cardType, const char* maskedPan, std::optional<int> resultCode,
                    bool outcomeUnknown = false) {
    ZvtRecord record;
    record.receiptNumber = receipt;
    record.trace = trace;
    record.cardType = QString::fromUtf8(cardType);
    record.maskedPan = QString::fromUtf8(maskedPan);
    record.resultCode = resultCode;
    record.outcomeUnknown = outcomeUnknown;
    return record;
}

// Staff who are sent to the terminal find there what the line names: the terminal's own receipt
// number, trace and card, never the app's number under the name "receipt". The app's number is the
// transaction number, and a line whose terminal gave no receipt number shows none.
TEST(DashboardTransactionTile, cardLineNamesWhatTheTerminalPrinted) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("4711"), 1250);
    // The number does not fit into 32 bits. The line has to show all its digits, with no grouping
    // separators.
    const Json paid = vn::test::finalStatus("success", 20240301090512);
    // A declined payment has a transaction number too, and its line still shows it although the
    // terminal gave no receipt number.
    const Json declined = vn::test::finalStatus("error", 20240301090530, QStringLiteral("Declined"));
    // The expected line joins order, device, transaction number, terminal receipt, trace and card
    // with " | ", and a part without a value goes together with its separator. Receipt 9, no trace
    // and the card type "Visa" end in "Terminal receipt No. 9 | Visa". For cash, 2000 put in and
    // 750 given back read "Inserted €20.00 | Change €7.50", and the transaction number is not
    // shown.
    const struct {
        const char* name;
        AppLanguage language;
        Transaction transaction;
        QString expected;
    } cases[] = {
        {"ZVT payment with the terminal's receipt number, trace and card", AppLanguage::English,
         onZvt(transaction(payment, paid), zvtRecord(123, 456, "girocard", "############1234", 0)),
         QStringLiteral(
             "Order 4711 | Counter 1 | Transaction No. 20240301090512 | Terminal receipt No. 123 | "
             "Trace 456 | girocard ############1234")},
        {"the same in German", AppLanguage::Deutsch,
         onZvt(transaction(payment, paid), zvtRecord(123, 456, "girocard", "############1234", 0)),
         QStringLiteral(
             "Bestellung 4711 | Counter 1 | Transaktions-Nr. 20240301090512 | Terminal-Beleg-Nr. 123 | "
             "Trace-Nr. 456 | girocard ############1234")},
        {"declined on the terminal without a receipt number", AppLanguage::English,
         onZvt(transaction(payment, declined), zvtRecord(std::nullopt, 457, "", "", 5)),
         QStringLiteral("Order 4711 | Counter 1 | Transaction No. 20240301090530 | Trace 457")},
        {"unknown outcome: the terminal said nothing", AppLanguage::English,
         onZvt(transaction(payment, declined),
               zvtRecord(std::nullopt, std::nullopt, "", "", std::nullopt, true)),
         QStringLiteral("Order 4711 | Counter 1 | Transaction No. 20240301090530")},
        {"a card type without a card number", AppLanguage::English,
         onZvt(transaction(payment, paid), zvtRecord(9, std::nullopt, "Visa", "", 0)),
         QStringLiteral(
             "Order 4711 | Counter 1 | Transaction No. 20240301090512 | Terminal receipt No. 9 | Visa")},
        {"ZVT payment still running", AppLanguage::English, onZvt(transaction(payment), std::nullopt),
         QStringLiteral("Order 4711 | Counter 1")},
        {"simulated terminal: no terminal, no receipt", AppLanguage::English, transaction(payment, paid),
         QStringLiteral("Order 4711 | Counter 1 | Transaction No. 20240301090512")},
        {"cash: what was put in and given back", AppLanguage::English,
         marked(transaction(payment, paid, false), false, false, 2000, 750),
         QStringLiteral("Order 4711 | Drawer 1 | Inserted €20.00 | Change €7.50")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TransactionTileContent content = transactionTileContent(
            c.transaction, appLocalizationsOf(c.language), LocaleFormats::of(c.language), ShopCurrency::eur);
        EXPECT_EQ(content.deviceLine, c.expected);
        // The search is case-sensitive, so "Terminal receipt No." passes while the capitalised
        // wording fails in whichever case it turns up.
        EXPECT_FALSE(content.deviceLine.contains(QStringLiteral("Receipt Number")))
            << "the old misleading name";
    }
}

// The stored form keeps the marks and the counted cash only where they apply.
TEST(DashboardTransactionTile, marksAndCountedCashSurviveTheStoredForm) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("4711"), 1250);
    const Transaction sale = transaction(payment, vn::test::finalStatus("success", 42));
    // A sale that was never marked has to be written without the four keys, not with false or null
    // under them.
    const Json saleJson = sale.toJson();
    for (const char* key : {"test", "simulated", "insertedAmount", "changeDispensed"})
        EXPECT_FALSE(saleJson.contains(key)) << key;
    // A full round trip: the marked copy is written to JSON and a new transaction is read from
    // that. All four values are set, so a key that is lost on either way fails one of the checks
    // below.
    const Transaction again(marked(sale, true, true, 2000, 750).toJson());
    EXPECT_TRUE(again.test);
    EXPECT_TRUE(again.simulated);
    // These compare an optional with a number. If the value were missing, the comparison would be
    // false and the check would fail without reading an empty optional.
    EXPECT_EQ(again.insertedAmount, 2000);
    EXPECT_EQ(again.changeDispensed, 750);
}

TEST(DashboardTransactionTile, gearTurnsWhilePendingAndStopsForTheFinalIcon) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("A1"), 1250);
    // No final status is given, so the tile starts in the pending state, the one in which the gear
    // turns.
    TransactionListTileWidget tile(transaction(payment), {AppLanguage::English});
    tile.resize(600, TransactionListTileWidget::tileHeight);
    tile.show();
    // The state is read from the name of the glyph: "settings" while pending, "check_circle" after
    // success and "error" after a cancel.
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("settings"));
    EXPECT_TRUE(tile.gearTurning());
    // Taken before the wait, which then asks for some other angle and not for a certain one. The
    // check therefore does not depend on how fast the gear turns.
    const qreal firstAngle = tile.icon()->angle();
    VN_EXPECT_EVENTUALLY(tile.icon()->angle() != firstAngle);

    // The line is rebuilt with the same transaction, now finished.
    tile.setTransaction(transaction(payment, vn::test::finalStatus("success", 42)), {AppLanguage::English});
    EXPECT_FALSE(tile.gearTurning());
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("check_circle"));
    // The gear stopped at some angle in between. The new icon has to be set back to 0, or the
    // check mark would stand tilted.
    EXPECT_EQ(tile.icon()->angle(), 0.0);

    // Goes straight from one final state to another, with no pending state between, so the icon
    // must follow the new transaction and not just the end of the turning.
    tile.setTransaction(transaction(payment, vn::test::finalStatus("cancel", 0, QStringLiteral("x"))),
                        {AppLanguage::English});
    EXPECT_FALSE(tile.gearTurning());
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("error"));
}

} // namespace

// While a card payment runs on a real terminal, its line says what the terminal shows; a
// simulated terminal has nothing to show, and a finished line keeps its own title.
TEST(DashboardTransactionTile, pendingLineSaysWhatItsDeviceShows) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("4711"), 1250);
    QString shown;
    // Captures `shown` by reference, so a text assigned later counts from the next call on. The
    // transaction is passed by value, and the calls leave `running` and `done` unchanged.
    const auto title = [&](Transaction t) {
        return transactionTileContent(t, appLocalizationsOf(AppLanguage::English),
                                      LocaleFormats::of(AppLanguage::English), ShopCurrency::eur, shown)
            .title;
    };
    Transaction running = transaction(payment);
    // The device text is tied to this driver. It is set on both transactions, so the two differ in
    // their final status and not in the kind of terminal.
    running.terminal->driver = CardDriver::zvt;
    // With an empty device text the title is the bare type, without a trailing colon.
    EXPECT_EQ(title(running), QStringLiteral("Payment")) << "the device has said nothing yet";
    shown = QStringLiteral("PIN eingeben");
    EXPECT_EQ(title(running), QStringLiteral("Payment: PIN eingeben"));
    Transaction done = transaction(payment, vn::test::finalStatus("success", 42));
    done.terminal->driver = CardDriver::zvt;
    // `shown` still holds "PIN eingeben" here, so this proves that a finished line ignores the
    // live device text.
    EXPECT_EQ(title(done), QStringLiteral("Payment"));
    // What the terminal said after the booking stays on the paid line for staff to check.
    done.zvt = ZvtRecord();
    // The notice comes from the stored record, not from `shown`, which is still set to the PIN
    // text. The expected title therefore also tells which of the two sources was used. The record
    // has to be created first, because the transaction had none.
    done.zvt->notice = QStringLiteral("Check the terminal.");
    EXPECT_EQ(title(done), QStringLiteral("Payment: Check the terminal."));
}
