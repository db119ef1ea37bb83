/*
 * Runs CashGuardService over real loopback connections against a fake HTTP server that records
 * each request and answers through a handler the test can replace. The fixture starts the service,
 * points it at a port and turns callback results into return values, so tests read in sequence.
 * Covered are the bytes sent, how status codes and bodies are understood, the connect limit, and
 * what happens to answers when the asker or the service goes away. A service must be started
 * before any request helper is used.
 */
#include "cash_guard_fake_server.h"
#include "cash_guard_test_bed.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

// A listening socket on 127.0.0.1 that never accepts and whose backlog is full, so that a
// further connection attempt is neither accepted nor refused.
class UnansweringListener {
public:
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname() then
    // reads back into the same structure. The fillers connect to that address, so this has to come
    // before the loop.
    UnansweringListener() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(_listener, 0);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Even a backlog of 0 can leave room for a connection or so, hence several fillers. They
        // are non-blocking because a blocking connect() would itself hang once the queue is full.
        // The result is ignored: a connection still in progress is the expected state.
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Kept open until the destructor, so that the fillers go on occupying the queue for
            // the listener's whole life.
            _fillers.push_back(filler);
        }
    }
    ~UnansweringListener() {
        for (const int filler : _fillers)
            ::close(filler);
        ::close(_listener);
    }
    // The object owns its descriptors; a copy would close them a second time.
    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;

    // In host byte order, ready to be passed to the service's configuration.
    quint16 port = 0;

private:
    int _listener = -1;
    std::vector<int> _fillers;
};

// Each test gets a fresh fixture, so the list of recorded requests starts empty and can be indexed
// from 0.
class CashGuardClientTest : public ::testing::Test {
protected:
    // For tests that talk to the fake server. Those that need another port call bed.start() and
    // bed.pointAt() themselves, in this same order.
    CashGuardService& start(CashGuardTimings timings = {}) {
        CashGuardService& service = bed.start(timings);
        bed.pointAt(server.port());
        return service;
    }

    // Starts the request and hands back what its callback received. The result is optional, and
    // comparing it with a plain value also fails when it is empty, so callers need no separate
    // check for that.
    std::optional<CashGuardAvailability> availability(const QString& password = QStringLiteral("pw")) {
        return resultOf<CashGuardAvailability>([&](QObject* context, auto done) {
            bed.service->requestDeviceAvailability(device, password, context, done);
        });
    }
    std::optional<CashGuardDeviceStatusData> status() {
        return resultOf<const CashGuardDeviceStatusData&>([&](QObject* context, auto done) {
            bed.service->requestDeviceStatus(device, QStringLiteral("pw"), context, done);
        });
    }
    std::optional<bool> login() { return yesNo(&CashGuardService::requestLoginCG); }
    std::optional<bool> logout() { return yesNo(&CashGuardService::requestLogoutCG); }
    std::optional<bool> balanceDue(const QString& tID, std::int64_t amount) {
        return resultOf<bool>([&](QObject* context, auto done) {
            bed.service->requestBalanceDueCG(device, QStringLiteral("pw"), tID, amount, context, done);
        });
    }
    // Login and logout share one signature, so the method to call is passed as a member pointer.
    // Balance due takes two more arguments and has its own helper.
    std::optional<bool> yesNo(void (CashGuardService::*call)(const CashGuardDevice&, const QString&, QObject*,
                                                             CashGuardService::Done<bool>)) {
        return resultOf<bool>([&](QObject* context, auto done) {
            (bed.service.get()->*call)(device, QStringLiteral("pw"), context, done);
        });
    }

    CashGuardTestBed bed;
    FakeCashGuardServer server;
    // Of these three values only cId goes into the expected request bodies, as "cID".
    CashGuardDevice device{vn_json::Json{{"id", "d1"}, {"name", "Counter"}, {"cId", "CG1"}}};
};

} // namespace

// Bodies are compared as raw bytes, so the order of the fields (cID, tID, amount) is part of the
// check, and so is the lack of spaces. The negative amount must keep its sign on the way.
TEST_F(CashGuardClientTest, sendsPostWithBasicAuthenticationAndTheBodyInOrder) {
    start();
    ASSERT_EQ(login(), true);
    ASSERT_EQ(balanceDue(QStringLiteral("T"), 2173), true);
    ASSERT_EQ(balanceDue(QStringLiteral("T"), -2173), true);
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(server.requests.size(), 3);

    const FakeRequest& first = server.requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/CashGuardWebAPI/loginCG");
    EXPECT_EQ(first.headers.value("authorization"), "Basic dXNlcjpwdw=="); // user:pw
    EXPECT_EQ(first.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(first.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(first.body, R"({"cID":"CG1"})");
    EXPECT_EQ(server.requests[1].target, "/CashGuardWebAPI/balanceDueCG");
    EXPECT_EQ(server.requests[1].body, R"({"cID":"CG1","tID":"T","amount":2173})");
    EXPECT_EQ(server.requests[2].body, R"({"cID":"CG1","tID":"T","amount":-2173})");
}

// The configuration is changed twice on a running service; the next request must already use it,
// without a restart.
TEST_F(CashGuardClientTest, eachRequestUsesTheCurrentConfigurationAndPassword) {
    start();
    CashGuardConfig config = bed.service->config();
    // In a URL "#" starts the fragment, which is not sent to the server. The endpoint name follows
    // the configured path and so falls into the fragment too, leaving just "/api/v1" as the
    // target. The later path "/api" has no "#" and gives "/api/isAvailableCG".
    config.path = QStringLiteral("/api/v1#dropped");
    config.username = QStringLiteral("kassierer");
    bed.service->persistConfig(config);
    ASSERT_TRUE(availability(QStringLiteral("pässwort")));
    ASSERT_EQ(logout(), true);
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].target, "/api/v1");
    // User and password are turned into UTF-8 before Base64, so "ä" goes in as the two bytes c3
    // a4.
    EXPECT_EQ(server.requests[0].headers.value("authorization"),
              "Basic " + QByteArray("kassierer:p\xc3\xa4sswort").toBase64());

    config.path = QStringLiteral("/api");
    bed.service->persistConfig(config);
    ASSERT_TRUE(availability());
    EXPECT_EQ(server.requests[2].target, "/api/isAvailableCG");
}

// The same answer means different things to different calls: "true" is a yes for availability
// only, "0" a yes for login, logout and balance due only. No trimming and no case folding takes
// place, so "0\n" and "True" count as neither.
TEST_F(CashGuardClientTest, acceptsOnlyStatus200WithTheExactBody) {
    start();
    struct Case {
        int status;
        QByteArray body;
        CashGuardAvailability availability;
        bool accepted; // login, logout and balance due
    };
    using A = CashGuardAvailability;
    // With status 200, a body other than "true" means unavailable; with another status the body is
    // not considered and availability is unknown.
    const Case cases[] = {
        {200, "true", A::available, false},   {200, "0", A::unavailable, true},
        {200, "0\n", A::unavailable, false},  {200, " 0", A::unavailable, false},
        {200, "True", A::unavailable, false}, {200, "true\n", A::unavailable, false},
        {200, "", A::unavailable, false},     {500, "0", A::unknown, false},
        {500, "true", A::unknown, false},     {401, "true", A::unknown, false},
        {404, "0", A::unknown, false},        {302, "0", A::unknown, false},
        {200, "\xff", A::unavailable, false},
    };
    for (const Case& c : cases) {
        // Replaced in each round, so the four calls below get this case's answer.
        server.handler = [&](const FakeRequest&) { return FakeAnswer{c.status, c.body, {}}; };
        const std::string label = std::to_string(c.status) + " '" + c.body.toStdString() + "'";
        EXPECT_EQ(availability(), c.availability) << label;
        EXPECT_EQ(login(), c.accepted) << label;
        EXPECT_EQ(logout(), c.accepted) << label;
        EXPECT_EQ(balanceDue(QStringLiteral("T"), 100), c.accepted) << label;
    }
}

// A status request is two requests in a row: availability first, then the status itself unless the
// first answer was unknown. Both outcomes end up in one CashGuardDeviceStatusData.
TEST_F(CashGuardClientTest, statusAsksAvailabilityThenStatus) {
    start();
    struct Case {
        FakeAnswer available;
        std::optional<FakeAnswer> status; // nothing: must not be asked
        CashGuardAvailability availability;
        CashGuardDeviceStatus deviceStatus;
        bool hasResponse;
    };
    using A = CashGuardAvailability;
    using S = CashGuardDeviceStatus;
    const QByteArray ongoing = R"({"webStatus":0,"externalStatus":2,"insertedAmount":500,"tID":"T1"})";
    // The device status combines both steps. An unknown availability gives serverOffline without a
    // second request, while an available device whose status cannot be read gives deviceFail. With
    // a readable answer, externalStatus decides: 2 is shown as paymentOngoing, 5 as
    // deviceLoggedOut.
    const Case cases[] = {
        {{200, "true"}, FakeAnswer{200, ongoing}, A::available, S::paymentOngoing, true},
        // Not available is still asked for its status.
        {{200, "false"},
         FakeAnswer{200, R"({"externalStatus":5})"},
         A::unavailable,
         S::deviceLoggedOut,
         true},
        {{500, "true"}, std::nullopt, A::unknown, S::serverOffline, false},
        {{200, "true"}, FakeAnswer{500, ongoing}, A::available, S::deviceFail, false},
        // Answers that are no UTF-8 JSON object count as no response: the device shows offline.
        {{200, "true"}, FakeAnswer{200, "[1,2]"}, A::available, S::deviceFail, false},
        {{200, "true"}, FakeAnswer{200, "garbage"}, A::available, S::deviceFail, false},
        {{200, "true"}, FakeAnswer{200, "{\"tID\":\"\xff\"}"}, A::available, S::deviceFail, false},
    };
    for (const Case& c : cases) {
        // Cleared so that the list of endpoints checked below belongs to this case alone.
        server.requests.clear();
        server.handler = [&](const FakeRequest& request) -> std::optional<FakeAnswer> {
            if (request.endpoint() == "isAvailableCG")
                return c.available;
            // If the service asks although it must not, it still gets an answer; the extra entry
            // in the list of endpoints is what then fails the case.
            return c.status.value_or(FakeAnswer{599, "must not be asked"});
        };
        const std::optional<CashGuardDeviceStatusData> data = status();
        ASSERT_TRUE(data);
        const std::string label =
            c.available.body.toStdString() + " / " + (c.status ? c.status->body.toStdString() : "-");
        EXPECT_EQ(data->availability, c.availability) << label;
        EXPECT_EQ(data->status(), c.deviceStatus) << label;
        EXPECT_EQ(data->response.has_value(), c.hasResponse) << label;
        EXPECT_EQ(data->device, device);
        // Compared as a list, so the order of the two requests is checked along with their number.
        QList<QByteArray> expected{"isAvailableCG"};
        if (c.status)
            expected << "askStatusCG";
        EXPECT_EQ(server.endpoints(), expected) << label;
    }
    // The cases above only check that a response is there; this round checks that its fields are
    // filled from the JSON.
    server.handler = [&](const FakeRequest& request) {
        return request.endpoint() == "isAvailableCG" ? FakeAnswer{200, "true"} : FakeAnswer{200, ongoing};
    };
    const auto data = status();
    ASSERT_TRUE(data && data->response);
    EXPECT_EQ(data->response->insertedAmount, 500);
    EXPECT_EQ(data->response->tId, "T1");
}

// Starts the service through the bed and not through start(), which would point it at the running
// fake server.
TEST_F(CashGuardClientTest, aClosedPortIsOfflineAtOnce) {
    // With a connect limit far beyond the wait, only a refused connection can answer in time.
    CashGuardTimings timings;
    timings.connectTimeout = 10min;
    bed.start(timings);
    // Listening once and closing again yields a port number that was free a moment ago, so a
    // connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    bed.pointAt(port);

    EXPECT_EQ(availability(), CashGuardAvailability::serverOffline);
    const auto data = status();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->status(), CashGuardDeviceStatus::serverOffline);
    EXPECT_FALSE(data->response);
    EXPECT_EQ(login(), false);
    EXPECT_EQ(balanceDue(QStringLiteral("T"), 100), false);
}

// The connection is neither accepted nor refused, so only the limit of 300 ms can end the wait.
// The result is the same as for a closed port: offline for availability, false for logout.
TEST_F(CashGuardClientTest, aServerThatDoesNotAcceptIsOfflineAfterTheConnectLimit) {
    CashGuardTimings timings;
    timings.connectTimeout = 300ms;
    bed.start(timings);
    UnansweringListener listener;
    bed.pointAt(listener.port);
    EXPECT_EQ(availability(), CashGuardAvailability::serverOffline);
    EXPECT_EQ(logout(), false);
}

// The limit covers connecting only. The answers take 600 ms against a limit of 100 ms, so a limit
// that went on running after the connection was made would turn both into failures.
TEST_F(CashGuardClientTest, aSlowAnswerAfterConnectingIsWaitedFor) {
    CashGuardTimings timings;
    timings.connectTimeout = 100ms;
    start(timings);
    server.handler = [](const FakeRequest&) { return FakeAnswer{200, "true", 600ms}; };
    EXPECT_EQ(availability(), CashGuardAvailability::available);
    server.handler = [](const FakeRequest&) { return FakeAnswer{200, "0", 600ms}; };
    EXPECT_EQ(login(), true);
}

TEST_F(CashGuardClientTest, parallelSlowRequestsToOneServerAllAnswer) {
    // Requests beside each other, on new and on reused connections, each end their connect
    // limit once sent. (Beyond the client's six connections per server a request would wait
    // for a free connection within its limit.)
    CashGuardTimings timings;
    timings.connectTimeout = 200ms;
    start(timings);
    server.handler = [](const FakeRequest&) { return FakeAnswer{200, "true", 400ms}; };
    // The second round can pick up connections left open by the first, where no new connect takes
    // place and the limit has to end all the same.
    for (int round = 0; round < 2; ++round) {
        QList<CashGuardAvailability> answers;
        // Declared after `answers` and so destroyed before it: should the wait below fail, a late
        // callback can no longer write into a list that is gone.
        QObject context;
        for (int i = 0; i < 5; ++i)
            bed.service->requestDeviceAvailability(device, QStringLiteral("pw"), &context,
                                                   [&](CashGuardAvailability a) { answers << a; });
        // The five requests are started without waiting in between, so they are under way
        // together.
        ASSERT_TRUE(vn::test::waitUntil([&] { return answers.size() == 5; }));
        EXPECT_EQ(answers, QList<CashGuardAvailability>(5, CashGuardAvailability::available))
            << "round " << round;
    }
}

// The context object is the callback's lifeline: once it is destroyed the answer must not be
// delivered, as the callback may refer to things that died with it.
TEST_F(CashGuardClientTest, aDestroyedContextDropsTheAnswer) {
    start();
    bool called = false;
    {
        // Ends with the block, before the test waits for anything, so the answer cannot have come
        // in yet.
        QObject context;
        bed.service->requestLoginCG(device, QStringLiteral("pw"), &context, [&](bool) { called = true; });
    }
    // Shows that the request did go out; without this, a callback that stays silent would prove
    // nothing. The wait after it gives the answer time to arrive.
    ASSERT_TRUE(vn::test::waitUntil([&] { return server.requests.size() == 1; }));
    vn::test::spinFor(100ms);
    EXPECT_FALSE(called);
}

// The future forms that a payment's flow awaits: the same answers as the callbacks, and a
// cancelled future, never one that stays open, when the service goes away first.
TEST_F(CashGuardClientTest, futuresAnswerAsTheCallbacksAndAreCancelledWithTheService) {
    start();
    bed.secrets.items.insert(QStringLiteral("cashguard_password"), QStringLiteral("s3cret"));
    const QByteArray ongoing = R"({"webStatus":0,"externalStatus":2,"insertedAmount":500,"tID":"T1"})";
    // One handler serves the calls below: availability needs "true" for a yes, whereas balance due
    // needs "0".
    server.handler = [&](const FakeRequest& request) {
        if (request.endpoint() == "askStatusCG")
            return FakeAnswer{200, ongoing};
        return FakeAnswer{200, request.endpoint() == "isAvailableCG" ? "true" : "0"};
    };
    // Takes a future of any result type. Cancellation is checked before result() is read, because
    // a cancelled future may hold no value.
    const auto answerOf = [](auto future) {
        vn::test::waitUntil([&] { return future.isFinished(); });
        EXPECT_FALSE(future.isCanceled());
        return future.result();
    };
    EXPECT_EQ(answerOf(bed.service->password()), QStringLiteral("s3cret"));
    EXPECT_EQ(answerOf(bed.service->deviceAvailability(device, QStringLiteral("pw"))),
              CashGuardAvailability::available);
    EXPECT_EQ(answerOf(bed.service->balanceDue(device, QStringLiteral("pw"), QStringLiteral("T1"), 500)),
              true);
    EXPECT_EQ(server.requests.last().body, R"({"cID":"CG1","tID":"T1","amount":500})");
    const CashGuardDeviceStatusData data = answerOf(bed.service->deviceStatus(device, QStringLiteral("pw")));
    EXPECT_EQ(data.status(), CashGuardDeviceStatus::paymentOngoing);
    EXPECT_EQ(data.device, device);

    // The delay keeps the answer away long enough for the service to be destroyed while the
    // request is open.
    server.handler = [](const FakeRequest&) { return FakeAnswer{200, "true", 400ms}; };
    const qsizetype asked = server.requests.size();
    QFuture<CashGuardAvailability> unanswered = bed.service->deviceAvailability(device, QStringLiteral("pw"));
    // Waits until the request has reached the server, so that the service is taken away during a
    // request and not before it. The count is relative, as earlier calls are still in the list.
    ASSERT_TRUE(vn::test::waitUntil([&] { return server.requests.size() == asked + 1; }));
    bed.service.reset();
    // Whoever awaits the future must be woken: it has to finish as cancelled and carry no result,
    // not even a default one that could be taken for an answer.
    ASSERT_TRUE(vn::test::waitUntil([&] { return unanswered.isFinished(); }));
    EXPECT_TRUE(unanswered.isCanceled());
    EXPECT_EQ(unanswered.resultCount(), 0);
}
