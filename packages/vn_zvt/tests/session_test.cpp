// The session against the simulated terminal over real loopback connections, with short T3 and
// T4: the ways a run ends, the booking point, receipts in their forms and streams cut or joined.

#include "vn_zvt/zvt_logging.h"
#include "vn_zvt/zvt_session.h"
#include "zvt_terminal_simulator.h"
#include "zvt_test_support.h"

#include "free_port.h"
#include "test_support.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vn_zvt {
namespace {

using namespace std::chrono_literals;
using simulator::SimulatorOptions;
using simulator::TerminalSimulator;
using test::PrintTo;

constexpr auto t3 = 500ms;
constexpr auto t4 = 1500ms;

enum class Owner {
    Acknowledge, // a moment after the status information, as after a write to disk
    Refuse,
    Silent,
};

Amount cents(qint64 value) {
    return *Amount::fromCents(value);
}

class SessionFixture {
public:
    bool startSimulator(SimulatorOptions options) {
        options.port = 0;
        options.ackTimeout = 3s;
        simulator = std::make_unique<TerminalSimulator>(std::move(options));
        return simulator->listen();
    }

    SessionSettings settings(quint16 port) const {
        SessionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.password = Password::fromDigits(u"123456");
        s.connectTimeout = 1s;
        s.t3 = t3;
        s.t4 = t4;
        return s;
    }

    void makeSession(SessionSettings s, Owner owner = Owner::Acknowledge) {
        session = std::make_unique<ZvtSession>(std::move(s));
        QObject::connect(session.get(), &ZvtSession::finished,
                         [this](const SessionResult& r) { result = r; });
        QObject::connect(session.get(), &ZvtSession::intermediateStatus,
                         [this](const QString& text) { intermediateTexts.append(text); });
        QObject::connect(session.get(), &ZvtSession::statusInformation,
                         [this, owner](const StatusInformation&) {
                             ++statusCount;
                             if (owner == Owner::Silent)
                                 return;
                             QTimer::singleShot(20ms, session.get(), [this, owner] {
                                 decisionTaken = owner == Owner::Acknowledge ? session->acknowledgeStatus()
                                                                             : session->refuseStatus();
                             });
                         });
    }

    // Runs `start` and the event loop until the result is there.
    bool run(const std::function<bool(ZvtSession&)>& start) {
        result.reset();
        QEventLoop loop;
        QObject::connect(session.get(), &ZvtSession::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QTimer::singleShot(8s, &loop, &QEventLoop::quit);
        if (!start(*session))
            return false;
        loop.exec();
        return result.has_value();
    }

    bool simulatorReceived(quint8 classByte, quint8 instrByte) const {
        for (const Apdu& apdu : simulator->received())
            if (apdu.classByte == classByte && apdu.instrByte == instrByte)
                return true;
        return false;
    }

    std::unique_ptr<TerminalSimulator> simulator;
    std::unique_ptr<ZvtSession> session;
    std::optional<SessionResult> result;
    QStringList intermediateTexts;
    int statusCount = 0;
    bool decisionTaken = false;
};

QList<ReceiptKind> kinds(const QList<Receipt>& receipts) {
    QList<ReceiptKind> list;
    for (const Receipt& receipt : receipts)
        list.append(receipt.kind);
    return list;
}

// Payments ----------------------------------------------------------------------------------------

struct PaymentCase {
    const char* name;
    std::function<void(SimulatorOptions&)> terminal;
    SessionOutcome outcome;
    SessionEndReason reason;
    std::optional<quint8> resultCode;
    bool booked;
    QList<ReceiptKind> receipts = {};
    Owner owner = Owner::Acknowledge;
    Charset charset = Charset::Cp437;
};

const QList<ReceiptKind> customerAndMerchant{ReceiptKind::Customer, ReceiptKind::Merchant};

class Payments : public testing::TestWithParam<PaymentCase>, public SessionFixture {};

TEST_P(Payments, EndAsTheTerminalAndTheOwnerLetThem) {
    const PaymentCase& c = GetParam();
    SimulatorOptions options;
    if (c.terminal)
        c.terminal(options);
    ASSERT_TRUE(startSimulator(options));
    SessionSettings s = settings(simulator->port());
    s.charset = c.charset;
    makeSession(s, c.owner);

    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(1234)); }));

    EXPECT_EQ(result->outcome, c.outcome) << sessionOutcomeName(result->outcome);
    EXPECT_EQ(result->reason, c.reason) << sessionEndReasonName(result->reason);
    EXPECT_EQ(result->resultCode, c.resultCode);
    EXPECT_EQ(result->transactionBooked(), c.booked);
    // A terminal that does not wait for answers reads the acknowledgement after the run is over.
    if (c.booked) {
        EXPECT_TRUE(vn::test::waitUntil([this] { return !simulator->bookedTransactions().isEmpty(); }, 1s));
    }
    EXPECT_EQ(simulator->bookedTransactions().size(), c.booked ? 1 : 0);
    EXPECT_EQ(kinds(result->receipts), c.receipts);
    if (c.receipts == customerAndMerchant) {
        EXPECT_TRUE(result->receiptText(ReceiptKind::Customer).startsWith(u"Kundenbeleg\n"));
        EXPECT_TRUE(result->receiptText(ReceiptKind::Merchant).startsWith(u"Händlerbeleg\n"));
        EXPECT_TRUE(result->receiptText(ReceiptKind::Merchant).contains(u"Betrag EUR 12,34"));
    }
    if (c.booked) {
        ASSERT_TRUE(result->statusInformation);
        EXPECT_EQ(result->statusInformation->amountCents, 1234);
        EXPECT_EQ(result->statusInformation->receiptNumber, simulator->bookedTransactions()[0].receiptNumber);
        EXPECT_EQ(result->statusInformation->currency, CurrencyCode::eur());
    }
    EXPECT_FALSE(session->isRunning());
}

void textBlocks(SimulatorOptions&) {}

INSTANTIATE_TEST_SUITE_P(
    Session, Payments,
    testing::Values(
        PaymentCase{"textBlockReceipts", textBlocks, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true, customerAndMerchant},
        PaymentCase{"lineReceipts", [](SimulatorOptions& o) { o.lineReceipts = true; },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        PaymentCase{"receiptsBeforeTheStatus", [](SimulatorOptions& o) { o.receiptsBeforeStatus = true; },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        PaymentCase{"latin1Texts", [](SimulatorOptions& o) { o.charset = Charset::Latin1; },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant, Owner::Acknowledge, Charset::Latin1},
        PaymentCase{"noReceipts", [](SimulatorOptions& o) { o.noReceipts = true; }, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true},
        PaymentCase{"declined", [](SimulatorOptions& o) { o.declineCode = 0x05; },
                    SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x05, false,
                    customerAndMerchant},
        PaymentCase{"abortedAtTheTerminal", [](SimulatorOptions& o) { o.abortCode = 0x6C; },
                    SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x6C, false},
        // T4 runs out while the terminal waits for a card: 06 B0, and the terminal's 06 1E.
        PaymentCase{"t4RunsOut", [](SimulatorOptions& o) { o.waitForCard = true; },
                    SessionOutcome::AbortedByTerminal, SessionEndReason::CompletionTimeout, 0x6C, false},
        PaymentCase{"t4RunsOutAndTheAbortIsNotAnswered",
                    [](SimulatorOptions& o) {
                        o.waitForCard = true;
                        o.ignoreAbort = true;
                    },
                    SessionOutcome::Unknown, SessionEndReason::CompletionTimeout, std::nullopt, false},
        PaymentCase{"t4RunsOutAndTheAbortIsRefused",
                    [](SimulatorOptions& o) {
                        o.waitForCard = true;
                        o.refuseAbort = true;
                    },
                    SessionOutcome::Unknown, SessionEndReason::CompletionTimeout, std::nullopt, false},
        // 80 00, 04 FF, 04 FF, then the connection goes: the status information never came.
        PaymentCase{"droppedBeforeTheStatus", [](SimulatorOptions& o) { o.dropAfter = 3; },
                    SessionOutcome::Unknown, SessionEndReason::ConnectionLost, std::nullopt, false},
        // ... and after the acknowledged 04 0F: booked, although the completion never came.
        PaymentCase{"droppedAfterTheStatus", [](SimulatorOptions& o) { o.dropAfter = 4; },
                    SessionOutcome::Unknown, SessionEndReason::ConnectionLost, 0x00, true},
        PaymentCase{"slowInsideT3", [](SimulatorOptions& o) { o.delay = t3 / 5; }, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true, customerAndMerchant},
        // The 80 00 comes long after T3: the command went out whole, so it may have arrived.
        PaymentCase{"slowOutsideT3", [](SimulatorOptions& o) { o.delay = t3 * 3; }, SessionOutcome::Unknown,
                    SessionEndReason::NoAnswer, std::nullopt, false},
        PaymentCase{"ownerSilent",
                    textBlocks,
                    SessionOutcome::Unknown,
                    SessionEndReason::StatusNotAcknowledged,
                    0x00,
                    false,
                    {},
                    Owner::Silent},
        PaymentCase{"ownerRefuses",
                    textBlocks,
                    SessionOutcome::AbortedByTerminal,
                    SessionEndReason::TerminalAborted,
                    0x6C,
                    false,
                    {},
                    Owner::Refuse},
        PaymentCase{"splitMessages", [](SimulatorOptions& o) { o.splitMessages = true; },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        PaymentCase{"answerAndMessageInOneSegment", [](SimulatorOptions& o) { o.coalesceMessages = true; },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        // The whole transaction in one segment: what follows the 04 0F waits for the owner.
        PaymentCase{"wholeTransactionInOneSegment",
                    [](SimulatorOptions& o) {
                        o.coalesceMessages = true;
                        o.noAckWait = true;
                    },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        PaymentCase{"splitAndLineReceipts",
                    [](SimulatorOptions& o) {
                        o.splitMessages = true;
                        o.lineReceipts = true;
                    },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant}),
    [](const testing::TestParamInfo<PaymentCase>& info) { return info.param.name; });

class Session : public testing::Test, public SessionFixture {};

TEST_F(Session, OwnerSilentMeansTheTerminalNeverGetsTheAcknowledgement) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()), Owner::Silent);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(500)); }));

    ASSERT_TRUE(result->statusInformation);
    EXPECT_FALSE(result->statusAcknowledged);
    // Too late now: the run is over.
    EXPECT_FALSE(session->acknowledgeStatus());
    vn::test::spinFor(100ms);
    // The payment and the answers to the two intermediate statuses, nothing for the 04 0F.
    EXPECT_EQ(simulator->received().size(), 3);
    EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
}

TEST_F(Session, AcknowledgingInsideTheSignalWorksAsWell) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()), Owner::Silent);
    QObject::connect(session.get(), &ZvtSession::statusInformation,
                     [this](const StatusInformation&) { decisionTaken = session->acknowledgeStatus(); });
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(500)); }));
    EXPECT_TRUE(decisionTaken);
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    EXPECT_TRUE(result->transactionBooked());
}

TEST_F(Session, CashierAbortWhileTheTerminalWaitsForTheCard) {
    SimulatorOptions options;
    options.waitForCard = true;
    ASSERT_TRUE(startSimulator(options));
    SessionSettings s = settings(simulator->port());
    s.t4 = 5s;
    makeSession(s);
    QObject::connect(session.get(), &ZvtSession::intermediateStatus, [this] { session->requestAbort(); });
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(500)); }));

    EXPECT_EQ(result->outcome, SessionOutcome::AbortedByTerminal);
    EXPECT_EQ(result->reason, SessionEndReason::TerminalAborted);
    EXPECT_EQ(result->resultCode, 0x6C);
    EXPECT_EQ(result->resultText(Language::German), u"Abbruch durch externes Kommando!");
    EXPECT_EQ(intermediateTexts.size(), 1);
}

TEST_F(Session, WrongPasswordIsRefused) {
    ASSERT_TRUE(startSimulator({}));
    SessionSettings s = settings(simulator->port());
    s.password = Password::fromDigits(u"654321");
    makeSession(s);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startRefund(cents(500)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Refused);
    EXPECT_EQ(result->refusalErrorId, 0x37);
    EXPECT_EQ(statusCount, 0);
}

TEST_F(Session, NoTerminalListening) {
    makeSession(settings(vn::test::freePort()));
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startStatusEnquiry(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::NotConnected);
    EXPECT_EQ(result->reason, SessionEndReason::ConnectFailed);
    EXPECT_FALSE(result->errorText.isEmpty());
}

TEST_F(Session, OneCommandAtATimeAndAFutureForEach) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()));
    ASSERT_TRUE(session->startStatusEnquiry());
    EXPECT_FALSE(session->startPayment(cents(100)));
    const QFuture<SessionResult> future = session->future();
    ASSERT_TRUE(vn::test::waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result().outcome, SessionOutcome::Completed);
    EXPECT_FALSE(session->isRunning());
}

TEST_F(Session, CommandsThatNeedThePasswordDoNotStartWithout) {
    makeSession(settings(vn::test::freePort()));
    SessionSettings s = session->settings();
    s.password.reset();
    session->setSettings(s);
    EXPECT_FALSE(session->startEndOfDay());
    EXPECT_FALSE(session->startReversal(*ReceiptNumber::fromInt(1)));
    EXPECT_FALSE(session->isRunning());
}

// A day at the terminal: every command once, each on its own connection, against what the
// terminal booked.
TEST_F(Session, ADayAtTheTerminal) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()));

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startRegistration(0xBE, 0x01, true); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->completion);
    EXPECT_EQ(result->completion->terminalId, u"52523535");

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startPayment(cents(1234)); }));
    ASSERT_TRUE(result->transactionBooked());
    ASSERT_EQ(kinds(result->receipts), customerAndMerchant);
    EXPECT_TRUE(result->receipts[0].kindNamedByTerminal); // text blocks, as registered
    const StatusInformation paid = *result->statusInformation;

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startRepeatReceipt(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation);
    EXPECT_EQ(result->statusInformation->receiptNumber, paid.receiptNumber);
    EXPECT_EQ(result->statusInformation->traceNumber, paid.traceNumber);
    EXPECT_EQ(kinds(result->receipts), customerAndMerchant);

    ASSERT_TRUE(
        run([&](ZvtSession& s) { return s.startReversal(*ReceiptNumber::fromInt(*paid.receiptNumber)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation);
    EXPECT_EQ(result->statusInformation->originalTraceNumber, paid.traceNumber);
    EXPECT_TRUE(simulator->bookedTransactions()[0].reversed);

    ASSERT_TRUE(
        run([&](ZvtSession& s) { return s.startReversal(*ReceiptNumber::fromInt(*paid.receiptNumber)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::AbortedByTerminal);
    EXPECT_EQ(result->resultCode, 0xB4); // already reversed

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startPayment(cents(958)); }));
    ASSERT_TRUE(result->transactionBooked());

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startStatusEnquiry(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->completion);
    EXPECT_EQ(result->completion->softwareVersion, u"VN-SIM 1.0");
    EXPECT_EQ(result->completion->terminalStatus, 0x00);

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startEndOfDay(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation && result->statusInformation->singleTotals);
    EXPECT_EQ(result->statusInformation->amountCents, 958); // the reversed payment is not in it
    EXPECT_EQ(result->statusInformation->singleTotals->eurocard, (SingleTotals::SchemeTotal{1, 958}));
    EXPECT_EQ(kinds(result->receipts), QList<ReceiptKind>{ReceiptKind::Administration});

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startLogOff(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    EXPECT_EQ(simulator->connectionCount(), 9);
}

// Trace ------------------------------------------------------------------------------------------

QStringList traceLines;

void collectTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArrayView(context.category) == "vn.zvt.trace")
        traceLines.append(message);
}

TEST_F(Session, TraceShowsEveryApduWithoutPasswordOrCardNumber) {
    ASSERT_TRUE(startSimulator({}));
    SessionSettings s = settings(simulator->port());
    s.trace = true;
    makeSession(s);
    traceLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTrace);
    const bool ran = run([](ZvtSession& session) { return session.startRefund(cents(500)); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ran);
    ASSERT_EQ(result->outcome, SessionOutcome::Completed);

    // refund, 80 00, 2 x 04 FF, 04 0F, 2 x 06 D3, 06 0F and the six answers
    EXPECT_EQ(traceLines.size(), 14);
    EXPECT_TRUE(traceLines.first().startsWith(u"ECR -> PT 06 31 0D ** ** ** 04 00 00 00 00 05 00"))
        << traceLines.first().toStdString();
    for (const QString& line : traceLines) {
        EXPECT_FALSE(line.contains(u"12 34 56")) << line.toStdString();
        EXPECT_FALSE(line.contains(u"EE EE EE 12 34")) << line.toStdString();
    }
}

} // namespace
} // namespace vn_zvt
