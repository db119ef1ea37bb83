// The CashGuard page, its tiles and dialogs, driven by clicks and keys as staff would, against a
// scripted CashGuard server on 127.0.0.1.
#include "ui_test_support.h"

#include "cash_guard_fake_server.h"
#include "core/l10n/locale_formats.h"
#include "core/services/cash_outcome.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "core/tests/cash_guard_test_bed.h"
#include "free_port.h"
#include "ui/pages/cash_guard_page_widget.h"
#include "ui/ui_texts.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cash_guard_config_dialog_widget.h"
#include "ui/widgets/cash_guard_device_form_dialog_widget.h"
#include "ui/widgets/cash_guard_device_list_tile_widget.h"
#include "ui/widgets/cash_guard_tile_dialogs.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>

#include <limits>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;

namespace {

// What the scripted server answers.
struct ServerScript {
    // The status code as it stands in the JSON answer. In these tests 0 is a failed device, 1
    // ready, 2 to 4 a payment running, done or failed, and 5 logged out.
    int externalStatus = 1;
    // In cents: 2173 is shown as €21.73.
    int insertedAmount = 0;
    int changeDispensed = 0;
    // HTTP status for login and logout alike.
    int loginStatus = 200;
    // "0" means accepted. "1" is a refusal even though the HTTP status is 200.
    QByteArray loginBody = "0";
};

// Shortens the polling to milliseconds so the tests need not sit through real intervals. A test
// that wants no regular poll at all passes a long slowPoll, such as 60 s.
CashGuardTimings fastTimings(std::chrono::milliseconds slowPoll = 40ms) {
    CashGuardTimings timings;
    timings.connectTimeout = 1000ms;
    timings.firstPollDelay = 5ms;
    timings.slowPollInterval = slowPoll;
    timings.fastPollInterval = 20ms;
    timings.balanceDuePollDelay = 20ms;
    return timings;
}

// Shows the CashGuard page in a real window, on a real service that talks to a scripted server.
// SetUp only installs the answers; a test calls openPage itself, which builds services, window and
// page in the order they depend on each other. It then points the service at the scripted server,
// or at a free port where no one answers, adds devices and waits for their tiles. Changing script
// in mid-test changes what the next poll brings back.
class CashGuardPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads script anew for every request, so a test can change the machine's
        // state without installing another handler.
        server.handler = [this](const FakeRequest& request) -> std::optional<FakeAnswer> {
            const QByteArray endpoint = request.endpoint();
            // The server always calls itself available, so the state shown depends on the status
            // answer alone.
            if (endpoint == "isAvailableCG")
                return FakeAnswer{200, "true", {}};
            // Each arg() fills the lowest placeholder still left, so the order of the calls has to
            // match %1, %2 and %3.
            if (endpoint == "askStatusCG")
                return FakeAnswer{200,
                                  QStringLiteral(R"({"webStatus":0,"externalStatus":%1,"insertedAmount":%2,)"
                                                 R"("changeDispensed":%3,"errorCode":0,"tID":""})")
                                      .arg(script.externalStatus)
                                      .arg(script.insertedAmount)
                                      .arg(script.changeDispensed)
                                      .toUtf8(),
                                  {}};
            if (endpoint == "loginCG" || endpoint == "logoutCG")
                return FakeAnswer{script.loginStatus, script.loginBody, {}};
            // An endpoint the tests do not know gets a 404 instead of a made-up success.
            return FakeAnswer{404, {}, {}};
        };
    }

    // The window with a long message time (tests close messages themselves) on the CashGuard page.
    void openPage(CashGuardTimings timings = fastTimings(), AppLanguage language = AppLanguage::English) {
        // The language is stored before the window is built, so that its first texts are already
        // in it.
        vn::test::storeLanguage(language);
        // Comes before startHttpAndQueue, which hands the started service on to the transaction
        // queue.
        bed.start(timings);
        startHttpAndQueue();
        autostart = std::make_unique<AutostartService>(vn::test::uiRepository());
        app = std::make_unique<AppWidget>(*autostart, UiTimings{60s});
        // The page is made when the route is opened below and receives references to the fixture's
        // services, so they must exist by then and outlive the page.
        app->setPageFactory(AppRoute::cashguard, [this] {
            return new CashGuardPageWidget({*bed.service, *http, *transactions});
        });
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
        app->openRoute(AppRoute::cashguard);
        ASSERT_NE(page(), nullptr);
    }

    // The window goes first because its page refers to the HTTP and transaction services. Members
    // are destroyed in reverse order of declaration, so without this those two would be gone while
    // the page still existed. The autostart service follows the window that was built on it.
    void TearDown() override {
        app.reset();
        autostart.reset();
    }

    // nullptr while another route is open, so the helpers built on it may be used only while the
    // CashGuard page is shown.
    [[nodiscard]] CashGuardPageWidget* page() const {
        return qobject_cast<CashGuardPageWidget*>(app->currentPage());
    }
    // An empty name matches any child of the type; that is how the dialogs, which are children of
    // the page, are found.
    template <typename T = QWidget> [[nodiscard]] T* find(const QString& name = QString()) const {
        return page()->findChild<T*>(name);
    }
    template <typename T = QWidget>
    [[nodiscard]] T* inTile(CashGuardDeviceListTileWidget* tile, const QString& name) {
        return tile->findChild<T*>(name);
    }
    // In the order shown, which the sorting tests depend on.
    [[nodiscard]] QStringList tileNames() const {
        QStringList names;
        for (CashGuardDeviceListTileWidget* tile : page()->tiles())
            names << tile->device().name;
        return names;
    }
    // nullptr for no tile and for several, so it can serve as a wait condition until exactly one
    // device is listed.
    [[nodiscard]] CashGuardDeviceListTileWidget* onlyTile() const {
        const auto tiles = page()->tiles();
        return tiles.size() == 1 ? tiles.first() : nullptr;
    }
    [[nodiscard]] SnackBar* snackbar() const {
        SnackbarMessenger* messenger = snackbarMessengerOf(page());
        return messenger ? messenger->current() : nullptr;
    }
    // Empty when no message shows, so an expectation of "no message" can be written as an empty
    // string.
    [[nodiscard]] QString snackbarText() const { return snackbar() ? snackbar()->message() : QString(); }
    // Does nothing but return when no message is open. Messages last 60 s here, so a test that
    // needs one gone has to click it away.
    void dismissSnackbar() {
        if (SnackBar* bar = snackbar())
            QTest::mouseClick(bar, Qt::LeftButton);
        VN_EXPECT_EVENTUALLY(snackbar() == nullptr);
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Types like a user instead of calling setText, which would bypass the field's validator and
    // not count as an edit. An empty text leaves the field cleared.
    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    static QString statusOf(CashGuardDeviceListTileWidget* tile) {
        return tile->findChild<QLabel*>(QStringLiteral("cashGuardTileStatus"))->text();
    }
    // The POS interface on a free port (its link goes into the tiles) and a transaction queue
    // that keeps what it is given: nothing starts while a test runs.
    void startHttpAndQueue() {
        (void)bed.repository.setInt(QStringLiteral("http_port"), 0);
        // Port 0, stored just before, lets the system pick a free port. The tiles' link depends on
        // the port, so the function waits until the service listens.
        http = std::make_unique<HttpService>(bed.repository);
        http->startListening();
        VN_ASSERT_EVENTUALLY(http->isListening());
        terminals = std::make_unique<EcTerminalService>(
            bed.secrets, [] { return QString(); }, bed.dir.path());
        TransactionTimings idle;
        // The id generator notes each id it hands out, which is how queued() later finds the test
        // payments.
        transactions = std::make_unique<TransactionService>(
            TransactionService::Dependencies{easyzvt, *terminals, *bed.service,
                                             [this] {
                                                 // The counter keeps running when a test clears
                                                 // issuedIds, so an id such as "test-3" is never
                                                 // given out twice.
                                                 issuedIds.append(QStringLiteral("test-%1").arg(++idsIssued));
                                                 return issuedIds.last();
                                             },
                                             [] { return nullptr; }},
            idle, bed.dir.path());
    }
    // The test payments queued or started since `issuedIds` was last cleared: device and price.
    [[nodiscard]] std::vector<std::pair<QString, std::int64_t>> queued() const {
        // Looks in the queue and among the started transactions, so the result does not hinge on
        // whether a payment has already left the queue.
        std::vector<std::pair<QString, std::int64_t>> requests;
        const QList<Transaction> started = transactions->allTransactions();
        for (const QString& id : issuedIds) {
            // An invalid request means that the id is not in the queue.
            if (const TransactionStartRequest request = transactions->findQueuedStartRequest(id);
                request.valid())
                requests.emplace_back(request.terminalId, request.price);
            for (const Transaction& transaction : started) {
                // Counts a transaction only if it is marked as a test and came from one of the
                // noted ids.
                if (transaction.test && transaction.startRequest.id == id)
                    requests.emplace_back(transaction.startRequest.terminalId,
                                          transaction.startRequest.price);
            }
        }
        return requests;
    }

    // Login, Test and Logout usable?
    static std::array<bool, 3> actions(CashGuardDeviceListTileWidget* tile) {
        auto usable = [tile](const char* name) {
            return tile->findChild<ButtonWidget*>(QString::fromLatin1(name))->usable();
        };
        // The order is fixed: index 0 is Login, 1 is Test and 2 is Logout; the expected arrays
        // follow it.
        return {usable("cashGuardTileLogin"), usable("cashGuardTileTest"), usable("cashGuardTileLogout")};
    }

    // Declared first and so destroyed last: the services further down hold references to its
    // repository, its secrets and its CashGuard service.
    CashGuardTestBed bed;
    FakeCashGuardServer server;
    ServerScript script;
    std::unique_ptr<AutostartService> autostart;
    std::unique_ptr<AppWidget> app;
    vn_easyzvt::VnEasyzvt easyzvt;
    std::unique_ptr<HttpService> http;
    std::unique_ptr<EcTerminalService> terminals;
    std::unique_ptr<TransactionService> transactions;
    // Cleared by a test to count only what is queued from then on.
    QStringList issuedIds;
    int idsIssued = 0;
};

TEST(CashGuardPresentation, statusTextColourAndActionsFollowTheDeviceState) {
    vn::test::storeLanguage(AppLanguage::English);
    // Fetched after the language has been stored, so that these are the English texts.
    const AppLocalizations& texts = uiTexts();
    const LocaleFormats& english = LocaleFormats::of(AppLanguage::English);
    CashGuardDevice device;
    device.id = QStringLiteral("d1");
    // Without an external status there is no response object at all, which is a case of its own.
    // With one, the amounts keep their defaults and show as €0.00.
    auto withStatus = [&](CashGuardAvailability availability, std::optional<int> external) {
        std::optional<CashGuardDeviceStatusResponse> response;
        if (external) {
            response.emplace();
            response->externalStatus = externalStatusFromValue(*external);
        }
        return std::optional<CashGuardDeviceStatusData>(
            CashGuardDeviceStatusData(device, availability, response));
    };
    const QColor grey(0xFF6C768A), red(0xFFDB1916), orange(0xFFE38900), green(0xFF88A80E);
    const auto available = CashGuardAvailability::available;
    // Simulation mode changes just one thing in these rows: Test becomes usable in every state.
    // Login still needs a logged-out device and Logout a ready one.
    const struct {
        const char* what;
        // Availability and device status can disagree. A server that is offline or unknown wins
        // over a status of 1 and reads "Server offline", while "unavailable" gives way to it and
        // reads "Available". Amounts appear only once the device has reported a status other than
        // failed.
        std::optional<CashGuardDeviceStatusData> data;
        QString text;
        QColor color;
        // Login, Test, Logout without and with simulation mode.
        std::array<bool, 3> plain;
        std::array<bool, 3> sim;
    } cases[] = {
        {"no data yet", std::nullopt, "No data", grey, {false, false, false}, {false, true, false}},
        {"server offline",
         withStatus(CashGuardAvailability::serverOffline, std::nullopt),
         "Server offline",
         red,
         {false, false, false},
         {false, true, false}},
        {"server answers 500",
         withStatus(CashGuardAvailability::unknown, 1),
         "Server offline",
         red,
         {false, false, false},
         {false, true, false}},
        {"device failed",
         withStatus(available, 0),
         "Device offline",
         grey,
         {false, false, false},
         {false, true, false}},
        {"no status object",
         withStatus(available, std::nullopt),
         "Device offline",
         grey,
         {false, false, false},
         {false, true, false}},
        {"logged out",
         withStatus(available, 5),
         "Device logged out · Inserted €0.00 · Change €0.00",
         orange,
         {true, false, false},
         {true, true, false}},
        {"ready",
         withStatus(available, 1),
         "Available · Inserted €0.00 · Change €0.00",
         green,
         {false, true, true},
         {false, true, true}},
        {"ready though unavailable",
         withStatus(CashGuardAvailability::unavailable, 1),
         "Available · Inserted €0.00 · Change €0.00",
         green,
         {false, true, true},
         {false, true, true}},
        {"payment ongoing",
         withStatus(available, 2),
         "Payment ongoing · Inserted €0.00 · Change €0.00",
         orange,
         {false, false, false},
         {false, true, false}},
        {"payment success",
         withStatus(available, 3),
         "Payment successful · Inserted €0.00 · Change €0.00",
         orange,
         {false, false, false},
         {false, true, false}},
        // The recycler's own word that the payment failed is not shown as one still running.
        {"payment failed",
         withStatus(available, 4),
         "Payment failed at the machine · Inserted €0.00 · Change €0.00",
         orange,
         {false, false, false},
         {false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool sim : {false, true}) {
            // The third argument is the busy flag, off here, so the buttons follow the state
            // alone.
            const CashGuardTilePresentation shown =
                cashGuardTilePresentation(c.data, sim, false, texts, english, ShopCurrency::eur);
            EXPECT_EQ(shown.text, c.text);
            EXPECT_EQ(shown.color, c.color);
            const std::array<bool, 3> expected = sim ? c.sim : c.plain;
            EXPECT_EQ((std::array<bool, 3>{shown.loginEnabled, shown.testEnabled, shown.logoutEnabled}),
                      expected)
                << (sim ? "sim mode" : "no sim mode");
            // The same state while a request of the tile is under way: no button may be usable,
            // simulation mode or not.
            const CashGuardTilePresentation busy =
                cashGuardTilePresentation(c.data, sim, true, texts, english, ShopCurrency::eur);
            EXPECT_FALSE(busy.loginEnabled || busy.testEnabled || busy.logoutEnabled) << "busy";
        }
    }
}

// The small negative amount matters because -5 / 100 is 0 in whole numbers and loses its sign; the
// text must still be "-0.05". The smallest 64-bit value has no positive counterpart in 64 bits, so
// simply negating it would overflow.
TEST(CashGuardPresentation, amountsAreCentsAsUnitsWithTwoDecimals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {2173, "21.73"},
        {0, "0.00"},
        {5, "0.05"},
        {100, "1.00"},
        {-2173, "-21.73"},
        {-5, "-0.05"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"}};
    for (const auto& [cents, text] : cases)
        EXPECT_EQ(formatCashGuardCents(cents), QString::fromLatin1(text)) << cents;
}

// Every state the recycler or the server can report has its own words in every language: never a
// member name such as "paymentFail", never an English word where the language has its own.
TEST(CashGuardPresentation, everyStateHasWordsOfItsOwnInEveryLanguage) {
    // A state added to the enumeration has to be added here by hand, or its words go unchecked.
    const CashGuardDeviceStatus states[] = {
        CashGuardDeviceStatus::unknown,        CashGuardDeviceStatus::serverOffline,
        CashGuardDeviceStatus::deviceFail,     CashGuardDeviceStatus::deviceLoggedOut,
        CashGuardDeviceStatus::deviceReady,    CashGuardDeviceStatus::paymentOngoing,
        CashGuardDeviceStatus::paymentSuccess, CashGuardDeviceStatus::paymentFail};
    const CashGuardDeviceExternalStatus externals[] = {
        CashGuardDeviceExternalStatus::deviceFail,     CashGuardDeviceExternalStatus::deviceReady,
        CashGuardDeviceExternalStatus::paymentOngoing, CashGuardDeviceExternalStatus::paymentSuccess,
        CashGuardDeviceExternalStatus::paymentFail,    CashGuardDeviceExternalStatus::deviceLoggedOut,
        CashGuardDeviceExternalStatus::unknown};
    // Collects the internal names of both enumerations; none of them may turn up in a text that
    // staff read.
    QStringList internalNames;
    for (const CashGuardDeviceStatus state : states)
        internalNames << name(state);
    for (const CashGuardDeviceExternalStatus external : externals)
        internalNames << toString(external);
    // key is a pointer to a member function of the texts, so one state can be looked up in
    // whichever language object is passed in.
    const auto wordsOf = [](CashGuardDeviceStatus state, const AppLocalizations& texts) {
        return (texts.*cashStatusWords(state).key)();
    };
    for (const AppLanguage& language : AppLanguage::values()) {
        SCOPED_TRACE(language.languageCode().toStdString());
        vn::test::storeLanguage(language);
        const AppLocalizations& texts = uiTexts();
        // Equal texts fall together in the set, so it reaches the number of states only if no two
        // of them read alike.
        QSet<QString> seen;
        for (const CashGuardDeviceStatus state : states) {
            const QString words = wordsOf(state, texts);
            EXPECT_FALSE(words.isEmpty()) << name(state).toStdString();
            // Ignores case, so "PaymentFail" at the start of a sentence would be caught as well.
            for (const QString& internal : internalNames)
                EXPECT_FALSE(words.contains(internal, Qt::CaseInsensitive))
                    << words.toStdString() << " names " << internal.toStdString();
            seen.insert(words);
        }
        EXPECT_EQ(seen.size(), static_cast<qsizetype>(std::size(states))) << "two states read alike";
    }
    // The states that read differently from English in every other language.
    for (const CashGuardDeviceStatus state :
         {CashGuardDeviceStatus::deviceReady, CashGuardDeviceStatus::paymentSuccess,
          CashGuardDeviceStatus::paymentFail, CashGuardDeviceStatus::paymentOngoing}) {
        // The English words are kept as a string of their own before the stored language changes
        // in the inner loop.
        vn::test::storeLanguage(AppLanguage::English);
        const QString english = wordsOf(state, uiTexts());
        for (const AppLanguage& language : AppLanguage::values()) {
            // Compares the language code only, so every variant of English is left out and not
            // just one country's.
            if (language.languageCode() == QStringLiteral("en"))
                continue;
            vn::test::storeLanguage(language);
            EXPECT_NE(wordsOf(state, uiTexts()), english)
                << name(state).toStdString() << " in " << language.languageCode().toStdString();
        }
    }
}

// The amounts a recycler counted are money of the shop's currency, written as the language writes
// it, each named; a payout's change keeps its sign.
TEST(CashGuardPresentation, theAmountLineIsMoneyInTheShopsCurrencyAndLocale) {
    CashGuardDevice device;
    device.id = QStringLiteral("d1");
    // A ready device with the given cents, so that only the amounts, the language and the currency
    // vary.
    const auto counted = [&](std::int64_t inserted, std::int64_t change) {
        CashGuardDeviceStatusResponse response;
        response.externalStatus = CashGuardDeviceExternalStatus::deviceReady;
        response.insertedAmount = inserted;
        response.changeDispensed = change;
        return std::optional<CashGuardDeviceStatusData>(
            CashGuardDeviceStatusData(device, CashGuardAvailability::available, response));
    };
    // Language decides the form and the shop decides the currency. 123456 cents become "1.234,56
    // CHF" in German, with a no-break space before the unit, while English puts the sign first.
    // The -500 of a payout becomes "-€5.00", with the minus before the currency sign.
    const struct {
        AppLanguage language;
        ShopCurrency currency;
        std::int64_t inserted;
        std::int64_t change;
        QString text;
    } cases[] = {
        {AppLanguage::Deutsch, ShopCurrency::eur, 2173, 0,
         QStringLiteral("Verfügbar · Eingezahlt 21,73\u00a0€ · Rückgeld 0,00\u00a0€")},
        {AppLanguage::English, ShopCurrency::eur, 2173, 0,
         QStringLiteral("Available · Inserted €21.73 · Change €0.00")},
        {AppLanguage::Deutsch, ShopCurrency::chf, 123456, 27,
         QStringLiteral("Verfügbar · Eingezahlt 1.234,56\u00a0CHF · Rückgeld 0,27\u00a0CHF")},
        {AppLanguage::English, ShopCurrency::eur, 0, -500,
         QStringLiteral("Available · Inserted €0.00 · Change -€5.00")},
    };
    for (const auto& c : cases) {
        vn::test::storeLanguage(c.language);
        const CashGuardTilePresentation shown =
            cashGuardTilePresentation(counted(c.inserted, c.change), false, false, uiTexts(),
                                      LocaleFormats::of(c.language), c.currency);
        EXPECT_EQ(shown.text, c.text);
    }
}

// The plain name is taken if it is free. Otherwise counting starts at the number of devices and
// goes up to the first free one: with "CashGuard device" and "CashGuard device 2" there are two
// devices, 2 is taken, so 3 is chosen.
TEST(CashGuardDefaultName, takesTheFirstFreeNameCountingFromTheNumberOfDevices) {
    auto devices = [](std::initializer_list<const char*> names) {
        QList<CashGuardDevice> list;
        for (const char* name : names) {
            CashGuardDevice device;
            device.name = QString::fromUtf8(name);
            list << device;
        }
        return list;
    };
    const QString base = QStringLiteral("CashGuard device");
    // The last row shows that names are compared with regard to case: "cashguard device" does not
    // occupy "CashGuard device". The second shows that devices with other names do not bring a
    // number into play.
    const struct {
        QList<CashGuardDevice> devices;
        const char* expected;
    } cases[] = {
        {devices({}), "CashGuard device"},
        {devices({"Kasse 1", "Kasse 2"}), "CashGuard device"},
        {devices({"CashGuard device"}), "CashGuard device 1"},
        {devices({"CashGuard device", "CashGuard device 2"}), "CashGuard device 3"},
        {devices({"CashGuard device", "CashGuard device 1"}), "CashGuard device 2"},
        {devices({"cashguard device"}), "CashGuard device"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cashGuardDefaultDeviceName(c.devices, base), QString::fromLatin1(c.expected));
}

TEST_F(CashGuardPageTest, createsADeviceUnderTheFirstFreeDefaultNameOnceItHasACId) {
    openPage();
    // No configuration has been stored, so this is the address made from the defaults.
    EXPECT_EQ(find<QLabel>(QStringLiteral("cashGuardEndpointUrl"))->text(),
              QStringLiteral("http://localhost:81/CashGuardWebAPI"));
    // The page keeps the hint and the list in a stack and shows one of them; without devices it is
    // the hint.
    EXPECT_EQ(page()->findChild<QStackedWidget*>()->currentWidget()->objectName(),
              QStringLiteral("cashGuardNoDevices"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cashGuardNoDevices"))->text(),
              QStringLiteral("No CashGuard devices available."));
    // Two devices, with the number 2 already taken, make the form propose number 3.
    bed.addDevice(QStringLiteral("CashGuard device"), QStringLiteral("CG1"));
    bed.addDevice(QStringLiteral("CashGuard device 2"), QStringLiteral("CG2"));
    VN_ASSERT_EVENTUALLY(page()->tiles().size() == 2);

    click(find(QStringLiteral("cashGuardCreateButton")));
    auto* dialog = find<CashGuardDeviceFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create CashGuard device"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cashGuardDeviceFormId"))->text(),
              QStringLiteral("New"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardDeviceFormName"));
    EXPECT_EQ(name->text(), QStringLiteral("CashGuard device 3"));
    auto* confirm = dialog->findChild<ButtonWidget*>(QStringLiteral("cashGuardDeviceFormConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Create device"));
    // The proposed name alone is not enough; the form needs a name and a cID.
    EXPECT_FALSE(confirm->usable()) << "no cID yet";

    auto* cId = dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardDeviceFormCId"));
    QTest::keyClicks(cId, QStringLiteral("CG3"));
    EXPECT_TRUE(confirm->usable());
    // Clears the name again to show that the cID alone does not suffice either.
    retype(name, QString());
    EXPECT_FALSE(confirm->usable()) << "no name";
    QTest::keyClicks(name, QStringLiteral("Bar"));
    click(confirm);

    VN_ASSERT_EVENTUALLY(page()->tiles().size() == 3);
    // "Bar" sorts before "CashGuard device", so the new tile comes first; the check below relies
    // on that when it takes the first tile.
    EXPECT_EQ(tileNames(), (QStringList{QStringLiteral("Bar"), QStringLiteral("CashGuard device"),
                                        QStringLiteral("CashGuard device 2")}));
    EXPECT_EQ(snackbarText(), QStringLiteral("CashGuard device created: Bar"));
    const CashGuardDevice created = page()->tiles().first()->device();
    // The form showed "New" in place of an identifier; the device has one only after it has been
    // created.
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.cId, QStringLiteral("CG3"));
    EXPECT_TRUE(bed.service->hasDevice(created.id));
}

// Entries of the devices file that cannot be used are named on the page, so the installer looks.
TEST_F(CashGuardPageTest, skippedEntriesOfTheDevicesFileAreShown) {
    // Written before openPage, since the service reads its devices when it starts.
    QFile file(bed.devicesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second entry has the number 5 where cId should be a text. That entry alone is skipped;
    // "Lade" is still listed.
    file.write(R"({"all":[{"id":"a","name":"Lade","cId":"CG1"},{"id":"b","name":"Kaputt","cId":5}]})");
    file.close();
    openPage();
    VN_ASSERT_EVENTUALLY(page()->tiles().size() == 1);
    auto* skipped = find<QLabel>(QStringLiteral("cashGuardSkippedEntries"));
    ASSERT_NE(skipped, nullptr);
    EXPECT_TRUE(skipped->isVisible());
    EXPECT_EQ(
        skipped->text(),
        QStringLiteral("1 entry of cg_devices.json could not be read and was skipped; the file keeps it."));
}

TEST_F(CashGuardPageTest, cancellingTheCreateDialogStoresNothing) {
    openPage();
    click(find(QStringLiteral("cashGuardCreateButton")));
    auto* dialog = find<CashGuardDeviceFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardDeviceFormName"))->text(),
              QStringLiteral("CashGuard device"));
    // With the proposed name and a cID the form could be confirmed, so it is really Cancel that
    // prevents the device, not an incomplete form.
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardDeviceFormCId")),
                     QStringLiteral("CG1"));
    click(dialog->findChild<QWidget*>(QStringLiteral("cashGuardDeviceFormCancel")));
    // That nothing happens can only be seen after giving it time to happen, so events run for a
    // while first.
    vn::test::spinFor(50ms);
    EXPECT_FALSE(bed.service->hasDevices());
    EXPECT_EQ(snackbar(), nullptr);
}

// Devices of one name come in the same order at every start: by their identifier.
TEST_F(CashGuardPageTest, tilesOfTheSameNameComeInTheOrderOfTheirIdentifiers) {
    openPage();
    // No one listens on this port; the order of the tiles does not need a server.
    bed.pointAt(vn::test::freePort());
    for (const char* cId : {"CG_3", "CG_1", "CG_2", "CG_4"})
        bed.addDevice(QStringLiteral("Lade"), QString::fromLatin1(cId));
    // Sorts before "Lade", which shows that the name counts first and the identifier only among
    // equal names.
    bed.addDevice(QStringLiteral("Aufsatz"), QStringLiteral("CG_0"));
    VN_ASSERT_EVENTUALLY(page()->tiles().size() == 5);
    QStringList ids;
    for (CashGuardDeviceListTileWidget* tile : page()->tiles())
        ids << tile->device().id;
    EXPECT_EQ(page()->tiles().first()->device().name, QStringLiteral("Aufsatz"));
    // Leaves out "Aufsatz", whose identifier has no bearing on the order of the rest.
    QStringList sameName = ids.mid(1);
    QStringList ascending = sameName;
    // The list is compared with a sorted copy of itself, so the test need not know the identifiers
    // in advance.
    ascending.sort();
    EXPECT_EQ(sameName, ascending);
}

TEST_F(CashGuardPageTest, tilesAreSortedByNameCaseSensitivelyAndFollowEditsAndDeletion) {
    openPage();
    bed.pointAt(vn::test::freePort());
    // Capitals come before small letters by character code: B is 66, a is 97 and b is 98. Sorting
    // without regard to case would put "a" first.
    for (const char* name : {"b", "B", "a"})
        bed.addDevice(QString::fromLatin1(name), QStringLiteral("CG_") + QString::fromLatin1(name));
    VN_ASSERT_EVENTUALLY(page()->tiles().size() == 3);
    EXPECT_EQ(tileNames(), (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));

    CashGuardDeviceListTileWidget* tile = page()->tiles().at(1);
    // The later checks need the identifier and still use it after the tile has gone.
    const CashGuardDevice device = tile->device();
    EXPECT_EQ(inTile<QLabel>(tile, QStringLiteral("cashGuardTileLink"))->text(),
              QString(http->theLink() + device.id));
    click(inTile(tile, QStringLiteral("cashGuardTileCopyLink")));
    // The clipboard must hold exactly the link that the tile shows: the service's base link
    // followed by the device's identifier.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(http->theLink() + device.id));
    EXPECT_EQ(snackbarText(), QStringLiteral("Terminal-Link copied."));

    // Edit: nothing to save until a field differs from the stored device.
    click(inTile(tile, QStringLiteral("cashGuardTileEdit")));
    auto* dialog = tile->findChild<CashGuardDeviceFormDialogWidget*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit CashGuard device"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cashGuardDeviceFormId"))->text(), device.id);
    auto* confirm = dialog->findChild<ButtonWidget*>(QStringLiteral("cashGuardDeviceFormConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Save changes"));
    EXPECT_FALSE(confirm->usable());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardDeviceFormName"));
    // The typed letter is appended, so the name becomes "az".
    QTest::keyClicks(name, QStringLiteral("z"));
    EXPECT_TRUE(confirm->usable());
    // Back to "a", which equals the stored name. The form compares values and does not merely
    // remember that something was typed.
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_FALSE(confirm->usable()) << "back to the stored values";
    // "azz" still sorts between "B" and "b", so the tile keeps its place at index 1.
    QTest::keyClicks(name, QStringLiteral("zz"));
    click(confirm);
    VN_ASSERT_EVENTUALLY(tileNames() ==
                         (QStringList{QStringLiteral("B"), QStringLiteral("azz"), QStringLiteral("b")}));
    // The same widget must show the edited device; a rebuilt tile would lose its state and leave
    // this pointer dangling.
    EXPECT_EQ(page()->tiles().at(1), tile) << "the tile keeps its state";
    EXPECT_EQ(bed.service->getDevice(device.id)->name, QStringLiteral("azz"));
    EXPECT_EQ(bed.service->allDevices().size(), 3);
    EXPECT_EQ(snackbarText(), QStringLiteral("CashGuard device altered: azz"));

    // Delete after confirming; cancelling keeps the device.
    click(inTile(tile, QStringLiteral("cashGuardTileDelete")));
    auto* confirmDelete = tile->findChild<CashGuardDeleteDialogWidget*>();
    ASSERT_NE(confirmDelete, nullptr);
    EXPECT_EQ(confirmDelete->windowTitle(), QStringLiteral("Delete azz?"));
    click(confirmDelete->findChild<QWidget*>(QStringLiteral("cashGuardDeleteCancel")));
    // Gives a deletion started by mistake the time to happen before the device is looked up.
    vn::test::spinFor(20ms);
    EXPECT_TRUE(bed.service->hasDevice(device.id));
    click(inTile(tile, QStringLiteral("cashGuardTileDelete")));
    // Looked up again, because the first dialog has been closed and the old pointer must not be
    // used.
    confirmDelete = tile->findChild<CashGuardDeleteDialogWidget*>();
    ASSERT_NE(confirmDelete, nullptr);
    click(confirmDelete->findChild<QWidget*>(QStringLiteral("cashGuardDeleteConfirm")));
    // The deleted device's tile has left the list, so the variable tile is not used from here on.
    VN_ASSERT_EVENTUALLY(tileNames() == (QStringList{QStringLiteral("B"), QStringLiteral("b")}));
    EXPECT_FALSE(bed.service->hasDevice(device.id));
    EXPECT_EQ(snackbarText(), QStringLiteral("CashGuard device deleted: azz"));
}

TEST_F(CashGuardPageTest, aReadyDeviceShowsItsAmountsAndOffersTestAndLogout) {
    // Set before the page opens, so the first status answer already carries these values.
    script.externalStatus = 1;
    script.insertedAmount = 2173;
    openPage();
    bed.pointAt(server.port());
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr);
    CashGuardDeviceListTileWidget* tile = onlyTile();
    VN_ASSERT_EVENTUALLY(statusOf(tile) == QStringLiteral("Available · Inserted €21.73 · Change €0.00"));
    EXPECT_EQ(inTile(tile, QStringLiteral("cashGuardTileDot"))->property("statusColor").value<QColor>(),
              QColor(0xFF88A80E));
    EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, true, true}));
    // The label holds markup: the name, then the cID in brackets in a lighter weight.
    EXPECT_EQ(inTile<QLabel>(tile, QStringLiteral("cashGuardTileTitle"))->text(),
              QStringLiteral("Kasse <span style=\"font-weight: 300;\">[CG1]</span>"));

    // Leaving the page ends the polling.
    EXPECT_TRUE(bed.service->isPolling());
    app->openRoute(AppRoute::info);
    // Waits, because the polling need not end within the route change itself.
    VN_EXPECT_EVENTUALLY(!bed.service->isPolling());
}

TEST_F(CashGuardPageTest, simulationModeEnablesTestWhileTheServerIsOffline) {
    openPage();
    bed.pointAt(vn::test::freePort());
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr);
    CashGuardDeviceListTileWidget* tile = onlyTile();
    // Simulation mode is off at first, so an offline server leaves all three buttons disabled.
    VN_ASSERT_EVENTUALLY(statusOf(tile) == QStringLiteral("Server offline"));
    EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, false, false}));

    auto* simSwitch = find<ToggleSwitch>(QStringLiteral("cashGuardSimModeSwitch"));
    EXPECT_FALSE(simSwitch->isChecked());
    click(simSwitch);
    EXPECT_TRUE(simSwitch->isChecked());
    EXPECT_TRUE(bed.service->simulationMode());
    // The switch has to write the mode to the settings as well as set it in the service.
    EXPECT_EQ(bed.store.values.value(QStringLiteral("cashguard_sim_mode")), QVariant(true));
    // Read without a wait: the tile follows the switch at once and not with the next poll. Only
    // Test becomes usable.
    EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(statusOf(tile), QStringLiteral("Server offline")) << "the tile keeps its status";

    click(simSwitch);
    EXPECT_FALSE(bed.service->simulationMode());
    EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, false, false}));
}

TEST_F(CashGuardPageTest, loginAndLogoutKeepTheActionsDisabledUntilTheirMessageHasGone) {
    // A body of "1" and an HTTP status of 500 both count as failure. The status afterwards is set
    // apart from the answer, so even the refused login ends with a ready device: the buttons
    // follow what is polled, not what the request returned.
    const struct {
        const char* what;
        int statusBefore;
        const char* button;
        int answerStatus;
        QByteArray answerBody;
        int statusAfter;
        const char* message;
        const char* endpoint;
    } cases[] = {
        {"login", 5, "cashGuardTileLogin", 200, "0", 1, "CashGuard login attempted.", "loginCG"},
        {"login refused", 5, "cashGuardTileLogin", 200, "1", 1, "CashGuard login failed.", "loginCG"},
        {"logout", 1, "cashGuardTileLogout", 200, "0", 5, "CashGuard logout attempted.", "logoutCG"},
        {"logout server error", 1, "cashGuardTileLogout", 500, "0", 5, "CashGuard logout failed.",
         "logoutCG"},
    };
    openPage();
    bed.pointAt(server.port());
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr);
    CashGuardDeviceListTileWidget* tile = onlyTile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.externalStatus = c.statusBefore;
        script.loginStatus = c.answerStatus;
        script.loginBody = c.answerBody;
        // Status 5 is logged out, the only state here that offers Login; the other rows start from
        // a ready device.
        const bool login = c.statusBefore == 5;
        // The same tile serves all rows, so each one first waits until a poll has brought its
        // starting state: only Login usable, or only Test and Logout.
        VN_ASSERT_EVENTUALLY(actions(tile) == (std::array<bool, 3>{login, !login, !login}));

        click(inTile(tile, QString::fromLatin1(c.button)));
        script.externalStatus = c.statusAfter; // the poll that the request provokes sees the new state
        // Busy from the click on, before any answer has come, so a second click cannot send the
        // request twice.
        EXPECT_TRUE(tile->busy());
        EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, false, false}));
        VN_ASSERT_EVENTUALLY(snackbarText() == QString::fromLatin1(c.message));
        EXPECT_TRUE(server.endpoints().contains(c.endpoint));
        const QString after =
            c.statusAfter == 1 ? QStringLiteral("Available") : QStringLiteral("Device logged out");
        // The new status is already on the tile while its buttons are still held back; being busy
        // hides the actions, not the state.
        VN_ASSERT_EVENTUALLY(statusOf(tile).startsWith(after));
        EXPECT_EQ(actions(tile), (std::array<bool, 3>{false, false, false}))
            << "still busy while the message shows";

        dismissSnackbar();
        EXPECT_FALSE(tile->busy());
        // The buttons have swapped: after a login Test and Logout are usable, after a logout only
        // Login.
        EXPECT_EQ(actions(tile), (std::array<bool, 3>{!login, login, login}));
    }
    // The password went out as Basic credentials, never in the body.
    const FakeRequest& last = server.requests.last();
    EXPECT_TRUE(last.headers.value("authorization").startsWith("Basic "));
    EXPECT_EQ(last.body, QByteArray(R"({"cID":"CG1"})"));
}

TEST_F(CashGuardPageTest, testDialogQueuesTheTypedAmountAndRefusesAnEmptyOne) {
    const struct {
        const char* what;
        // The text "1x2-3." leaves "123": letters and the point are refused, and so is a minus
        // that does not stand first. "-500" keeps its sign, since a refund is a negative amount.
        const char* typed; // after clearing the field; nullptr keeps the prefilled amount
        const char* fieldShows;
        bool proceed;
        // Empty when nothing may be queued. An empty field is explained by a message, while a lone
        // minus and Cancel end without one.
        std::optional<std::int64_t> queuedPrice;
        const char* message; // nullptr: none
    } cases[] = {
        {"prefilled", nullptr, "2173", true, 2173, "Test payment triggered. Terminal: Kasse"},
        {"refund", "-500", "-500", true, -500, "Test payment triggered. Terminal: Kasse"},
        {"letters cannot be typed", "1x2-3.", "123", true, 123, "Test payment triggered. Terminal: Kasse"},
        {"empty", "", "", true, std::nullopt, "Amount cannot be empty."},
        {"a lone minus", "-", "-", true, std::nullopt, nullptr},
        {"cancel", "99", "99", false, std::nullopt, nullptr},
    };
    openPage();
    bed.pointAt(vn::test::freePort());
    // With simulation mode on, Test is usable although no server answers on this port.
    bed.service->setSimulationMode(true);
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr);
    CashGuardDeviceListTileWidget* tile = onlyTile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves queued() with the payments of this row alone.
        issuedIds.clear();
        // A message left from the row before could be taken for this row's, so it has to go first.
        dismissSnackbar();
        VN_ASSERT_EVENTUALLY(actions(tile)[1]);
        click(inTile(tile, QStringLiteral("cashGuardTileTest")));
        auto* dialog = tile->findChild<CashGuardTestDialogWidget*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cashGuardTestDevice"))->text(),
                  QStringLiteral("Terminal: Kasse"));
        QLineEdit* amount = dialog->amountField();
        // The proposal is the same in every row; an amount typed earlier is not remembered.
        EXPECT_EQ(amount->text(), QStringLiteral("2173"));
        if (c.typed)
            retype(amount, QString::fromLatin1(c.typed));
        EXPECT_EQ(amount->text(), QString::fromLatin1(c.fieldShows));
        click(dialog->findChild<QWidget*>(c.proceed ? QStringLiteral("cashGuardTestProceed")
                                                    : QStringLiteral("cashGuardTestCancel")));
        // The dialog closes in every case, even when the amount is refused.
        VN_EXPECT_EVENTUALLY(tile->findChild<CashGuardTestDialogWidget*>() == nullptr);
        // Some rows expect nothing to be queued, which can be judged only after events have had
        // time to run.
        vn::test::spinFor(10ms);
        const auto requests = queued();
        if (c.queuedPrice) {
            ASSERT_EQ(requests.size(), 1u);
            // The device's identifier serves as the terminal id of the payment.
            EXPECT_EQ(requests.front().first, tile->device().id);
            EXPECT_EQ(requests.front().second, *c.queuedPrice);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(snackbarText(), c.message ? QString::fromLatin1(c.message) : QString());
    }
}

// What the configuration dialog allows, field by field.
TEST_F(CashGuardPageTest, configDialogAppliesOnlyAValidChangeOrAnEditedPassword) {
    // Apply needs valid values and a difference from the stored ones. A path typed back to its old
    // text is no change, but a password field counts as changed once it is edited, even if the
    // text ends up the same.
    const struct {
        const char* what;
        const char* field;
        const char* typed; // replaces the field's text
        bool applyEnabled;
        // 64 bits wide, because the dialog keeps numbers far beyond the port range. Text that
        // makes no number leaves the last value standing: the emptied field still gives 81. Of
        // twenty nines, the first 18 fit; the 19th would exceed 9223372036854775807, so the value
        // stays at 18 nines.
        std::int64_t port;
        const char* portText; // what the port field shows afterwards; nullptr: not checked
    } cases[] = {
        {"nothing changed", nullptr, nullptr, false, 81, "81"},
        {"server changed", "cashGuardConfigServer", "10.0.0.5", true, 81, nullptr},
        {"server emptied", "cashGuardConfigServer", "", false, 81, nullptr},
        {"path changed", "cashGuardConfigPath", "/api", true, 81, nullptr},
        {"path typed back", "cashGuardConfigPath", "/CashGuardWebAPI", false, 81, nullptr},
        {"username changed", "cashGuardConfigUsername", "admin", true, 81, nullptr},
        {"password edited", "cashGuardConfigPassword", "4711", true, 81, nullptr},
        {"password typed back unchanged", "cashGuardConfigPassword", "1234", true, 81, nullptr},
        {"port changed", "cashGuardConfigPort", "8080", true, 8080, "8080"},
        {"port emptied keeps the last port", "cashGuardConfigPort", "", false, 81, ""},
        {"letters cannot be typed", "cashGuardConfigPort", "8a0", true, 80, "80"},
        {"port out of range", "cashGuardConfigPort", "65536", false, 65536, "65536"},
        {"port zero", "cashGuardConfigPort", "0", false, 0, "0"},
        // Typed digit by digit: the last digit that still makes a number counts.
        {"port too long to be a number", "cashGuardConfigPort", "99999999999999999999", false,
         999999999999999999, "99999999999999999999"},
    };
    openPage();
    // Stored beforehand, so that the row typing "1234" really types the password back unchanged.
    bed.service->persistPassword(QStringLiteral("1234"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = find<ButtonWidget>(QStringLiteral("cashGuardConfigButton"));
        // The button comes back only when the dialog of the row before has closed.
        VN_ASSERT_EVENTUALLY(button->usable());
        click(button);
        EXPECT_FALSE(button->usable()) << "disabled while the dialog is open";
        VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() != nullptr);
        auto* dialog = find<CashGuardConfigDialogWidget>();
        auto* apply = dialog->findChild<ButtonWidget*>(QStringLiteral("cashGuardConfigApply"));
        if (c.field)
            retype(dialog->findChild<QLineEdit*>(QString::fromLatin1(c.field)), QString::fromLatin1(c.typed));
        EXPECT_EQ(apply->usable(), c.applyEnabled);
        // Shows what was read from the fields, even where Apply is disabled, as with 0 and 65536,
        // which lie outside 1 to 65535.
        EXPECT_EQ(dialog->editedConfig().port, c.port);
        if (c.portText) {
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigPort"))->text(),
                      QString::fromLatin1(c.portText));
        }
        click(dialog->findChild<QWidget*>(QStringLiteral("cashGuardConfigCancel")));
        // The next row looks the dialog up by type and must not find this one again.
        VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() == nullptr);
    }
    // Every row edits and then cancels, so the service must still hold the default configuration.
    EXPECT_EQ(bed.service->config(), CashGuardConfig()) << "cancel changes nothing";
    EXPECT_EQ(snackbar(), nullptr);
}

TEST_F(CashGuardPageTest, applyingAnEditedPasswordStoresItAndPollsWithoutRewritingTheConfiguration) {
    openPage(fastTimings(60s)); // no poll of its own during the test: any poll was provoked
    bed.pointAt(server.port());
    bed.service->persistPassword(QStringLiteral("1234"));
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    // Waits for the first status as well, so that the poll caused by adding the device is not
    // mistaken for one caused by Apply.
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr && onlyTile()->statusData().has_value());
    const QString storedConfig = bed.store.values.value(QStringLiteral("cashguard_config")).toString();
    const CashGuardConfig before = bed.service->config();
    // Attached once the setup has settled; from here on no change may be announced.
    QSignalSpy changed(bed.service.get(), &CashGuardService::changed);
    // Lets requests still under way arrive before they are counted.
    vn::test::spinFor(50ms);
    const qsizetype requestsBefore = server.requests.size();

    click(find(QStringLiteral("cashGuardConfigButton")));
    VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() != nullptr);
    auto* dialog = find<CashGuardConfigDialogWidget>();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cashGuardConfigEndpointUrl"))->text(),
              before.endpointUrl());
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigPassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Four bullets stand for the four characters of "1234"; the text itself is not displayed.
    EXPECT_EQ(password->displayText(), QStringLiteral("••••")) << "masked with bullets";
    retype(password, QStringLiteral("s3cret"));
    click(dialog->findChild<QWidget*>(QStringLiteral("cashGuardConfigApply")));

    VN_ASSERT_EVENTUALLY(snackbarText() == QStringLiteral("CashGuard configuration saved."));
    EXPECT_EQ(bed.service->config(), before);
    // The raw stored text is compared too: only the password was edited, so the configuration must
    // stay as it was.
    EXPECT_EQ(bed.store.values.value(QStringLiteral("cashguard_config")).toString(), storedConfig);
    EXPECT_EQ(changed.size(), 0) << "an unchanged configuration notifies nobody";
    // resultOf turns the service's callback into a return value, so the password can be read like
    // an ordinary result.
    const auto password_ = resultOf<const QString&>(
        [&](QObject* context, auto done) { bed.service->getPassword(context, done); });
    EXPECT_EQ(password_, QStringLiteral("s3cret"));
    // The regular interval is 60 s, so a further request within the wait comes from applying the
    // password.
    VN_EXPECT_EVENTUALLY(server.requests.size() > requestsBefore);
    // HTTP Basic credentials are the Base64 form of "user:password". The poll must already carry
    // the new password, together with the unchanged default user name.
    EXPECT_EQ(server.requests.last().headers.value("authorization"),
              QByteArray("Basic " + QByteArray("user:s3cret").toBase64()));
    EXPECT_TRUE(find<ButtonWidget>(QStringLiteral("cashGuardConfigButton"))->usable());
}

// "Saved" only once the settings file and the keychain have taken what was applied; otherwise
// the message says what was not kept and where the password now lives.
TEST_F(CashGuardPageTest, theSaveMessageWaitsForTheKeychainAndTellsWhatWasNotKept) {
    const struct {
        // Also typed in as password and user name, which gives every row a real change to both the
        // keychain and the settings file.
        const char* name;
        bool keychainFails;
        bool settingsFail;
        const char* message;
    } cases[] = {
        {"both stored", false, false, "CashGuard configuration saved."},
        {"no keychain", true, false,
         "CashGuard configuration saved, but the system keychain did not take the password: it is used "
         "only until the app is closed, then the stored or default password applies again."},
        {"settings file not writable", false, true,
         "CashGuard configuration could not be saved: it is used until the app is closed."},
    };
    openPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Apply, so that the failure hits the writes which this row causes.
        bed.secrets.failing = c.keychainFails;
        bed.store.failWrites = c.settingsFail;
        click(find(QStringLiteral("cashGuardConfigButton")));
        VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() != nullptr);
        auto* dialog = find<CashGuardConfigDialogWidget>();
        retype(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigPassword")),
               QString::fromLatin1(c.name));
        retype(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigUsername")),
               QString::fromLatin1(c.name));
        click(dialog->findChild<QWidget*>(QStringLiteral("cashGuardConfigApply")));
        // The message of the row before may still be showing; the texts differ, so the wait ends
        // only with this row's own.
        VN_EXPECT_EVENTUALLY(snackbarText() == QString::fromUtf8(c.message));
        VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() == nullptr);
    }
    // Both stores work again before the fixture is taken down.
    bed.secrets.failing = false;
    bed.store.failWrites = false;
}

TEST_F(CashGuardPageTest, applyingAServerChangeStoresItAndShowsTheNewEndpoint) {
    openPage();
    click(find(QStringLiteral("cashGuardConfigButton")));
    VN_ASSERT_EVENTUALLY(find<CashGuardConfigDialogWidget>() != nullptr);
    auto* dialog = find<CashGuardConfigDialogWidget>();
    retype(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigServer")),
           QStringLiteral("10.0.0.5"));
    retype(dialog->findChild<QLineEdit*>(QStringLiteral("cashGuardConfigPort")), QStringLiteral("8080"));
    // Server and port have been edited but not applied; the line keeps showing the address in use.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("cashGuardConfigEndpointUrl"))->text(),
              QStringLiteral("http://localhost:81/CashGuardWebAPI"))
        << "the dialog's endpoint line does not follow the edits";
    click(dialog->findChild<QWidget*>(QStringLiteral("cashGuardConfigApply")));
    VN_ASSERT_EVENTUALLY(snackbarText() == QStringLiteral("CashGuard configuration saved."));
    EXPECT_EQ(bed.service->config().server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(bed.service->config().port, 8080);
    // The page's own line, in contrast, has to follow as soon as the change is saved.
    EXPECT_EQ(find<QLabel>(QStringLiteral("cashGuardEndpointUrl"))->text(),
              QStringLiteral("http://10.0.0.5:8080/CashGuardWebAPI"));
}

TEST_F(CashGuardPageTest, showsItsTextsInGerman) {
    openPage(fastTimings(), AppLanguage::Deutsch);
    bed.pointAt(vn::test::freePort());
    bed.addDevice(QStringLiteral("Kasse"), QStringLiteral("CG1"));
    VN_ASSERT_EVENTUALLY(onlyTile() != nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("cashGuardInfo"))->text(), uiTexts().cgInfoText());
    // Without this the comparison above would also hold if the German texts had fallen back to the
    // English ones.
    EXPECT_NE(uiTexts().cgInfoText(), QStringLiteral("Here you can create and test CashGuard devices."));
    // Waits for a connection attempt to fail, since no server listens on the chosen port.
    VN_EXPECT_EVENTUALLY(statusOf(onlyTile()) == uiTexts().cgStatusServerOffline());
}

} // namespace
