#include "core/services/customer_display_service.h"
#include "test_support.h"

#include <QDir>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using rodezer_ododod::AppLanguage;
using rodezer_ododod::CustomerDisplayMessage;
using rodezer_ododod::CustomerDisplayState;
using rodezer_ododod::UpdateBasketPayload;
using vn::test::spinFor;
using vn::test::waitUntil;
using vn_vedavodo::CustomerDisplayService;
using vn_vedavodo::CustomerDisplayStatus;

namespace {

using namespace std::chrono_literals;

QByteArray wire(const CustomerDisplayMessage& message) {
    return QByteArray::fromStdString(vn_json::dumpJson(message.toJson()));
}

UpdateBasketPayload payloadWithAmount(double amount) {
    UpdateBasketPayload payload;
    payload.basket.amount = amount;
    payload.order.currency = QStringLiteral("EUR");
    return payload;
}

class CustomerDisplayServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.startServer()); }

    // A display that has connected and has been taken (or ignored) by the service.
    std::unique_ptr<QTcpSocket> connectDisplay() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), service.serverPort());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    // Everything the display has received once at least `size` bytes are there.
    static QByteArray receive(QTcpSocket& socket, qsizetype size) {
        QByteArray received;
        waitUntil([&] {
            received += socket.readAll();
            return received.size() >= size;
        });
        return received;
    }

    CustomerDisplayStatus status{AppLanguage::English, true};
    CustomerDisplayService service{[this] { return status; }, 0};
};

TEST_F(CustomerDisplayServiceTest, greetsFirstThenWritesMessagesBackToBack) {
    status = {AppLanguage::Nederlands, false};
    auto display = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));

    service.sendBasketUpdate(payloadWithAmount(5), CustomerDisplayState::displayOrderInfo);
    service.sendBasketUpdate(payloadWithAmount(7.5), CustomerDisplayState::startPayment);

    const QByteArray expected =
        wire(CustomerDisplayMessage::status(AppLanguage::Nederlands, false)) +
        wire(CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(5))) +
        wire(CustomerDisplayMessage::basket(CustomerDisplayState::startPayment, payloadWithAmount(7.5)));
    const QByteArray received = receive(*display, expected.size());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(
        received.startsWith(R"({"state":"unknown","update_basket_payload":null,"app_language_code":"nl",)"
                            R"("app_language_country":"NL","autostart":false})"));
}

TEST_F(CustomerDisplayServiceTest, languageAndAutostartChangesGoToTheDisplay) {
    auto display = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));

    service.sendLanguageChange(AppLanguage::Francais);
    service.sendAutostartChange(false);

    const QByteArray expected = wire(CustomerDisplayMessage::status(AppLanguage::English, true)) +
                                wire(CustomerDisplayMessage::status(AppLanguage::Francais, true)) +
                                wire(CustomerDisplayMessage::status(AppLanguage::English, false));
    EXPECT_EQ(receive(*display, expected.size()), expected);
}

// A connection that comes while a display is served gets nothing; when the served display
// leaves, the newest waiting connection is served and greeted, however long it has waited.
TEST_F(CustomerDisplayServiceTest, theNewestWaitingConnectionIsServedWhenTheDisplayLeaves) {
    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    auto first = connectDisplay();
    ASSERT_EQ(receive(*first, greeting.size()), greeting);
    auto older = connectDisplay();
    spinFor(50ms);
    auto newest = connectDisplay(); // the display reconnecting well before its old link closes
    ASSERT_TRUE(waitUntil([&] { return service.waitingConnections() == 2; }));
    spinFor(100ms);
    EXPECT_TRUE(service.sendMessage(
        CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(1))));
    spinFor(50ms);
    EXPECT_EQ(newest->readAll(), QByteArray());

    QSignalSpy changed(&service, &CustomerDisplayService::changed);
    first->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2 && service.isConnected(); }));
    EXPECT_EQ(receive(*newest, greeting.size()), greeting);
    EXPECT_TRUE(service.sendMessage(
        CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(2))));
    const QByteArray basket =
        wire(CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(2)));
    EXPECT_EQ(receive(*newest, basket.size()), basket);
    spinFor(50ms);
    EXPECT_EQ(older->readAll(), QByteArray());
    EXPECT_EQ(older->state(), QAbstractSocket::ConnectedState);

    // Once no display is served, a message reaches nobody and says so.
    newest->disconnectFromHost();
    older->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !service.isConnected() && service.waitingConnections() == 0; }));
    EXPECT_FALSE(service.sendMessage(
        CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(3))));
}

// A connection that is never served is closed after a while; one beyond the few the port
// holds is closed at once.
TEST_F(CustomerDisplayServiceTest, unservedConnectionsAreClosedLateOrAtOnce) {
    service.setWaitingTimeout(300ms);
    auto display = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    std::vector<std::unique_ptr<QTcpSocket>> others;
    for (int i = 0; i < CustomerDisplayService::maxWaitingConnections + 2; ++i) {
        others.push_back(connectDisplay());
        ASSERT_TRUE(waitUntil([&] {
            return service.waitingConnections() ==
                   std::min(i + 1, CustomerDisplayService::maxWaitingConnections);
        }));
    }
    // The two beyond the cap are closed without waiting for the time-out.
    for (std::size_t i = CustomerDisplayService::maxWaitingConnections; i < others.size(); ++i) {
        EXPECT_TRUE(waitUntil([&] {
            others[i]->readAll();
            return others[i]->state() == QAbstractSocket::UnconnectedState;
        })) << "connection "
            << i;
    }
    EXPECT_EQ(service.waitingConnections(), CustomerDisplayService::maxWaitingConnections);
    // The waiting ones follow once they have waited too long; the display stays.
    for (std::size_t i = 0; i < static_cast<std::size_t>(CustomerDisplayService::maxWaitingConnections);
         ++i) {
        EXPECT_TRUE(waitUntil([&] {
            others[i]->readAll();
            return others[i]->state() == QAbstractSocket::UnconnectedState;
        })) << "connection "
            << i;
    }
    EXPECT_EQ(service.waitingConnections(), 0);
    EXPECT_TRUE(service.isConnected());
    EXPECT_EQ(display->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(waitUntil([&] { return service.findChildren<QTcpSocket*>().size() == 1; }));
}

TEST_F(CustomerDisplayServiceTest, ignoredConnectionsAreReleasedWhenTheirPeerCloses) {
    auto first = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    for (int i = 0; i < 5; ++i) {
        auto retrying = connectDisplay();
        spinFor(10ms);
        retrying->disconnectFromHost();
    }
    // Only the connected display's socket remains.
    EXPECT_TRUE(waitUntil([&] { return service.findChildren<QTcpSocket*>().size() == 1; }));
    EXPECT_TRUE(service.isConnected());
}

TEST_F(CustomerDisplayServiceTest, connectAndDisconnectEachNotifyOnce) {
    const struct {
        const char* how;
        void (*leave)(QTcpSocket&);
    } cases[] = {
        {"close", [](QTcpSocket& socket) { socket.disconnectFromHost(); }},
        {"reset", [](QTcpSocket& socket) { socket.abort(); }},
    };
    for (const auto& c : cases) {
        QSignalSpy changed(&service, &CustomerDisplayService::changed);
        auto display = connectDisplay();
        ASSERT_TRUE(waitUntil([&] { return service.isConnected(); })) << c.how;
        EXPECT_EQ(changed.count(), 1) << c.how;
        c.leave(*display);
        ASSERT_TRUE(waitUntil([&] { return !service.isConnected(); })) << c.how;
        spinFor(50ms);
        EXPECT_EQ(changed.count(), 2) << c.how;
    }
}

TEST_F(CustomerDisplayServiceTest, dataFromTheDisplayIsIgnoredAndNothingIsQueued) {
    // Sent before any display is there: lost, not replayed on connecting.
    service.sendBasketUpdate(payloadWithAmount(3), CustomerDisplayState::displayOrderInfo);

    auto display = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    display->write(R"({"state":"hello"})");
    spinFor(100ms);

    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    EXPECT_EQ(receive(*display, greeting.size()), greeting);
    spinFor(50ms);
    EXPECT_EQ(display->readAll(), QByteArray());
    EXPECT_TRUE(service.isConnected());
}

TEST(CustomerDisplayServiceBind, aTakenPortIsReportedAndMessagesAreDropped) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    CustomerDisplayService service([] { return CustomerDisplayStatus{}; }, taken.serverPort());

    EXPECT_FALSE(service.startServer());
    EXPECT_FALSE(service.isListening());
    EXPECT_EQ(service.serverPort(), 0);
    service.sendMessage(CustomerDisplayMessage::status(AppLanguage::Deutsch, true));
    EXPECT_FALSE(service.isConnected());
}

// The warnings and notes of the service, while a case runs.
class ServiceLog final {
public:
    ServiceLog() {
        current() = this;
        _previous = qInstallMessageHandler(&ServiceLog::handle);
    }
    ~ServiceLog() {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    [[nodiscard]] qsizetype linesStartingWith(const QString& start) const {
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& line) { return line.startsWith(start); });
    }

    QStringList lines;

private:
    static ServiceLog*& current() {
        static ServiceLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (current() && context.category &&
            QLatin1String(context.category) == QLatin1String("CustomerDisplayService"))
            current()->lines.append(text);
    }
    QtMessageHandler _previous = nullptr;
};

// A port another program holds is tried again until it is free, and then served without a
// restart; the outage is logged once, not once per try.
TEST(CustomerDisplayServiceBind, aTakenPortIsServedOnceItIsFreeAndLoggedOncePerOutage) {
    auto taken = std::make_unique<QTcpServer>();
    ASSERT_TRUE(taken->listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = taken->serverPort();
    ServiceLog log;
    CustomerDisplayService service([] { return CustomerDisplayStatus{AppLanguage::English, true}; }, port);
    service.setListenRetry(10ms);

    EXPECT_FALSE(service.startServer());
    EXPECT_TRUE(service.retryingListen());
    EXPECT_FALSE(service.listenError().isEmpty());
    spinFor(100ms); // several tries meet the taken port
    EXPECT_FALSE(service.isListening());
    EXPECT_FALSE(service.listeningAfterRetry());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("startServer(): Could not open socket server on port")), 1)
        << log.lines.join(QLatin1Char('\n')).toStdString();

    QSignalSpy changed(&service, &CustomerDisplayService::changed);
    taken.reset();
    ASSERT_TRUE(waitUntil([&] { return service.isListening(); }));
    EXPECT_EQ(service.serverPort(), port);
    EXPECT_TRUE(service.listenError().isEmpty());
    EXPECT_FALSE(service.retryingListen());
    EXPECT_TRUE(service.listeningAfterRetry());
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("_retryListen(): socket server open on port")), 1);

    // A display that connects now is served and greeted.
    QTcpSocket display;
    display.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += display.readAll();
        return received.size() >= greeting.size();
    }));
    EXPECT_EQ(received, greeting);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("startServer(): Could not open")), 1);
}

} // namespace

namespace {

UpdateBasketPayload bigPayload() {
    UpdateBasketPayload payload = payloadWithAmount(1);
    payload.order.currency = QString(100 * 1024, QLatin1Char('x')); // 100 KiB a message
    return payload;
}

// A display that stops reading is let go before more than about a megabyte waits for it, and is
// greeted anew when it reconnects.
TEST_F(CustomerDisplayServiceTest, aDisplayThatStopsReadingIsLetGo) {
    auto stuck = connectDisplay();
    stuck->setReadBufferSize(4096); // the display's own buffer stays small: it reads nothing
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    QSignalSpy changed(&service, &CustomerDisplayService::changed);
    for (int i = 0; i < 400 && service.isConnected(); ++i) {
        service.sendBasketUpdate(bigPayload(), CustomerDisplayState::displayOrderInfo);
        spinFor(1ms);
    }
    EXPECT_FALSE(service.isConnected()) << "40 MB pushed to a display that reads nothing";
    stuck->setReadBufferSize(0); // once it reads again, it finds its link closed
    EXPECT_TRUE(waitUntil([&] {
        stuck->readAll();
        return stuck->state() != QAbstractSocket::ConnectedState;
    }));

    auto again = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    EXPECT_EQ(receive(*again, greeting.size()), greeting);
}

// What an unserved connection sends is read and dropped as it comes, so it cannot fill the app.
TEST_F(CustomerDisplayServiceTest, aSecondConnectionThatFloodsIsReadAndDropped) {
    auto first = connectDisplay();
    ASSERT_TRUE(waitUntil([&] { return service.isConnected(); }));
    auto flood = connectDisplay();
    const QByteArray block(1024 * 1024, 'x');
    for (int i = 0; i < 32; ++i) {
        flood->write(block);
        ASSERT_TRUE(waitUntil([&] {
            flood->waitForBytesWritten(10);
            return flood->bytesToWrite() == 0;
        })) << "the app stopped reading after "
            << i << " MB";
    }
    EXPECT_EQ(flood->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(service.isConnected());
}

// A display that has been quiet for a while stays served when another connection comes.
TEST_F(CustomerDisplayServiceTest, aQuietDisplayKeepsTheLinkWhenAnotherConnects) {
    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    auto display = connectDisplay();
    ASSERT_EQ(receive(*display, greeting.size()), greeting);
    spinFor(100ms); // nothing waits to be written any more
    auto other = connectDisplay();
    spinFor(100ms);
    ASSERT_TRUE(service.isConnected());
    service.sendBasketUpdate(payloadWithAmount(3), CustomerDisplayState::displayOrderInfo);
    const QByteArray basket =
        wire(CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(3)));
    EXPECT_EQ(receive(*display, basket.size()), basket);
    spinFor(50ms);
    EXPECT_EQ(other->readAll(), QByteArray());
}

// A display that closes and at once connects again is served again, every time.
TEST_F(CustomerDisplayServiceTest, aDisplayThatReconnectsAtOnceIsServed) {
    const QByteArray greeting = wire(CustomerDisplayMessage::status(AppLanguage::English, true));
    auto display = connectDisplay();
    ASSERT_EQ(receive(*display, greeting.size()), greeting);
    for (int round = 0; round < 15; ++round) {
        display->disconnectFromHost();
        display = connectDisplay();
        EXPECT_EQ(receive(*display, greeting.size()), greeting) << "round " << round;
    }
}

} // namespace

#ifdef Q_OS_UNIX
namespace {

// The soft open-files limit of this process, lowered for one test and put back afterwards.
class LowOpenFilesLimit {
public:
    explicit LowOpenFilesLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit lowered = _saved;
        lowered.rlim_cur = soft;
        ok = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LowOpenFilesLimit() { setrlimit(RLIMIT_NOFILE, &_saved); }
    Q_DISABLE_COPY_MOVE(LowOpenFilesLimit)

    bool ok = false;

private:
    rlimit _saved{};
};

int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/dev/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// 1,100 connections held on the display port by some local program, with the open-files limit
// a few hundred above what the test itself needs for them: the served display keeps getting
// its messages, a new connection can still be accepted on another port (the POS's) and a
// thread can still be started.
TEST(CustomerDisplayDescriptors, heldConnectionsLeaveDescriptorsForTheRestOfTheApp) {
    constexpr int held = 1100;
    CustomerDisplayService service([] { return CustomerDisplayStatus{}; }, 0);
    service.setWaitingTimeout(std::chrono::hours(1)); // the connections are held all along
    ASSERT_TRUE(service.startServer());
    QTcpServer pos;
    ASSERT_TRUE(pos.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket display;
    display.connectToHost(QHostAddress(QHostAddress::LocalHost), service.serverPort());
    ASSERT_TRUE(waitUntil([&] { return service.isConnected() && display.bytesAvailable() > 0; }));
    display.readAll();

    const LowOpenFilesLimit limit(static_cast<rlim_t>(openDescriptors() + held + 200));
    ASSERT_TRUE(limit.ok);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    while (flood.size() < held) {
        const std::size_t batch = flood.size();
        for (int i = 0; i < 50; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), service.serverPort());
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(flood.begin() + static_cast<std::ptrdiff_t>(batch), flood.end(),
                                   [](const auto& socket) {
                                       return socket->state() != QAbstractSocket::ConnectingState &&
                                              socket->state() != QAbstractSocket::HostLookupState;
                                   });
            },
            30s))
            << "after " << batch << " connections";
    }
    EXPECT_TRUE(waitUntil([&] {
        return service.findChildren<QTcpSocket*>().size() <=
               static_cast<qsizetype>(1 + CustomerDisplayService::maxWaitingConnections);
    }));

    EXPECT_TRUE(service.isConnected());
    EXPECT_TRUE(service.sendMessage(
        CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(4))));
    const QByteArray basket =
        wire(CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payloadWithAmount(4)));
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += display.readAll();
        return received.size() >= basket.size();
    }));
    EXPECT_EQ(received, basket);

    QTcpSocket posClient;
    posClient.connectToHost(QHostAddress(QHostAddress::LocalHost), pos.serverPort());
    EXPECT_TRUE(waitUntil([&] { return pos.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> accepted(pos.nextPendingConnection());
    EXPECT_NE(accepted, nullptr);

    QThread thread;
    thread.start();
    EXPECT_TRUE(waitUntil([&] { return thread.isRunning(); }));
    thread.quit();
    thread.wait();
}

} // namespace
#endif
