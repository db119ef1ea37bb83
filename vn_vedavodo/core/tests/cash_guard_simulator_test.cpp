// The client against the CashGuard simulator program, through real sockets.
#include "cash_guard_test_bed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fixture and so its own simulator process, port and service. The order
// inside a test is fixed: startSimulator fills in the port, startService points the client at it,
// and only then can requests or control commands reach the simulator.
class CashGuardSimulatorTest : public ::testing::Test {
protected:
    // Starts the simulator on a free port with `arguments`; false if it did not come up.
    bool startSimulator(const QStringList& arguments) {
        const QString program = QStringLiteral(VN_CASHGUARD_SIMULATOR);
        if (program.isEmpty())
            return false;
        simulator.setProgram(program);
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // number is read back from the simulator's output.
        simulator.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        simulator.start();
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        const bool up = vn::test::waitUntil([&] {
            // A pipe may deliver the line in pieces, so the text is collected and the whole of it
            // searched again on each round.
            output += simulator.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch())
                port = static_cast<quint16>(match.captured(1).toUInt());
            return port != 0;
        });
        return up;
    }

    // Runs after a skipped or failed test too. A process that never started needs nothing; a
    // running one is killed and waited for, because a QProcess must not be destroyed while its
    // program runs.
    void TearDown() override {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.kill();
            simulator.waitForFinished(5000);
        }
    }

    // Call it after startSimulator, or the service is pointed at port 0. The service belongs to
    // the test bed and lives as long as the fixture.
    CashGuardService& startService(CashGuardTimings timings = {}) {
        CashGuardService& service = bed.start(timings);
        bed.pointAt(port);
        return service;
    }

    // A command to the simulator's control endpoint; its answer text.
    QString control(const QString& command) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/simulator").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        QNetworkReply* reply = network.post(request, command.toUtf8());
        // If the wait runs out, the text is whatever has arrived by then, so callers check how it
        // begins.
        vn::test::waitUntil([&] { return reply->isFinished(); });
        // The reply is deleted when control returns to the event loop, so reading it on the next
        // line is still valid.
        reply->deleteLater();
        return QString::fromUtf8(reply->readAll());
    }

    std::optional<CashGuardAvailability> availability(const CashGuardDevice& device,
                                                      const QString& password) {
        return resultOf<CashGuardAvailability>([&](QObject* context, auto done) {
            bed.service->requestDeviceAvailability(device, password, context, done);
        });
    }
    std::optional<CashGuardDeviceStatusData> status(const CashGuardDevice& device, const QString& password) {
        // The callback takes a reference, but resultOf stores a decayed copy, so the data outlives
        // the call that delivered it.
        return resultOf<const CashGuardDeviceStatusData&>([&](QObject* context, auto done) {
            bed.service->requestDeviceStatus(device, password, context, done);
        });
    }
    std::optional<bool> login(const CashGuardDevice& device, const QString& password) {
        return resultOf<bool>([&](QObject* context, auto done) {
            bed.service->requestLoginCG(device, password, context, done);
        });
    }
    std::optional<bool> logout(const CashGuardDevice& device, const QString& password) {
        return resultOf<bool>([&](QObject* context, auto done) {
            bed.service->requestLogoutCG(device, password, context, done);
        });
    }
    // A positive amount is a payment, a negative one a refund. True means that the start was
    // accepted, not that money has moved; the outcome has to be polled with waitForStatus.
    std::optional<bool> balanceDue(const CashGuardDevice& device, const QString& password, const QString& tID,
                                   std::int64_t amount) {
        return resultOf<bool>([&](QObject* context, auto done) {
            bed.service->requestBalanceDueCG(device, password, tID, amount, context, done);
        });
    }
    // Polls the device's status until `wanted` shows up.
    std::optional<CashGuardDeviceStatusData>
    waitForStatus(const CashGuardDevice& device, const QString& password, CashGuardDeviceStatus wanted) {
        // The last answer is returned even if the wanted status never came, and it is empty if the
        // last poll got no answer.
        std::optional<CashGuardDeviceStatusData> last;
        vn::test::waitUntil([&] {
            last = status(device, password);
            return last && last->status() == wanted;
        });
        return last;
    }

    QProcess simulator;
    QByteArray output;
    // Zero until the simulator has reported its port, which also makes it the condition
    // startSimulator waits on.
    quint16 port = 0;
    QNetworkAccessManager network;
    CashGuardTestBed bed;
    CashGuardDevice cg1{vn_json::Json{{"id", "d1"}, {"name", "Counter"}, {"cId", "CG1"}}};
};

// A macro, because GTEST_SKIP returns from the function it stands in and must leave the test
// itself. It is variadic because the preprocessor splits a braced argument list at its commas.
#define START_SIMULATOR(...)                                                                                 \
    if (!startSimulator(__VA_ARGS__))                                                                        \
    GTEST_SKIP() << "the cashguard_simulator program is not built"

} // namespace

TEST_F(CashGuardSimulatorTest, aPaymentAndARefundFromLoginToLogout) {
    START_SIMULATOR({QStringLiteral("--quiet"), QStringLiteral("--password"), QStringLiteral("secret"),
                     QStringLiteral("--payment-ms"), QStringLiteral("300"), QStringLiteral("--hold-ms"),
                     QStringLiteral("60000")});
    startService();
    const QString password = QStringLiteral("secret");

    EXPECT_EQ(availability(cg1, password), CashGuardAvailability::unavailable);
    EXPECT_EQ(status(cg1, password)->status(), CashGuardDeviceStatus::deviceLoggedOut);
    EXPECT_EQ(login(cg1, QStringLiteral("wrong")), false);
    // A wrong password gives unknown, while the right one on a logged-out device gives
    // unavailable: a refused question is kept apart from a device that says no.
    EXPECT_EQ(availability(cg1, QStringLiteral("wrong")), CashGuardAvailability::unknown);
    EXPECT_EQ(balanceDue(cg1, password, QStringLiteral("T0"), 100), false); // logged out

    // All steps up to the logout need this login, so a failure ends the test here.
    ASSERT_EQ(login(cg1, password), true);
    EXPECT_EQ(availability(cg1, password), CashGuardAvailability::available);
    EXPECT_EQ(status(cg1, password)->status(), CashGuardDeviceStatus::deviceReady);

    ASSERT_EQ(balanceDue(cg1, password, QStringLiteral("T1"), 2173), true);
    EXPECT_EQ(balanceDue(cg1, password, QStringLiteral("T2"), 100), false); // busy
    const auto paid = waitForStatus(cg1, password, CashGuardDeviceStatus::paymentSuccess);
    ASSERT_TRUE(paid && paid->response);
    EXPECT_EQ(paid->response->insertedAmount, 2173);
    EXPECT_EQ(paid->response->tId, "T1");

    ASSERT_EQ(balanceDue(cg1, password, QStringLiteral("T3"), -500), true);
    const auto refunded = waitForStatus(cg1, password, CashGuardDeviceStatus::paymentSuccess);
    ASSERT_TRUE(refunded && refunded->response);
    EXPECT_EQ(refunded->response->changeDispensed, 500);
    // The payment T1 ended in the same paymentSuccess status, so only the tID shows that this is
    // the refund's result. The refund of -500 is reported as 500 dispensed, without the sign.
    EXPECT_EQ(refunded->response->tId, "T3");

    ASSERT_EQ(logout(cg1, password), true);
    EXPECT_EQ(status(cg1, password)->status(), CashGuardDeviceStatus::deviceLoggedOut);

    // The simulator does not know CG9. It still answers, and the client turns its wrongId into
    // deviceFail rather than an offline server.
    const CashGuardDevice stranger(vn_json::Json{{"id", "d9"}, {"name", "Unknown"}, {"cId", "CG9"}});
    const auto unknown = status(stranger, password);
    ASSERT_TRUE(unknown && unknown->response);
    EXPECT_EQ(unknown->response->webStatus, CashGuardDeviceWebStatus::wrongId);
    EXPECT_EQ(unknown->status(), CashGuardDeviceStatus::deviceFail);
    EXPECT_EQ(login(stranger, password), false);
}

TEST_F(CashGuardSimulatorTest, misbehavingServerModes) {
    START_SIMULATOR({QStringLiteral("--quiet"), QStringLiteral("--logged-in")});
    CashGuardTimings timings;
    // Shorter than the delay of "mode slow 400", so that row fails if the limit is ever applied to
    // the whole answer instead of the connection.
    timings.connectTimeout = 150ms;
    startService(timings);
    const QString password = QStringLiteral("any");

    struct Case {
        const char* command;
        CashGuardAvailability availability;
        CashGuardDeviceStatus status;
        bool loginAccepted;
    };
    using A = CashGuardAvailability;
    using S = CashGuardDeviceStatus;
    // One fault can read differently per question: error500 leaves the availability unknown but
    // the status serverOffline. The normal row comes last and shows that the client recovers after
    // the faults.
    const Case cases[] = {
        {"mode error500", A::unknown, S::serverOffline, false},
        {"mode garbage", A::unavailable, S::deviceFail, false},
        {"mode broken", A::serverOffline, S::serverOffline, false},
        // Connected in time, answered after the connect limit: waited for.
        {"mode slow 400", A::available, S::deviceReady, true},
        {"mode normal", A::available, S::deviceReady, true},
    };
    for (const Case& c : cases) {
        // A mode stays until the next command, so without this stop the row would be checked
        // against the previous mode.
        ASSERT_TRUE(control(QString::fromLatin1(c.command)).startsWith(QStringLiteral("ok"))) << c.command;
        EXPECT_EQ(availability(cg1, password), c.availability) << c.command;
        const auto data = status(cg1, password);
        ASSERT_TRUE(data) << c.command;
        EXPECT_EQ(data->status(), c.status) << c.command;
        EXPECT_EQ(login(cg1, password), c.loginAccepted) << c.command;
    }
    EXPECT_TRUE(control(QStringLiteral("mode sideways")).startsWith(QStringLiteral("unknown command")));
}

TEST_F(CashGuardSimulatorTest, takesCommandsOnStandardInput) {
    START_SIMULATOR({QStringLiteral("--logged-in")});
    startService();
    simulator.write("state CG1 fail\n");
    // Standard input and HTTP are separate channels with no order between them. Waiting for the
    // confirmation ensures that the new state is set before the status is asked.
    ASSERT_TRUE(vn::test::waitUntil([&] {
        output += simulator.readAllStandardOutput();
        return output.contains("ok state CG1 fail");
    }));
    EXPECT_EQ(status(cg1, QStringLiteral("any"))->status(), CashGuardDeviceStatus::paymentFail);
}
