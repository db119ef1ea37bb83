// The customer display page with a real socket client standing in for the display app.
#include "ui_test_support.h"

#include "core/services/customer_display_service.h"
#include "core/services/http_service.h"
#include "memory_key_value_store.h"
#include "ui/pages/customer_display_config.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/snackbar.h"
#include "vn_json/vn_json_impl.h"
#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/vn_uuid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include <optional>

using namespace std::chrono_literals;
using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;

namespace {

// Opens the customer display configuration page in the app window over a running display service
// and HTTP server, then checks its status chip, test buttons, port messages and link. Tests act
// through clicks or a connecting DisplayClient and read the result from the page's labels or from
// the JSON the client receives. The fixture's service gets a port from the system, so clients ask
// serverPort() for it once openPage() has run. Tests of a taken port build a second service and
// register a new page factory before opening the route again. The order of testButtons counts,
// because the tests address the buttons by index.
const QStringList testButtons{
    QStringLiteral("customerDisplayTestBasket"), QStringLiteral("customerDisplayTestReceipt"),
    QStringLiteral("customerDisplayTestPayment"), QStringLiteral("customerDisplayTestImages")};

// A display app: connects to the service and reads the JSON objects it is sent, one at a time.
class DisplayClient {
public:
    // Returns before the connection stands; it completes while the caller waits in the event loop.
    void connectTo(quint16 port) {
        // A message may arrive in several pieces, so each read is appended.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { buffer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // The next whole message, once it has arrived.
    std::optional<vn_json::Json> next() {
        // The whole buffer has to parse as one value: an empty buffer or half an object keeps
        // waiting, and so would two objects run together. Tests therefore take each message before
        // causing the next one. If the wait gives up, the caller gets nullopt.
        if (!vn::test::waitUntil([this] { return vn_json::Json::accept(buffer.constData()); }))
            return std::nullopt;
        vn_json::Json message = vn_json::Json::parse(buffer.constData());
        // Without this the next call would return the same message again at once.
        buffer.clear();
        return message;
    }

    // Public so that a test can hang up from the display's side.
    QTcpSocket socket;
    QByteArray buffer;
};

class CustomerDisplayPageTest : public vn::test::AppWindowTest {
protected:
    // Has to stay a void function, since the ASSERT macros leave it with a plain return. The
    // window comes first because the page factory is registered on it.
    void openPage(bool httpListening = true) {
        openWindow();
        ASSERT_TRUE(display.startServer());
        if (httpListening) {
            (void)repository.setInt(QStringLiteral("http_port"), 0); // any free port
            http.startListening();
            // Listening has begun before the page is built, so a test can check the link straight
            // away.
            VN_ASSERT_EVENTUALLY(http.isListening());
        }
        // The factory runs when the route is opened. A test that registers another one and opens
        // the route again gets a page over its own service.
        app->setPageFactory(AppRoute::customerDisplayConfig, [this] {
            return new CustomerDisplayConfig({display, ids, http});
        });
        app->openRoute(AppRoute::customerDisplayConfig);
    }

    [[nodiscard]] QString chipText() const {
        return find<QLabel>(QStringLiteral("customerDisplayStatusChip"))->text();
    }
    // Read from a property of the label; if that were missing, the result would be an invalid
    // colour, which equals neither expected one.
    [[nodiscard]] QColor chipColor() const {
        return find<QLabel>(QStringLiteral("customerDisplayStatusChip"))
            ->property("chipColor")
            .value<QColor>();
    }
    // One entry per button in the order of testButtons, so the first is the basket button.
    [[nodiscard]] QList<bool> buttonsUsable() const {
        QList<bool> usable;
        for (const QString& name : testButtons)
            usable << find<ButtonWidget>(name)->usable();
        return usable;
    }

    // Declaration order matters: the repository is built on the store, and ids and http on the
    // repository.
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    CustomerDisplayService display{[] { return CustomerDisplayStatus{AppLanguage::English, true}; }, 0};
    HttpService http{repository};
};

TEST_F(CustomerDisplayPageTest, chipAndButtonsFollowADisplayConnectingAndLeaving) {
    openPage();
    EXPECT_EQ(find<QLabel>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Customer-Display"));
    EXPECT_EQ(chipText(), QStringLiteral("Not Connected"));
    EXPECT_EQ(chipColor(), QColor(0xFFDB1916));
    EXPECT_EQ(buttonsUsable(), (QList<bool>{false, false, false, false}));

    DisplayClient client;
    client.connectTo(display.serverPort());
    // Only the chip is waited for. The colour and the buttons are compared right after it, so the
    // page has to change them together.
    VN_ASSERT_EVENTUALLY(chipText() == QStringLiteral("Connected"));
    EXPECT_EQ(chipColor(), QColor(0xFF88A80E));
    EXPECT_EQ(buttonsUsable(), (QList<bool>{true, true, true, true}));
    const std::optional<vn_json::Json> greeting = client.next();
    ASSERT_TRUE(greeting);
    EXPECT_EQ((*greeting)["state"], "unknown");

    client.socket.disconnectFromHost();
    VN_ASSERT_EVENTUALLY(chipText() == QStringLiteral("Not Connected"));
    EXPECT_EQ(buttonsUsable(), (QList<bool>{false, false, false, false}));
}

TEST_F(CustomerDisplayPageTest, eachTestButtonSendsItsStateWithAFreshSample) {
    openPage();
    DisplayClient client;
    client.connectTo(display.serverPort());
    VN_ASSERT_EVENTUALLY(buttonsUsable().first());
    // Left in the buffer, it would run together with the first button's message and neither would
    // parse.
    ASSERT_TRUE(client.next()); // the greeting

    const struct {
        QString button;
        const char* state;
        // Expected length of publicFileUrls; only the receipt button sends a file.
        std::size_t publicFiles;
    } cases[] = {
        {testButtons[0], "displayOrderInfo", 0},   {testButtons[1], "displayPaymentInfo", 1},
        {testButtons[2], "startPayment", 0},       {testButtons[3], "displayStoreImages", 0},
        {testButtons[3], "displayStoreImages", 0},
    };
    std::vector<vn_json::Json> storeImages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        QTest::mouseClick(find<ButtonWidget>(c.button), Qt::LeftButton);
        const std::optional<vn_json::Json> message = client.next();
        ASSERT_TRUE(message);
        ASSERT_NE(snackbarMessengerOf(page())->current(), nullptr);
        EXPECT_EQ(snackbarMessengerOf(page())->current()->message(),
                  QStringLiteral("Sent to the customer display."));
        EXPECT_EQ((*message)["state"], c.state);
        EXPECT_TRUE((*message)["app_language_code"].is_null());
        EXPECT_TRUE((*message)["autostart"].is_null());
        const vn_json::Json& payload = (*message)["update_basket_payload"];
        ASSERT_TRUE(payload.is_object());
        const vn_json::Json& files = payload["order"]["publicFileUrls"];
        ASSERT_EQ(files.size(), c.publicFiles);
        if (c.publicFiles) {
            EXPECT_EQ(files[0]["type"], "ticket");
        }
        EXPECT_FALSE(payload.contains("payments"));
        EXPECT_EQ(payload["basket"]["models"].size(), 11u);
        // Stored on every pass, so the index here equals the index in cases: the two presses of
        // the images button are 3 and 4. Reordering the cases means changing those numbers below.
        storeImages.push_back(payload["store"]["images"]);
    }
    // Makes sure that real image lists are compared, not two empty ones.
    ASSERT_EQ(storeImages.back().size(), 3u);
    EXPECT_NE(storeImages[3], storeImages[4]) << "two presses give new image seeds";
}

// Another program holds the display port: no display can ever connect, and the page says why
// instead of showing "not connected" for ever.
TEST_F(CustomerDisplayPageTest, aTakenDisplayPortIsShownWithThePortAndTheReason) {
    openPage();
    EXPECT_FALSE(find<QLabel>(QStringLiteral("customerDisplayPortProblem"))->isVisible());
    // Asks for the port that the fixture's own service already holds.
    CustomerDisplayService second{[] {
                                      return CustomerDisplayStatus{AppLanguage::English, true};
                                  },
                                  display.serverPort()};
    app->setPageFactory(AppRoute::customerDisplayConfig, [this, &second] {
        return new CustomerDisplayConfig({second, ids, http});
    });
    // Fails before the page exists, so the page has to show a failure that has already happened.
    EXPECT_FALSE(second.startServer());
    app->openRoute(AppRoute::customerDisplayConfig);
    auto* problem = find<QLabel>(QStringLiteral("customerDisplayPortProblem"));
    VN_ASSERT_EVENTUALLY(problem != nullptr && problem->isVisible());
    // Only the start is compared, as the reason after the colon is not fixed here.
    EXPECT_TRUE(problem->text().startsWith(
        QStringLiteral("Customer display port %1 could not be opened: ").arg(display.serverPort())))
        << problem->text().toStdString();
    EXPECT_EQ(chipText(), QStringLiteral("Not Connected"));
}

// The service tries a taken port again by itself: while it fails the page names the port, the
// reason and that it retries; once the other program lets go, the page says the port is open and
// a display can connect, without a restart of the app.
TEST_F(CustomerDisplayPageTest, aTakenDisplayPortIsTriedAgainAndThePageShowsWhenItOpens) {
    openPage();
    auto taken = std::make_unique<QTcpServer>();
    ASSERT_TRUE(taken->listen(QHostAddress(QHostAddress::LocalHost), 0));
    // Copied now, because the server is gone by the time the client connects.
    const quint16 port = taken->serverPort();
    CustomerDisplayService second{[] { return CustomerDisplayStatus{AppLanguage::English, true}; }, port};
    second.setListenRetry(std::chrono::milliseconds(50));
    app->setPageFactory(AppRoute::customerDisplayConfig, [this, &second] {
        return new CustomerDisplayConfig({second, ids, http});
    });
    EXPECT_FALSE(second.startServer());
    app->openRoute(AppRoute::customerDisplayConfig);
    // Both labels are looked up once and used until the end, so the page has to update them in
    // place when the port opens.
    auto* problem = find<QLabel>(QStringLiteral("customerDisplayPortProblem"));
    auto* openAgain = find<QLabel>(QStringLiteral("customerDisplayPortOpenAgain"));
    VN_ASSERT_EVENTUALLY(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(
        QStringLiteral("Customer display port %1 could not be opened: ").arg(port)))
        << problem->text().toStdString();
    // The retry was set to 50 ms above, yet the text gives whole seconds and reads 1 s.
    EXPECT_TRUE(problem->text().endsWith(QStringLiteral("The app tries again every 1 s.")))
        << problem->text().toStdString();
    EXPECT_FALSE(openAgain->isVisible());

    // Destroying the server frees the port. Nothing calls the second service after this, so only
    // its own retry can open it.
    taken.reset();
    VN_ASSERT_EVENTUALLY(openAgain->isVisible());
    EXPECT_EQ(openAgain->text(),
              QStringLiteral("Customer display port %1 is open now: displays can connect.").arg(port));
    EXPECT_FALSE(problem->isVisible());
    DisplayClient client;
    client.connectTo(port);
    ASSERT_TRUE(client.next().has_value()) << "the display is greeted";
    VN_EXPECT_EVENTUALLY(chipText() == QStringLiteral("Connected"));
}

TEST_F(CustomerDisplayPageTest, showsTheLinkForThePosWithACopyButtonWhileHttpListens) {
    openPage();
    auto* link = find<QLabel>(QStringLiteral("customerDisplayLink"));
    EXPECT_TRUE(link->isVisible());
    // Built from the running server, since its port differs from run to run.
    EXPECT_EQ(link->text(), http.theLink() + QStringLiteral("customer_display"));
    QTest::mouseClick(find<QToolButton>(QStringLiteral("customerDisplayCopyLink")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), http.theLink() + QStringLiteral("customer_display"));
    EXPECT_EQ(scaffold()->messenger()->current()->message(), QStringLiteral("Customer-Display link copied."));
}

TEST_F(CustomerDisplayPageTest, hidesTheLinkWhileHttpDoesNotListen) {
    // The HTTP server is never started here; the caption stays while the link and its copy button
    // are hidden.
    openPage(false);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("customerDisplayLinkCaption"))->isVisible());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("customerDisplayLink"))->isVisible());
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("customerDisplayCopyLink"))->isVisible());
}

} // namespace
