/*
 * Drives the status polling of the service against a fake HTTP server and counts what is asked and
 * what is published. A subscription starts a chain of ticks; a tick asks the devices one after
 * another, first for availability and then for the status, and publishes one result per device.
 * The status found decides whether the next tick follows at the fast or the slow pace, and
 * dropping the last subscription ends the chain. Where a test claims that nothing further happens,
 * it lets the event loop run well past the short intervals and compares counts. The delays are
 * thus part of the tests and have to stay in proportion to each other.
 */
#include "cash_guard_fake_server.h"
#include "cash_guard_test_bed.h"

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

// Short pacing; the slow interval is long unless a test needs repeated slow ticks, so that "no
// further tick" can be observed.
CashGuardTimings shortTimings(std::chrono::milliseconds slow = 10min) {
    CashGuardTimings timings;
    timings.firstPollDelay = 10ms;
    timings.fastPollInterval = 20ms;
    timings.slowPollInterval = slow;
    timings.balanceDuePollDelay = 20ms;
    return timings;
}

// Collects what a status subscription publishes.
struct Listener {
    // Subscribes in the initialiser and connects in the body, when the list already exists. The
    // connected function holds this, so a listener must stay at its address; tests that need to
    // replace one keep it in a unique_ptr. Destroying the listener destroys the subscription,
    // which also ends the connection.
    explicit Listener(CashGuardService& service)
        : subscription(service.monitorAllDeviceStatus()) {
        QObject::connect(subscription.get(), &CashGuardStatusSubscription::statusData,
                         [this](const CashGuardDeviceStatusData& data) { received << data; });
    }
    // Counts from the construction of the listener, not from the call. To wait for something new,
    // take the size beforehand and ask for that size plus one.
    bool waitFor(qsizetype count) {
        return vn::test::waitUntil([&] { return received.size() >= count; });
    }

    std::unique_ptr<CashGuardStatusSubscription> subscription;
    QList<CashGuardDeviceStatusData> received;
};

class CashGuardMonitorTest : public ::testing::Test {
protected:
    // The configuration is changed only after the service has started, because the fake server's
    // port is known at run time. Whatever the service should find in its stores has to be put on
    // the bed before this call.
    CashGuardService& start(CashGuardTimings timings) {
        CashGuardService& service = bed.start(timings);
        bed.pointAt(server.port());
        return service;
    }

    // The server answers every status question with this external status.
    void answerStatus(int externalStatus, std::chrono::milliseconds delay = 0ms) {
        server.handler = [externalStatus, delay](const FakeRequest& request) -> std::optional<FakeAnswer> {
            if (request.endpoint() == "isAvailableCG")
                return FakeAnswer{200, "true", delay};
            if (request.endpoint() == "askStatusCG")
                return FakeAnswer{200, R"({"externalStatus":)" + QByteArray::number(externalStatus) + "}",
                                  delay};
            return FakeAnswer{200, "0", delay};
        };
    }

    CashGuardTestBed bed;
    FakeCashGuardServer server;
};

} // namespace

TEST_F(CashGuardMonitorTest, withoutListenersNothingIsPolled) {
    CashGuardService& service = start(shortTimings(20ms));
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    // Without a subscription, provoking an update must not start a chain either. The wait covers
    // several of the 20ms intervals, so a chain started by mistake would show up in the requests.
    service.provokeDeviceStatusUpdate();
    vn::test::spinFor(150ms);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(service.isPolling());
}

TEST_F(CashGuardMonitorTest, pollsEveryDeviceInTurnWhileSomeoneListens) {
    CashGuardService& service = start(shortTimings(30ms));
    answerStatus(1);
    const CashGuardDevice a = bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    const CashGuardDevice b = bed.addDevice(QStringLiteral("B"), QStringLiteral("CG2"));

    // Kept on the heap so that it can be dropped in the middle of the test while the second
    // listener stays.
    auto first = std::make_unique<Listener>(service);
    Listener second(service);
    // Six results are three rounds of two devices. Both listeners end up with the same number, and
    // no two requests overlap, so a second subscription joins the running chain instead of
    // starting its own.
    ASSERT_TRUE(second.waitFor(6));
    EXPECT_EQ(server.maxInFlight, 1);
    QSet<QString> polled;
    for (const CashGuardDeviceStatusData& data : second.received) {
        polled << data.device.id;
        EXPECT_EQ(data.status(), CashGuardDeviceStatus::deviceReady);
    }
    EXPECT_EQ(polled, QSet<QString>({a.id, b.id}));
    EXPECT_EQ(first->received.size(), second.received.size());
    // Each device: availability, then status.
    EXPECT_EQ(server.endpoints().mid(0, 4),
              QList<QByteArray>({"isAvailableCG", "askStatusCG", "isAvailableCG", "askStatusCG"}));

    first.reset();
    EXPECT_TRUE(service.isPolling());
    // One of two listeners is gone, and a further full round of two devices still arrives.
    const qsizetype before = second.received.size();
    ASSERT_TRUE(second.waitFor(before + 2));
}

TEST_F(CashGuardMonitorTest, pollingStopsWithTheLastListener) {
    CashGuardService& service = start(shortTimings(20ms));
    answerStatus(1);
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    {
        Listener listener(service);
        ASSERT_TRUE(listener.waitFor(2));
    }
    EXPECT_FALSE(service.isPolling());
    vn::test::spinFor(100ms); // a request in flight may still end
    const qsizetype requests = server.requests.size();
    // Nobody listens any more, so the provoked update must be without effect; 200ms would be
    // enough for several ticks at the 20ms pace.
    service.provokeDeviceStatusUpdate();
    vn::test::spinFor(200ms);
    EXPECT_EQ(server.requests.size(), requests);
}

TEST_F(CashGuardMonitorTest, aPaymentInProgressSpeedsUpTheNextTickOnly) {
    CashGuardService& service = start(shortTimings());
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    // Codes 2, 3 and 4 are paymentOngoing, paymentSuccess and paymentFail: a payment that has just
    // ended keeps the fast pace as well. The listener lives for one pass of the loop, so each code
    // begins with a new subscription.
    for (const int paymentState : {2, 3, 4}) {
        answerStatus(paymentState);
        Listener listener(service);
        // Only the fast pace can bring further ticks: the slow one is ten minutes.
        ASSERT_TRUE(listener.waitFor(3)) << paymentState;
        // A result with the old payment code may still arrive after the switch, so the wait looks
        // at the last status and not at a count.
        answerStatus(1);
        ASSERT_TRUE(vn::test::waitUntil(
            [&] { return listener.received.last().status() == CashGuardDeviceStatus::deviceReady; }));
        // The 200ms are ten fast intervals. An unchanged count shows that a single ready answer is
        // enough to return to the slow pace.
        const qsizetype afterReady = listener.received.size();
        vn::test::spinFor(200ms);
        EXPECT_EQ(listener.received.size(), afterReady) << paymentState;
    }
}

TEST_F(CashGuardMonitorTest, anUnreachableServerKeepsPublishingOffline) {
    CashGuardService& service = bed.start(shortTimings(30ms));
    // Listening on port 0 lets the system pick a free port. Closing the socket again leaves a port
    // number where nothing answers, which gives a refused connection instead of a long timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    bed.pointAt(closed.serverPort());
    closed.close();
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    bed.addDevice(QStringLiteral("B"), QStringLiteral("CG2"));

    Listener listener(service);
    // Six results are three rounds for two devices, so a failed connection ends neither the round
    // nor the chain.
    ASSERT_TRUE(listener.waitFor(6));
    for (const CashGuardDeviceStatusData& data : listener.received) {
        EXPECT_EQ(data.status(), CashGuardDeviceStatus::serverOffline);
        EXPECT_FALSE(data.response);
    }
}

TEST_F(CashGuardMonitorTest, unreadableStatusAnswersAndAFailingSecureStoreDoNotStopPolling) {
    // Both stores are prepared before the service starts. With the secure store failing, the
    // password has to come from the installation default in the settings.
    bed.secrets.failing = true;
    bed.store.values.insert(QStringLiteral("cashguard_default_password"), QStringLiteral("4711"));
    CashGuardService& service = start(shortTimings(30ms));
    // The availability answer is good and the status answer is no JSON. The server therefore
    // counts as reachable, and the result is deviceFail instead of serverOffline, just as for a
    // missing response.
    server.handler = [](const FakeRequest& request) {
        return request.endpoint() == "isAvailableCG" ? FakeAnswer{200, "true"}
                                                     : FakeAnswer{200, "\xff garbage"};
    };
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));

    Listener listener(service);
    ASSERT_TRUE(listener.waitFor(3));
    for (const CashGuardDeviceStatusData& data : listener.received) {
        EXPECT_EQ(data.status(), CashGuardDeviceStatus::deviceFail);
        EXPECT_TRUE(data.deviceIsOffline());
    }
    // Basic authentication is the Base64 form of "user:password". The very first request already
    // carries the default password, so polling waits for the password to be settled before it
    // asks.
    EXPECT_EQ(server.requests.first().headers.value("authorization"),
              "Basic " + QByteArray("user:4711").toBase64());
}

TEST_F(CashGuardMonitorTest, provokedUpdatesNeverStartASecondChain) {
    CashGuardService& service = start(shortTimings());
    // The delay stretches the first tick to about 300ms, which leaves time to provoke updates
    // while it is surely still running.
    answerStatus(1, 150ms);
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    Listener listener(service);

    // Provoked while the first tick runs: one more tick once it has ended.
    ASSERT_TRUE(vn::test::waitUntil([&] { return server.requests.size() == 1; }));
    for (int i = 0; i < 5; ++i)
        service.provokeDeviceStatusUpdate();
    ASSERT_TRUE(listener.waitFor(2));
    vn::test::spinFor(200ms);
    // Five provoked updates led to one extra result, so requests made during a tick are merged,
    // not queued.
    EXPECT_EQ(listener.received.size(), 2);

    // Provoked while waiting: the wait is replaced, once.
    for (int i = 0; i < 5; ++i)
        service.provokeDeviceStatusUpdate(std::chrono::milliseconds(i * 5));
    // The delays were 0, 5, 10, 15 and 20ms. If each had kept its own timer, five more results
    // could have come instead of one.
    ASSERT_TRUE(listener.waitFor(3));
    vn::test::spinFor(200ms);
    EXPECT_EQ(listener.received.size(), 3);
    // Three ticks with one device, each with an availability and a status request, make six.
    EXPECT_EQ(server.requests.size(), 6);
    EXPECT_EQ(server.maxInFlight, 1);
}

TEST_F(CashGuardMonitorTest, aListenerThatLeavesAndComesBackDuringATickKeepsOneChain) {
    CashGuardService& service = start(shortTimings());
    answerStatus(1, 150ms);
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    auto listener = std::make_unique<Listener>(service);
    ASSERT_TRUE(vn::test::waitUntil([&] { return server.requests.size() == 1; }));
    listener = std::make_unique<Listener>(service); // the new one subscribes before the old one leaves
    // For a moment no listener is left while the first tick is still waiting for its answer. The
    // next subscription must carry on with that tick and not begin a chain beside it.
    listener.reset();
    listener = std::make_unique<Listener>(service);

    ASSERT_TRUE(listener->waitFor(2));
    vn::test::spinFor(200ms);
    // Three subscriptions were made in this test, yet the last listener sees exactly two results.
    // With one device, each of them stands for one tick.
    EXPECT_EQ(listener->received.size(), 2);
    EXPECT_EQ(server.maxInFlight, 1);
}

TEST_F(CashGuardMonitorTest, loginLogoutAndBalanceDueProvokeAPoll) {
    CashGuardService& service = start(shortTimings());
    answerStatus(1);
    const CashGuardDevice device = bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    Listener listener(service);
    ASSERT_TRUE(listener.waitFor(1));

    using Call = std::function<void(CashGuardService::Done<bool>)>;
    // The three requests take different arguments, so each is wrapped into a function that only
    // needs the callback. The slow interval is ten minutes here and the status is ready, so a new
    // result can only come from the request just made.
    const QList<Call> calls{
        [&](auto done) { service.requestLoginCG(device, QStringLiteral("pw"), nullptr, done); },
        [&](auto done) { service.requestLogoutCG(device, QStringLiteral("pw"), nullptr, done); },
        [&](auto done) {
            service.requestBalanceDueCG(device, QStringLiteral("pw"), QStringLiteral("T"), 100, nullptr,
                                        done);
        },
    };
    for (const Call& call : calls) {
        const qsizetype before = listener.received.size();
        bool answered = false;
        // The value handed over is ignored, because the test is about the poll that follows and
        // not about whether the request was accepted. The flag is local to the loop body, so the
        // wait has to come before it goes out of scope.
        call([&](bool) { answered = true; });
        ASSERT_TRUE(vn::test::waitUntil([&] { return answered; }));
        EXPECT_TRUE(listener.waitFor(before + 1));
    }
}

TEST_F(CashGuardMonitorTest, changesOfConfigurationPasswordAndDevicesProvokeAPoll) {
    CashGuardService& service = start(shortTimings());
    answerStatus(1);
    CashGuardDevice device = bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    Listener listener(service);
    ASSERT_TRUE(listener.waitFor(1));

    // Each change has to be a real one. A configuration equal to the current one would not be
    // stored, which is why the user name is altered; the device keeps its id and is thereby
    // replaced, not added.
    const QList<std::function<void()>> changes{
        [&] { service.persistPassword(QStringLiteral("new")); },
        [&] {
            CashGuardConfig config = service.config();
            config.username = QStringLiteral("other");
            service.persistConfig(config);
        },
        [&] {
            device.name = QStringLiteral("B");
            service.saveDevice(device);
        },
    };
    for (const auto& change : changes) {
        const qsizetype before = listener.received.size();
        change();
        EXPECT_TRUE(listener.waitFor(before + 1));
    }
}

TEST_F(CashGuardMonitorTest, theServiceSummaryFoldsTheLatestStatusOfEachDevice) {
    CashGuardService& service = start(shortTimings());
    server.handler = [](const FakeRequest& request) {
        if (request.endpoint() == "isAvailableCG")
            return FakeAnswer{200, "true"};
        // CG1 is ready, CG2 has a failed payment.
        return FakeAnswer{200, request.body.contains("CG1") ? R"({"externalStatus":1})"
                                                            : R"({"externalStatus":4})"};
    };
    bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    bed.addDevice(QStringLiteral("B"), QStringLiteral("CG2"));

    std::unique_ptr<CashGuardServiceStatusSubscription> summary = service.monitorServiceStatus();
    EXPECT_TRUE(service.isPolling());
    QList<CashGuardServiceStatus> received;
    // Connecting after subscribing loses nothing, since the first tick waits for the event loop,
    // which has not run in between.
    QObject::connect(summary.get(), &CashGuardServiceStatusSubscription::serviceStatus,
                     [&](const CashGuardServiceStatus& status) { received << status; });
    // A summary is published after each device result, so the first one knows one device and the
    // second both. In the second, the failed payment of CG2 outranks the ready CG1.
    ASSERT_TRUE(vn::test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].deviceStatuses.size(), 1);
    EXPECT_EQ(received[1].numDevices, 2);
    EXPECT_EQ(received[1].deviceStatuses.size(), 2);
    EXPECT_EQ(received[1].highestStatus(), CashGuardDeviceStatus::paymentFail);

    // The device count is the one at subscription time.
    bed.addDevice(QStringLiteral("C"), QStringLiteral("CG3"));
    ASSERT_TRUE(vn::test::waitUntil([&] { return received.size() >= 3; }));
    // Three devices are stored by now, but the subscription still counts two. A new subscription
    // is needed to take the added device into account.
    EXPECT_EQ(received.last().numDevices, 2);

    // A summary subscription keeps the polling alive just like a plain status subscription, and
    // dropping it as the last one stops it.
    summary.reset();
    EXPECT_FALSE(service.isPolling());
}

// The polling and a payment's own questions share one stream of answers per recycler: every
// answer is published once, whoever asked, and a question while one for the same recycler is
// under way takes that answer instead of asking again.
TEST_F(CashGuardMonitorTest, statusQuestionsShareOneAnswerPerRecyclerAndEveryAnswerIsPublished) {
    CashGuardService& service = start(shortTimings());
    answerStatus(2, 50ms);
    const CashGuardDevice a = bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    const CashGuardDevice b = bed.addDevice(QStringLiteral("B"), QStringLiteral("CG2"));
    // This listens to the service's own signal and makes no subscription, so no polling runs and
    // the status requests counted below stem from the questions asked here.
    QList<CashGuardDeviceStatusData> published;
    QObject::connect(&service, &CashGuardService::deviceStatusPublished,
                     [&](const CashGuardDeviceStatusData& data) { published << data; });

    QList<CashGuardDeviceStatusData> answers;
    QObject context;
    const auto ask = [&](const CashGuardDevice& device) {
        service.requestDeviceStatus(device, QStringLiteral("pw"), &context,
                                    [&](const CashGuardDeviceStatusData& data) { answers << data; });
    };
    ask(a);
    ask(a);
    ask(b); // another recycler is asked on its own
    ASSERT_TRUE(vn::test::waitUntil([&] { return answers.size() == 3; }));
    // Three questions led to two requests and two published results: the second question about CG1
    // took the answer of the first. The 50ms delay, and asking without a pause, keep the first one
    // open.
    EXPECT_EQ(server.endpoints().count("askStatusCG"), 2);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].device, a);
    EXPECT_EQ(answers[2].device, b);

    // Once answered, the next question asks again.
    ask(a);
    ASSERT_TRUE(vn::test::waitUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(server.endpoints().count("askStatusCG"), 3);
    EXPECT_EQ(published.size(), 3);
}
