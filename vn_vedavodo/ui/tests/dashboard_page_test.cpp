// The dashboard page in the window, over the registry's services: the status cards, the two
// transaction tabs with their counts and the kept tab, the live gear of a running payment and
// the lazily built lists. Each test builds a registry of its own.
#include "cash_guard_fake_server.h"
#include "core/settings/setting_keys.h"
#include "dashboard_test_support.h"
#include "free_port.h"
#include "raw_http_client.h"
#include "ui/coalesced_update.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/snackbar.h"
#include "zvt_terminal_simulator.h"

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

    // A real ZVT terminal "Theke" on the stand-in at `port`, and a payment Z1 of 12.50 started on it.
    bool startRealCardPayment(quint16 port) {
        EcTerminal real = EcTerminalService::createNewTerminal(QStringLiteral("Theke"));
        real.ip = QStringLiteral("127.0.0.1");
        real.port = port;
        real.password = QStringLiteral("123456");
        real.driver = CardDriver::zvt;
        globals->ecTerminalService().saveTerminal(real);
        Json payment = vn::test::paymentRequest(QStringLiteral("Z1"), 1250);
        payment["terminalId"] = real.terminalId.toStdString();
        return globals->transactionService().queueNewTransaction(TransactionStartRequest(payment)).status ==
               TransactionStartStatus::success;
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

// In a small window each status card grows until the last line of its text shows.
TEST_F(DashboardPageTest, statusCardsShowTheirWholeTextInASmallWindow) {
    startServices({.terminals = {vn::test::terminalJson()}});
    const quint16 freePort = vn::test::freePort();
    ASSERT_NE(freePort, 0);
    ASSERT_TRUE(globals->storageRepository().setIntAndWait(QStringLiteral("http_port"), freePort).result());
    globals->httpService().startListening();
    VN_ASSERT_EVENTUALLY(globals->httpService().isListening());
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Deutsch, AppLanguage::Nederlands}) {
        SCOPED_TRACE(language.toString().toStdString());
        openWindow(language);
        app->resize(1024, 700);
        const QByteArray call = "POST /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Origin: https://kasse.filiale-nord.example.com\r\nContent-Length: 0\r\n\r\n";
        ASSERT_EQ(rawHttp(freePort, call).status, 200);
        for (const char* name : {"easyZvt", "cashGuard", "pos"}) {
            SCOPED_TRACE(name);
            auto* status = find<QLabel>(QString::fromLatin1(name) + QStringLiteral("Status"));
            auto* frame = card(QString::fromLatin1(name))->findChild<QFrame*>(QStringLiteral("card"));
            VN_EXPECT_EVENTUALLY(
                status->height() >= status->heightForWidth(status->width()) &&
                frame->rect().contains(QRect(status->mapTo(frame, QPoint(0, 0)), status->size())));
        }
        app.reset();
    }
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
    // Not only red: the card names the server the app tries and why it fails.
    const QString unreachable =
        QStringLiteral("CashGuard server %1 cannot be reached: Connection refused").arg(config.endpointUrl());
    EXPECT_EQ(statusText(QStringLiteral("cashGuard")), QStringLiteral("1 device set up.\n") + unreachable);

    // Simulation mode left on means "paid" sales without money: the card says so.
    globals->cashGuardService().setSimulationMode(true);
    VN_EXPECT_EVENTUALLY(statusText(QStringLiteral("cashGuard")) ==
                         QStringLiteral("1 device set up.\n") + unreachable +
                             QStringLiteral("\nSimulation mode is on: no cash is taken."));
    EXPECT_EQ(card(QStringLiteral("cashGuard"))->statusColor(), QColor(app_colors::statusOrange));
}

// A server that answers, but not as the CashGuard Web API does, counts as not reached; the card
// says what it answered, in the staff's language, and drops the line once the server answers.
TEST_F(DashboardPageTest, cashGuardCardSaysWhatTheServerAnsweredWhenItIsNotUsable) {
    startServices({.cashGuardDevices = {vn::test::cashGuardDeviceJson()}});
    int status = 500;
    FakeCashGuardServer server([&status](const FakeRequest& request) -> std::optional<FakeAnswer> {
        if (status != 200)
            return FakeAnswer{status, "oops"};
        if (request.endpoint() == "isAvailableCG")
            return FakeAnswer{200, "true"};
        return FakeAnswer{200, R"({"webStatus":0,"externalStatus":1,"tID":""})"};
    });
    CashGuardConfig config = globals->cashGuardService().config();
    config.server = QStringLiteral("127.0.0.1");
    config.port = server.port();
    globals->cashGuardService().persistConfig(config);
    openWindow(AppLanguage::Deutsch);
    VN_EXPECT_EVENTUALLY(card(QStringLiteral("cashGuard"))->statusColor() == QColor(app_colors::statusRed));
    EXPECT_EQ(statusText(QStringLiteral("cashGuard")),
              QStringLiteral(
                  "1 Gerät eingerichtet.\nCashGuard-Server %1 ist nicht erreichbar: der Server antwortete "
                  "mit HTTP-Status 500.")
                  .arg(config.endpointUrl()));

    status = 200;
    VN_EXPECT_EVENTUALLY(card(QStringLiteral("cashGuard"))->statusColor() == QColor(app_colors::statusGreen));
    EXPECT_EQ(statusText(QStringLiteral("cashGuard")), QStringLiteral("1 Gerät eingerichtet."));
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
    EXPECT_EQ(globals->storageRepository().initAndGetInt(settings::dashboardTabIndex.key(), -1), 0)
        << "the default is written back";

    QTabBar* bar = tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(globals->storageRepository().initAndGetInt(settings::dashboardTabIndex.key(), -1), 1);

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
    // The terminal only simulates: its line says so while it runs, and no cancel is offered.
    EXPECT_EQ(tile->content().marks, QStringLiteral("Simulated"));
    EXPECT_TRUE(tile->cancelButton()->isHidden());
}

// A simulated terminal's finished card results stay marked in the list; a real terminal's are not.
TEST_F(DashboardPageTest, simulatedCardResultsAreMarkedAndRealOnesAreNot) {
    const Json terminal = vn::test::terminalJson();
    Json simulated = vn::test::transactionJson(
        QStringLiteral("s1"), QStringLiteral("2024-03-01T11:00:00.000"), terminal, true,
        vn::test::paymentRequest(QStringLiteral("S1"), 100), vn::test::finalStatus("success", 1));
    simulated["simulated"] = true;
    const Json real = vn::test::transactionJson(
        QStringLiteral("r1"), QStringLiteral("2024-03-01T10:00:00.000"), terminal, true,
        vn::test::paymentRequest(QStringLiteral("R1"), 100), vn::test::finalStatus("success", 2));
    startServices({.terminals = {terminal}, .transactions = {simulated, real}});
    openWindow(AppLanguage::English);
    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    ASSERT_EQ(ez->count(), 2);
    EXPECT_EQ(ez->tileAt(0)->transaction().transactionId, QStringLiteral("s1"));
    EXPECT_EQ(ez->tileAt(0)->content().marks, QStringLiteral("Simulated"));
    EXPECT_TRUE(
        ez->tileAt(0)->findChild<QLabel*>(QStringLiteral("transactionMarks"))->isVisibleTo(ez->tileAt(0)));
    EXPECT_TRUE(ez->tileAt(1)->content().marks.isEmpty());
    EXPECT_FALSE(
        ez->tileAt(1)->findChild<QLabel*>(QStringLiteral("transactionMarks"))->isVisibleTo(ez->tileAt(1)));
}

namespace {

// `count` paid transactions on `terminal`, one a second from 1 March 2024, 08:00.
std::vector<Json> paidTransactions(const Json& terminal, int count) {
    std::vector<Json> transactions;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    for (int index = 0; index < count; ++index)
        transactions.push_back(vn::test::transactionJson(
            QStringLiteral("t%1").arg(index, 4, 10, QLatin1Char('0')), isoLocalDateTime(start.addSecs(index)),
            terminal, true, vn::test::paymentRequest(QStringLiteral("A%1").arg(index), 100 + index),
            vn::test::finalStatus("success", index)));
    return transactions;
}

} // namespace

TEST_F(DashboardPageTest, longListsBuildOnlyTheLinesNearTheViewAndFollowTheScrollBar) {
    const Json terminal = vn::test::terminalJson();
    startServices({.terminals = {terminal}, .transactions = paidTransactions(terminal, 1500)});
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
        // The card counts card terminals; easyZVT's raw values are for installers, in the drawer.
        {QStringLiteral("easyZvtButton"), QStringLiteral("Configure"), AppRoute::terminals},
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

// Many requests in one turn of the event loop run the update once, and it reads the state as it
// is then; a request made while the update runs brings one more run, not a lost change.
TEST(CoalescedUpdate, runsOncePerBurstWithTheLatestStateAndNeverDropsALaterRequest) {
    QObject owner;
    int state = 0;
    QList<int> seen;
    CoalescedUpdate* update = nullptr;
    update = new CoalescedUpdate(&owner, [&] {
        seen.append(state);
        if (seen.size() == 1)
            update->request(); // as a rebuild that itself notifies a change
    });
    for (state = 1; state <= 10000; ++state)
        update->request();
    --state;
    EXPECT_TRUE(seen.isEmpty()) << "nothing runs inside the burst";
    VN_ASSERT_EVENTUALLY(seen.size() == 2);
    EXPECT_EQ(seen, (QList<int>{10000, 10000}));
    VN_ASSERT_EVENTUALLY(!update->due());
    EXPECT_EQ(update->runs(), 2);

    state = 7;
    update->request();
    update->flush();
    EXPECT_EQ(seen.last(), 7);
    EXPECT_FALSE(update->due());
}

// A terminal can send thousands of status messages in one read: the dashboard follows them once
// per frame, not once each, shows the state after the last, and keeps the lines that did not
// change.
TEST_F(DashboardPageTest, aBurstOfChangesBuildsThePageOnceAndShowsTheLatestState) {
    const Json terminal = vn::test::terminalJson();
    startServices({.terminals = {terminal}, .transactions = paidTransactions(terminal, 1990)});
    openWindow(AppLanguage::English);
    DashboardWidget* board = dashboard();
    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    VN_ASSERT_EVENTUALLY(ez->tileAt(0) != nullptr);
    TransactionListTileWidget* newest = ez->tileAt(0);
    const int builds = board->builds();
    const int updates = board->updates();

    // A real terminal arrives halfway through the burst: the page must show it afterwards.
    EcTerminal real = EcTerminalService::createNewTerminal(QStringLiteral("Theke"));
    real.ip = QStringLiteral("192.0.2.2");
    real.driver = CardDriver::zvt;
    TransactionService& service = globals->transactionService();
    for (int index = 0; index < 10000; ++index) {
        emit service.changed();
        if (index == 5000)
            globals->ecTerminalService().saveTerminal(real);
    }
    EXPECT_EQ(board->builds(), builds) << "nothing is built while the burst runs";
    VN_ASSERT_EVENTUALLY(board->updates() > updates);
    // Once; the saved file's health may notify one more change meanwhile.
    EXPECT_LE(board->updates() - updates, 2);
    EXPECT_LE(board->builds() - builds, 2);
    EXPECT_EQ(statusText(QStringLiteral("easyZvt")),
              QStringLiteral("1 terminal takes real card payments over ZVT.\n"
                             "1 terminal is simulated: no card is charged there."));
    EXPECT_EQ(ez->count(), 1990);
    EXPECT_EQ(ez->tileAt(0), newest) << "a line whose transaction did not change stays";

    // A new transaction at the top: the lines move down with their transactions.
    TransactionStartRequest request(vn::test::paymentRequest(QStringLiteral("N1"), 990));
    ASSERT_EQ(service.queueNewTransaction(request).status, TransactionStartStatus::success);
    VN_ASSERT_EVENTUALLY(ez->count() == 1991);
    EXPECT_EQ(ez->tileAt(1), newest);
    EXPECT_EQ(newest->transaction().transactionId, QStringLiteral("t1989"));
    ASSERT_NE(ez->tileAt(0), nullptr);
    EXPECT_EQ(ez->tileAt(0)->transaction().startRequest.id, QStringLiteral("N1"));
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("easyZVT Transactions (1991)"));
}

// Staff stop a card payment that waits for the card: the line's "Cancel" asks the terminal to
// abort, the payment ends as not paid (the terminal booked nothing), and the button goes.
TEST_F(DashboardPageTest, cancelStopsARunningCardPaymentOnARealTerminal) {
    vn_zvt::simulator::SimulatorOptions options;
    options.port = 0;
    options.waitForCard = true;
    vn_zvt::simulator::TerminalSimulator simulator(options);
    ASSERT_TRUE(simulator.listen()) << simulator.errorString().toStdString();
    startServices();
    openWindow(AppLanguage::English);
    ASSERT_TRUE(startRealCardPayment(simulator.port()));
    TransactionService& service = globals->transactionService();

    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    VN_ASSERT_EVENTUALLY(ez->tileAt(0) != nullptr && !ez->tileAt(0)->cancelButton()->isHidden());
    TransactionListTileWidget* line = ez->tileAt(0);
    const QString id = line->transaction().transactionId;
    EXPECT_TRUE(service.canCancel(id));
    EXPECT_TRUE(line->content().marks.isEmpty()) << "a real terminal's line is not marked simulated";
    auto* cancel = line->findChild<QPushButton*>(QStringLiteral("cancelTransactionButton"));
    ASSERT_EQ(cancel, line->cancelButton());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(cancel->isEnabled());

    // A line whose transaction can no longer be stopped (it ended meanwhile): staff hear so.
    emit ez->cancelRequested(QStringLiteral("ended-meanwhile"));
    EXPECT_EQ(vn::test::snackbarText(page()),
              QStringLiteral("The terminal cannot be asked to stop this payment now."));
    EXPECT_TRUE(service.canCancel(id));

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled()) << "one abort per click";
    EXPECT_EQ(vn::test::snackbarText(page()),
              QStringLiteral("The terminal has been asked to stop the payment."));
    VN_ASSERT_EVENTUALLY(!service.findTransaction(QStringLiteral("Z1")).isPending() &&
                         service.findTransaction(QStringLiteral("Z1")).finalStatusResponse.has_value());
    const Transaction done = service.findTransaction(QStringLiteral("Z1"));
    EXPECT_NE(done.finalStatusResponse->status, TransactionStatus::success);
    EXPECT_TRUE(simulator.bookedTransactions().isEmpty());
    VN_EXPECT_EVENTUALLY(ez->tileAt(0) != nullptr &&
                         ez->tileAt(0)->content().icon == TransactionTileIcon::error);
    EXPECT_TRUE(ez->tileAt(0)->cancelButton()->isHidden());
    EXPECT_TRUE(ez->tileAt(0)->content().marks.isEmpty());
    EXPECT_FALSE(service.canCancel(id));
}

} // namespace

// A result the app refused is shown to staff: on the paid line (a second result after the
// booking) and in the dashboard's orange box with its amount, trace and receipt number.
TEST_F(DashboardPageTest, refusedTerminalResultsAreShownOnTheLineAndInTheNotices) {
    vn_zvt::simulator::SimulatorOptions options;
    options.port = 0;
    options.secondStatus = 0x05;
    vn_zvt::simulator::TerminalSimulator simulator(options);
    ASSERT_TRUE(simulator.listen()) << simulator.errorString().toStdString();
    startServices();
    openWindow(AppLanguage::English);
    auto* notices = page()->findChild<QLabel*>(QStringLiteral("terminalNotices"));
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->isHidden());
    ASSERT_TRUE(startRealCardPayment(simulator.port()));

    VN_ASSERT_EVENTUALLY(!notices->isHidden());
    EXPECT_TRUE(notices->text().contains(QStringLiteral("result 05, amount 1250")))
        << notices->text().toStdString();
    DashboardTransactionList* ez = list(QStringLiteral("ezTransactions"));
    VN_ASSERT_EVENTUALLY(ez->tileAt(0) != nullptr &&
                         ez->tileAt(0)->transaction().finalStatusResponse.has_value());
    EXPECT_EQ(ez->tileAt(0)->transaction().finalStatusResponse->status, TransactionStatus::success);
    EXPECT_TRUE(ez->tileAt(0)->content().title.contains(QStringLiteral("another result")))
        << ez->tileAt(0)->content().title.toStdString();
}
