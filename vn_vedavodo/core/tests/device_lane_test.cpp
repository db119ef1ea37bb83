#include "core/services/devices/device_lane.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace vn_vedavodo;
using vn_json::Json;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A device that writes down what it was asked to do and finishes only when the test says so.
class FakeDevice final : public PaymentDevice {
public:
    [[nodiscard]] DeviceKind kind() const override { return DeviceKind::zvtCard; }
    void run(const Transaction& transaction) override {
        log << QStringLiteral("run ") + transaction.transactionId;
    }
    void recover(const Transaction& transaction) override {
        log << QStringLiteral("recover ") + transaction.transactionId;
    }
    [[nodiscard]] bool held() const override { return holding; }

    // The device's end of `transactionId`, as its finished() says it.
    void finish(const QString& transactionId) {
        Transaction done = pending(transactionId);
        done.finalStatusResponse = TransactionStatusResponse::success(
            TransactionStatusRequest(Json::object(), QStringLiteral("T1")), 1);
        emit finished(done);
    }
    void release() {
        holding = false;
        emit readyAgain();
    }

    static Transaction pending(const QString& transactionId) {
        return Transaction(Json{{"transactionId", transactionId.toStdString()}});
    }

    QStringList log;
    bool holding = false;
};

DeviceLane::Request request(const char* id, const char* deviceId = "T1") {
    return DeviceLane::Request{
        TransactionStartRequest(
            Json{{"id", id}, {"terminalId", deviceId}, {"price", 100}, {"type", "payment"}}),
        false};
}

// A lane on a fake device. Its requests open as the transaction "t-<id>"; those whose id is in
// `unopenable` open as nothing (their device was deleted meanwhile).
struct Lane {
    explicit Lane(std::size_t maxWaiting = 20) {
        auto owned = std::make_unique<FakeDevice>();
        device = owned.get();
        lane = std::make_unique<DeviceLane>(
            std::move(owned),
            [this](const DeviceLane::Request& r) -> std::optional<Transaction> {
                if (unopenable.contains(r.start.id))
                    return std::nullopt;
                return FakeDevice::pending(QStringLiteral("t-") + r.start.id);
            },
            maxWaiting);
        QObject::connect(lane.get(), &DeviceLane::transactionFinished, [this](const Transaction& t) {
            // What the device had been asked when the lane says a transaction ended.
            finished << t.transactionId + QStringLiteral(" after ") + QString::number(device->log.size());
        });
    }

    FakeDevice* device = nullptr;
    QSet<QString> unopenable;
    QStringList finished;
    std::unique_ptr<DeviceLane> lane;
};

TEST(DeviceLaneTest, startsRequestsInTheirOrderEachWhenTheOneBeforeHasFinished) {
    Lane l;
    for (const char* id : {"A", "B", "C"})
        EXPECT_TRUE(l.lane->enqueue(request(id)));
    EXPECT_EQ(l.device->log, QStringList{"run t-A"});
    EXPECT_EQ(l.lane->runningTransactionId(), QStringLiteral("t-A"));
    ASSERT_EQ(l.lane->waiting().size(), 2U);
    EXPECT_EQ(l.lane->waiting()[0].id, QStringLiteral("B"));
    EXPECT_EQ(l.lane->waiting()[1].id, QStringLiteral("C"));

    l.device->finish(QStringLiteral("t-A"));
    EXPECT_EQ(l.device->log, (QStringList{"run t-A", "run t-B"}));
    l.device->finish(QStringLiteral("t-B"));
    l.device->finish(QStringLiteral("t-C"));
    EXPECT_EQ(l.device->log, (QStringList{"run t-A", "run t-B", "run t-C"}));
    // Each end is told before the next transaction starts.
    EXPECT_EQ(l.finished, (QStringList{"t-A after 1", "t-B after 2", "t-C after 3"}));
    EXPECT_TRUE(l.lane->isEmpty());
    EXPECT_FALSE(l.lane->busy());
}

// The cap counts the requests that wait for one device id, not the running one and not those of
// another device id in the same lane (the simulated terminals share easyZVT's lane).
TEST(DeviceLaneTest, waitingRequestsAreCappedPerDeviceId) {
    Lane l(2);
    struct Step {
        const char* id;
        const char* deviceId;
        bool accepted;
    };
    const Step steps[] = {
        {"A", "T1", true}, // runs
        {"B", "T1", true}, {"C", "T1", true}, {"D", "T1", false},
        {"E", "T2", true}, {"F", "T2", true}, {"G", "T2", false},
    };
    for (const Step& step : steps)
        EXPECT_EQ(l.lane->enqueue(request(step.id, step.deviceId)), step.accepted) << step.id;
    EXPECT_EQ(l.lane->waitingFor(QStringLiteral("T1")), 2U);
    EXPECT_EQ(l.lane->waitingFor(QStringLiteral("T2")), 2U);

    // B starts: one place is free for T1 again, none for T2.
    l.device->finish(QStringLiteral("t-A"));
    EXPECT_TRUE(l.lane->enqueue(request("H", "T1")));
    EXPECT_FALSE(l.lane->enqueue(request("I", "T2")));
    std::vector<QString> order;
    for (const TransactionStartRequest& waiting : l.lane->waiting())
        order.push_back(waiting.id);
    EXPECT_EQ(order, (std::vector<QString>{"C", "E", "F", "H"}));
}

// Lanes of different devices run side by side: one device that never ends holds no other.
TEST(DeviceLaneTest, lanesDoNotWaitForEachOther) {
    Lane stuck;
    Lane other;
    stuck.lane->enqueue(request("A"));
    stuck.lane->enqueue(request("B"));
    for (const char* id : {"X", "Y", "Z"})
        other.lane->enqueue(request(id, "T2"));
    EXPECT_EQ(stuck.device->log, QStringList{"run t-A"});
    EXPECT_EQ(other.device->log, QStringList{"run t-X"});
    other.device->finish(QStringLiteral("t-X"));
    other.device->finish(QStringLiteral("t-Y"));
    other.device->finish(QStringLiteral("t-Z"));
    EXPECT_EQ(other.device->log, (QStringList{"run t-X", "run t-Y", "run t-Z"}));
    EXPECT_TRUE(other.lane->isEmpty());
    EXPECT_EQ(stuck.device->log, QStringList{"run t-A"});
    EXPECT_EQ(stuck.lane->waiting().size(), 1U);
}

// What an earlier run left pending is found out before any request starts, in its own order,
// also when the recoveries are queued after the requests.
TEST(DeviceLaneTest, recoveriesRunBeforeWaitingRequests) {
    Lane l;
    std::function<void()> jobDone;
    l.lane->enqueueJob([&](std::function<void()> done) { jobDone = std::move(done); });
    l.lane->enqueue(request("A"));
    l.lane->enqueueRecovery(FakeDevice::pending(QStringLiteral("left-1")));
    l.lane->enqueue(request("B"));
    l.lane->enqueueRecovery(FakeDevice::pending(QStringLiteral("left-2")));
    ASSERT_TRUE(jobDone);
    EXPECT_TRUE(l.device->log.isEmpty()) << "the job holds the lane";
    jobDone();
    for (const char* id : {"left-1", "left-2", "t-A", "t-B"})
        l.device->finish(QString::fromLatin1(id));
    EXPECT_EQ(l.device->log, (QStringList{"recover left-1", "recover left-2", "run t-A", "run t-B"}));
    EXPECT_EQ(l.finished.size(), 4);
}

// A held device (easyZVT run by hand) starts no request and no job until it is ready again; what
// an earlier run left pending is still looked into, since that may be what holds it.
TEST(DeviceLaneTest, aHeldDeviceStartsNothingUntilReadyButStillRecovers) {
    Lane l;
    l.device->holding = true;
    l.lane->enqueue(request("A"));
    bool jobRan = false;
    l.lane->enqueueJob([&](const std::function<void()>& done) {
        jobRan = true;
        done();
    });
    EXPECT_TRUE(l.device->log.isEmpty());
    EXPECT_FALSE(l.lane->busy());

    l.lane->enqueueRecovery(FakeDevice::pending(QStringLiteral("left")));
    EXPECT_EQ(l.device->log, QStringList{"recover left"});
    l.device->finish(QStringLiteral("left"));
    EXPECT_EQ(l.device->log, QStringList{"recover left"}) << "still held after the recovery";
    EXPECT_FALSE(jobRan);

    l.device->release();
    EXPECT_EQ(l.device->log, (QStringList{"recover left", "run t-A"}));
    l.device->finish(QStringLiteral("t-A"));
    EXPECT_TRUE(jobRan);
    EXPECT_TRUE(l.lane->isEmpty());
}

// A request whose device went away meanwhile opens as nothing: it is passed over and the next one
// starts, whether the lane was idle or a transaction had just finished.
TEST(DeviceLaneTest, aRequestThatOpensAsNothingIsPassedOver) {
    Lane l;
    l.unopenable = {QStringLiteral("gone-1"), QStringLiteral("gone-2"), QStringLiteral("gone-3")};
    l.lane->enqueue(request("gone-1"));
    EXPECT_FALSE(l.lane->busy());
    EXPECT_TRUE(l.lane->isEmpty());
    l.lane->enqueue(request("A"));
    l.lane->enqueue(request("gone-2"));
    l.lane->enqueue(request("gone-3"));
    l.lane->enqueue(request("B"));
    l.device->finish(QStringLiteral("t-A"));
    EXPECT_EQ(l.device->log, (QStringList{"run t-A", "run t-B"}));
    EXPECT_TRUE(l.lane->waiting().empty());
}

// The app's own work on the device (a terminal's end of day) holds the lane until it says it is
// done; a second word from a finished job frees nothing that runs after it.
TEST(DeviceLaneTest, aJobHoldsTheLaneUntilItIsDone) {
    Lane l;
    std::function<void()> jobDone;
    l.lane->enqueueJob([&](std::function<void()> done) { jobDone = std::move(done); });
    l.lane->enqueue(request("A"));
    l.lane->enqueue(request("B"));
    EXPECT_TRUE(l.lane->busy());
    EXPECT_TRUE(l.lane->runningTransactionId().isEmpty());
    EXPECT_TRUE(l.device->log.isEmpty());

    jobDone();
    EXPECT_EQ(l.device->log, QStringList{"run t-A"});
    jobDone();
    EXPECT_EQ(l.device->log, QStringList{"run t-A"}) << "A still runs";
    EXPECT_EQ(l.lane->runningTransactionId(), QStringLiteral("t-A"));

    // A job that says it is done at once hands on at once.
    l.device->finish(QStringLiteral("t-A"));
    l.lane->enqueueJob([](const std::function<void()>& done) { done(); });
    l.lane->enqueue(request("C"));
    l.device->finish(QStringLiteral("t-B"));
    EXPECT_EQ(l.device->log, (QStringList{"run t-A", "run t-B", "run t-C"}));

    // A job outliving its lane may still call done.
    l.lane->enqueueJob([&](std::function<void()> done) { jobDone = std::move(done); });
    l.device->finish(QStringLiteral("t-C"));
    l.lane.reset();
    jobDone();
}

// Only the end of the transaction the lane runs counts: an end of another (a late or repeated
// word) neither ends it nor starts the next.
TEST(DeviceLaneTest, anEndOfATransactionTheLaneDoesNotRunIsIgnored) {
    Lane l;
    l.lane->enqueue(request("A"));
    l.lane->enqueue(request("B"));
    l.device->finish(QStringLiteral("t-other"));
    l.device->finish(QStringLiteral("t-B"));
    EXPECT_EQ(l.device->log, QStringList{"run t-A"});
    EXPECT_EQ(l.lane->runningTransactionId(), QStringLiteral("t-A"));
    EXPECT_TRUE(l.finished.isEmpty());

    l.device->finish(QStringLiteral("t-A"));
    l.device->finish(QStringLiteral("t-A")); // said twice
    EXPECT_EQ(l.device->log, (QStringList{"run t-A", "run t-B"}));
    EXPECT_EQ(l.lane->runningTransactionId(), QStringLiteral("t-B"));
    EXPECT_EQ(l.finished, QStringList{"t-A after 1"});
}

} // namespace
