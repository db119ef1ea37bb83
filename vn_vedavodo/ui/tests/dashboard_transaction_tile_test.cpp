// One transaction line of the dashboard: its texts in English and German, the amount and the
// creation time in the locale's formats, and the icon that follows the transaction's state.
#include "dashboard_test_support.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_formats.h"

using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;
using vn::test::Json;

namespace {

Transaction transaction(const Json& startRequest, const Json& finalStatus = Json(), bool onTerminal = true) {
    const Json device = onTerminal ? vn::test::terminalJson() : vn::test::cashGuardDeviceJson();
    return Transaction(vn::test::transactionJson(QStringLiteral("6f1c-uuid"),
                                                 QStringLiteral("2024-03-01T09:05:07.000"), device,
                                                 onTerminal, startRequest, finalStatus));
}

TEST(DashboardTransactionTile, showsTypeMessageAmountDeviceLineAndTimeInTheLocale) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("4711"), 123450);
    const Json reprint{{"id", "4711"}, {"terminalId", "T1"}, {"type", "reprint"}, {"cashPoint", 1}};
    const Json refund = vn::test::paymentRequest(QStringLiteral("4711"), 250, "refund");
    const Json success = vn::test::finalStatus("success", 42);
    const Json cancelled = vn::test::finalStatus("cancel", 0, QStringLiteral("Cancelled by KORVA app."));
    const Json failedSilently = vn::test::finalStatus("error", 0);
    const struct {
        const char* name;
        AppLanguage language;
        Transaction transaction;
        TransactionTileContent expected;
    } cases[] = {
        {"finished card payment, English",
         AppLanguage::English,
         transaction(payment, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Payment"), QStringLiteral("£1,234.50"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1 | Receipt Number 42"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"finished card payment, German",
         AppLanguage::Deutsch,
         transaction(payment, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Zahlung"), QStringLiteral("1.234,50\u00A0€"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Bestellung 4711 | Counter 1 | Beleg-Nr. 42"), QStringLiteral("1.3.2024 09:05:07")}},
        {"cancelled payment shows the cancel text",
         AppLanguage::English,
         transaction(payment, cancelled),
         {TransactionTileIcon::error, QStringLiteral("Payment: Cancelled by KORVA app."),
          QStringLiteral("£1,234.50"), QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1 | Receipt Number 0"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"failure without a message keeps the bare type",
         AppLanguage::English,
         transaction(payment, failedSilently),
         {TransactionTileIcon::error, QStringLiteral("Payment"), QStringLiteral("£1,234.50"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"),
          QStringLiteral("Order 4711 | Counter 1 | Receipt Number 0"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"pending refund has no receipt number yet",
         AppLanguage::English,
         transaction(refund),
         {TransactionTileIcon::turningGear, QStringLiteral("Refund"), QStringLiteral("£2.50"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"), QStringLiteral("Order 4711 | Counter 1"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"reprint shows neither order nor receipt number",
         AppLanguage::English,
         transaction(reprint, success),
         {TransactionTileIcon::checkMark, QStringLiteral("Reprint"), QStringLiteral("£0.00"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"), QStringLiteral("Counter 1"),
          QStringLiteral("01/03/2024 09:05:07")}},
        {"cash payment names the drawer, no receipt number",
         AppLanguage::Deutsch,
         transaction(payment, success, false),
         {TransactionTileIcon::checkMark, QStringLiteral("Zahlung"), QStringLiteral("1.234,50\u00A0€"),
          QStringLiteral("Transaction-ID: 6f1c-uuid"), QStringLiteral("Bestellung 4711 | Drawer 1"),
          QStringLiteral("1.3.2024 09:05:07")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TransactionTileContent content = transactionTileContent(
            c.transaction, appLocalizationsOf(c.language), LocaleFormats::of(c.language));
        EXPECT_EQ(static_cast<int>(content.icon), static_cast<int>(c.expected.icon));
        EXPECT_EQ(content.title, c.expected.title);
        EXPECT_EQ(content.amount, c.expected.amount);
        EXPECT_EQ(content.idLine, c.expected.idLine);
        EXPECT_EQ(content.deviceLine, c.expected.deviceLine);
        EXPECT_EQ(content.dateTime, c.expected.dateTime);
    }
}

TEST(DashboardTransactionTile, gearTurnsWhilePendingAndStopsForTheFinalIcon) {
    const Json payment = vn::test::paymentRequest(QStringLiteral("A1"), 1250);
    TransactionListTileWidget tile(transaction(payment), AppLanguage::English);
    tile.resize(600, TransactionListTileWidget::tileHeight);
    tile.show();
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("settings"));
    EXPECT_TRUE(tile.gearTurning());
    const qreal firstAngle = tile.icon()->angle();
    VN_EXPECT_EVENTUALLY(tile.icon()->angle() != firstAngle);

    // The line is rebuilt with the same transaction, now finished.
    tile.setTransaction(transaction(payment, vn::test::finalStatus("success", 42)), AppLanguage::English);
    EXPECT_FALSE(tile.gearTurning());
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("check_circle"));
    EXPECT_EQ(tile.icon()->angle(), 0.0);

    tile.setTransaction(transaction(payment, vn::test::finalStatus("cancel", 0, QStringLiteral("x"))),
                        AppLanguage::English);
    EXPECT_FALSE(tile.gearTurning());
    EXPECT_EQ(tile.icon()->glyph(), QStringLiteral("error"));
}

} // namespace
