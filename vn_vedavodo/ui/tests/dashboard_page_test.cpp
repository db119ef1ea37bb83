// The dashboard page in the window, over the registry's services: the status cards, the two
// transaction tabs with their counts and the kept tab, the live gear of a running payment and
// the lazily built lists. Each test builds a registry of its own.
#include "dashboard_test_support.h"
#include "free_port.h"
#include "raw_http_client.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>

using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;
using vn::test::Json;

namespace {

class DashboardPageTest : public vn::test::DashboardTest {
protected:
    // Starts the POS server on `port` and waits until the bind has succeeded or failed.
    void startHttpOn(quint16 port) {
        ASSERT_TRUE(globals->storageRepository().setIntAndWait(QStringLiteral("http_port"), port).result());
        QSignalSpy changed(&globals->httpService(), &HttpService::changed);
        globals->httpService().startListening();
        ASSERT_TRUE(changed.wait(5000));
    }
};

TEST_F(DashboardPageTest, posCardTellsThePortTheLastCallAndWhyThePortIsNotServed) {
    startServices({.terminals = {vn::test::terminalJson()}});
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = vn::test::freePort();
    ASSERT_NE(freePort, 0);
    openWindow(AppLanguage::English);

    startHttpOn(freePort);
    ASSERT_TRUE(globals->httpService().isListening());
    const QString ready = QStringLiteral("Ready on port %1, 1 terminal, no CashGuard devices, "
                                         "Customer-Display not connected\n")
                              .arg(freePort);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("pos")) ==
                         ready + QStringLiteral("No call from the POS since the app started."));
    EXPECT_EQ(card(QStringLiteral("pos"))->statusColor(), QColor(app_colors::statusGreen));

    // The POS gets through: the card says when and from which page.
    const QByteArray call = "POST /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Origin: https://pos.example.com\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(rawHttp(freePort, call).status, 200);
    VN_EXPECT_EVENTUALLY(
        statusText(QStringLiteral("pos")).startsWith(ready + QStringLiteral("Last call from the POS: ")));
    EXPECT_TRUE(statusText(QStringLiteral("pos")).endsWith(QStringLiteral(", https://pos.example.com")))
        << statusText(QStringLiteral("pos")).toStdString();

    globals->httpService().stopListening();
    startHttpOn(blocker.serverPort());
    ASSERT_FALSE(globals->httpService().isListening());
    VN_EXPECT_EVENTUALLY(
        statusText(QStringLiteral("pos"))
            .startsWith(QStringLiteral("Port %1 could not be opened: ").arg(blocker.serverPort())));
    EXPECT_TRUE(
        statusText(QStringLiteral("pos")).endsWith(QStringLiteral("\nPlease configure network port.")));
    EXPECT_EQ(card(QStringLiteral("pos"))->statusColor(), QColor(app_colors::statusRed));
}

// Card results are simulated: the card says so in a neutral colour, and never asks staff to
// install a driver that the app does not use.
TEST_F(DashboardPageTest, cardStatusSaysWhetherTerminalsExistAndThatTheirResultsAreSimulated) {
    startServices();
    openWindow(AppLanguage::Deutsch);
    vn::test::spinFor(std::chrono::milliseconds(200)); // the status poll that was asked for
    EXPECT_EQ(statusText(QStringLiteral("cashGuard")),
              QStringLiteral("Keine CashGuard Geräte eingerichtet."));
    EXPECT_EQ(card(QStringLiteral("cashGuard"))->statusColor(), QColor(app_colors::statusGrey));
    ASSERT_FALSE(globals->easyzvt().isEasyZvt());
    EXPECT_EQ(statusText(QStringLiteral("easyZvt")), QStringLiteral("Kein Zahlungsterminal eingerichtet."));
    EXPECT_EQ(card(QStringLiteral("easyZvt"))->statusColor(), QColor(app_colors::statusGrey));

    EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Kasse"));
    terminal.ip = QStringLiteral("192.0.2.1");
    globals->ecTerminalService().saveTerminal(terminal);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("easyZvt")) ==
                         QStringLiteral("Kartenergebnisse sind simuliert: keine Karte wird belastet."));
    EXPECT_EQ(card(QStringLiteral("easyZvt"))->statusColor(), QColor(app_colors::statusGrey));

    // A real terminal beside the simulated one: both counts, so no simulated result passes for money.
    EcTerminal real = EcTerminalService::createNewTerminal(QStringLiteral("Theke"));
    real.ip = QStringLiteral("192.0.2.2");
    real.driver = CardDriver::zvt;
    globals->ecTerminalService().saveTerminal(real);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("easyZvt")) ==
                         QStringLiteral("1 Terminal nimmt echte Kartenzahlungen über ZVT an.\n"
                                        "1 Terminal ist simuliert: dort wird keine Karte belastet."));
    EXPECT_EQ(card(QStringLiteral("easyZvt"))->statusColor(), QColor(app_colors::statusGrey));
    globals->ecTerminalService().deleteTerminal(terminal);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("easyZvt")) ==
                         QStringLiteral("1 Terminal nimmt echte Kartenzahlungen über ZVT an."));
    EXPECT_EQ(card(QStringLiteral("easyZvt"))->statusColor(), QColor(app_colors::statusGreen));
}

// While a stored file cannot be written, the dashboard says which and why, until it is written.
TEST_F(DashboardPageTest, aFileThatCannotBeWrittenShowsALastingErrorLineUntilItIsWritten) {
    startServices();
    openWindow(AppLanguage::English);
    auto* line = find<QLabel>(QStringLiteral("storageProblems"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());

    const QString file = QDir(documents).filePath(QStringLiteral("ec_terminals.json"));
    ASSERT_TRUE(QFile::remove(file) && QDir().mkdir(file)); // a folder where the file belongs
    EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Kasse"));
    terminal.ip = QStringLiteral("192.0.2.1");
    globals->ecTerminalService().saveTerminal(terminal);
    VN_EXPECT_EVENTUALLY(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Not written to disk"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(QStringLiteral("ec_terminals.json: "))) << line->text().toStdString();

    ASSERT_TRUE(QDir().rmdir(file));
    VN_EXPECT_EVENTUALLY(!line->isVisible()); // written by itself on the next try
    EXPECT_TRUE(QFile(file).size() > 2);
}

TEST_F(DashboardPageTest, cashGuardCardCountsTheDevicesAndTurnsRedWhenTheServerIsOffline) {
    startServices({.cashGuardDevices = {vn::test::cashGuardDeviceJson()}});
    // A server address where nothing listens.
    CashGuardConfig config = globals->cashGuardService().config();
    config.server = QStringLiteral("127.0.0.1");
    config.port = vn::test::freePort();
    ASSERT_NE(config.port, 0);
    globals->cashGuardService().persistConfig(config);
    openWindow(AppLanguage::English);
    EXPECT_EQ(card(QStringLiteral("cashGuard"))->statusColor(), QColor(app_colors::statusGrey))
        << "grey until the first summary";

    VN_EXPECT_EVENTUALLY(card(QStringLiteral("cashGuard"))->statusColor() == QColor(app_colors::statusRed));
    EXPECT_EQ(statusText(QStringLiteral("cashGuard")), QStringLiteral("1 device set up."));

    // Simulation mode left on means "paid" sales without money: the card says so.
    globals->cashGuardService().setSimulationMode(true);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("cashGuard")) ==
                         QStringLiteral("1 device set up.\nSimulation mode is on: no cash is taken."));
    EXPECT_EQ(card(QStringLiteral("cashGuard"))->statusColor(), QColor(app_colors::statusOrange));
}

TEST_F(DashboardPageTest, tabsCountTheirTransactionsAndListThemNewestFirst) {
    const Json terminal = vn::test::terminalJson();
    const Json drawer = vn::test::cashGuardDeviceJson();
    const Json ok = vn::test::finalStatus("success", 7);
    startServices({.terminals = {terminal},
                   .transactions = {
                       vn::test::transactionJson(QStringLiteral("t1"),
                                                 QStringLiteral("2024-03-01T10:00:00.000"), terminal, true,
                                                 vn::test::paymentRequest(QStringLiteral("A1"), 100), ok),
                       vn::test::transactionJson(QStringLiteral("t3"),
                                                 QStringLiteral("2024-03-01T12:00:00.000"), terminal, true,
                                                 vn::test::paymentRequest(QStringLiteral("A3"), 300), ok),
                       vn::test::transactionJson(QStringLiteral("t2"),
                                                 QStringLiteral("2024-03-01T11:00:00.000"), terminal, true,
                                                 vn::test::paymentRequest(QStringLiteral("A2"), 200), ok),
                       vn::test::transactionJson(QStringLiteral("c1"),
                                                 QStringLiteral("2024-03-01T09:00:00.000"), drawer, false,
                                                 vn::test::paymentRequest(QStringLiteral("C1"), 500), ok),
                   }});
    openWindow(AppLanguage::English);

    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("easyZVT Transactions (3)"));
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("CashGuard Payments (1)"));
    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    ASSERT_EQ(ez->count(), 3);
    QStringList order;
    for (qsizetype index = 0; index < 3; ++index)
        order << ez->tileAt(index)->transaction().transactionId;
    EXPECT_EQ(order, (QStringList{QStringLiteral("t3"), QStringLiteral("t2"), QStringLiteral("t1")}));
    EXPECT_EQ(list(QStringLiteral("cgTransactions"))->count(), 1);
    EXPECT_EQ(ez->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(DashboardPageTest, selectedTabIsKeptInTheSettingAcrossReopening) {
    startServices();
    openWindow(AppLanguage::English);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(globals->storageRepository().initAndGetInt(DashboardWidget::tabIndexKey, -1), 0)
        << "the default is written back";

    QTabBar* bar = tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(globals->storageRepository().initAndGetInt(DashboardWidget::tabIndexKey, -1), 1);

    app->openRoute(AppRoute::info);
    app->openRoute(AppRoute::dashboard);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_TRUE(list(QStringLiteral("cgTransactions"))->isVisible());
}

TEST_F(DashboardPageTest, aRunningCardPaymentShowsATurningGearAndProcessRunning) {
    startServices({.terminals = {vn::test::terminalJson()}});
    openWindow(AppLanguage::English);
    TransactionStartRequest request(vn::test::paymentRequest(QStringLiteral("A1"), 1250));
    ASSERT_EQ(globals->transactionService().queueNewTransaction(request).status,
              TransactionStartStatus::success);

    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    VN_ASSERT_EVENTUALLY(ez->tileAt(0) != nullptr);
    TransactionListTileWidget* tile = ez->tileAt(0);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("easyZVT Transactions (1)"));
    EXPECT_EQ(tile->content().icon, TransactionTileIcon::turningGear);
    EXPECT_TRUE(tile->gearTurning());
    const qreal firstAngle = tile->icon()->angle();
    VN_EXPECT_EVENTUALLY(tile->icon()->angle() != firstAngle);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("easyZvt")) == QStringLiteral("Process running..."));
    EXPECT_EQ(card(QStringLiteral("easyZvt"))->statusColor(), QColor(app_colors::statusOrange));
}

TEST_F(DashboardPageTest, longListsBuildOnlyTheLinesNearTheViewAndFollowTheScrollBar) {
    const Json terminal = vn::test::terminalJson();
    std::vector<Json> transactions;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    for (int index = 0; index < 1500; ++index)
        transactions.push_back(vn::test::transactionJson(
            QStringLiteral("t%1").arg(index, 4, 10, QLatin1Char('0')), isoLocalDateTime(start.addSecs(index)),
            terminal, true, vn::test::paymentRequest(QStringLiteral("A%1").arg(index), 100 + index),
            vn::test::finalStatus("success", index)));
    startServices({.terminals = {terminal}, .transactions = transactions});
    openWindow(AppLanguage::English);

    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    ASSERT_EQ(ez->count(), 1500);
    const int reach = ez->viewport()->height() + 2 * DashboardTransactionList::cacheExtent;
    EXPECT_LE(ez->builtTileCount(), reach / DashboardTransactionList::rowStride() + 2);
    EXPECT_EQ(ez->tileAt(0)->transaction().transactionId, QStringLiteral("t1499"));

    ez->verticalScrollBar()->setValue(ez->verticalScrollBar()->maximum());
    EXPECT_EQ(ez->tileAt(0), nullptr);
    ASSERT_NE(ez->tileAt(1499), nullptr);
    EXPECT_EQ(ez->tileAt(1499)->transaction().transactionId, QStringLiteral("t0000"));
    EXPECT_TRUE(ez->viewport()->rect().intersects(ez->tileAt(1499)->geometry()));
    EXPECT_LE(ez->builtTileCount(), reach / DashboardTransactionList::rowStride() + 2);
}

TEST_F(DashboardPageTest, cardButtonsOpenTheirPages) {
    startServices();
    openWindow(AppLanguage::English);
    const struct {
        QString button;
        QString label;
        AppRoute route;
    } cases[] = {
        {QStringLiteral("easyZvtButton"), QStringLiteral("Configure"), AppRoute::easyzvtconf},
        {QStringLiteral("cashGuardButton"), QStringLiteral("Configure"), AppRoute::cashguard},
        {QStringLiteral("posButton"), QStringLiteral("Manage Terminals"), AppRoute::terminals},
    };
    for (const auto& c : cases) {
        app->openRoute(AppRoute::dashboard);
        auto* button = find<QPushButton>(c.button);
        EXPECT_EQ(button->text(), c.label);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(app->currentRoute(), c.route) << c.button.toStdString();
    }
}

} // namespace
