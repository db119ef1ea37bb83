// The session against the simulated terminal over real loopback connections, with short T3 and
// T4: the ways a run ends, the booking point, receipts in their forms and streams cut or joined.

#include "vn_zvt/bmp.h"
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

// The timing cases are built from these two: t3 / 5 is 100 ms and stays inside T3, t3 * 3 is 1500
// ms and falls well outside. Both must stay far below the 8 s guard in run(), or a run that ends
// by timeout would look like one that never ended.
constexpr auto t3 = 500ms;
constexpr auto t4 = 1500ms;

// How the fixture, in the role of the session's owner, answers each status information.
// makeSession() wires the choice up and decide() carries it out.
enum class Owner {
    Acknowledge, // a moment after the status information, as after a write to disk
    // Refuses every status information, after the same 20 ms delay as an acknowledgement.
    Refuse,
    // Schedules no answer at all. Also the right choice for a test that connects its own slot and
    // answers from there, as two answers would otherwise compete.
    Silent,
    // Acknowledges, but refuses a status information that differs from one already acknowledged.
    Judging,
};

// The result is dereferenced unchecked, so pass only values that Amount::fromCents accepts.
// cents(1234) is 12,34.
Amount cents(qint64 value) {
    return *Amount::fromCents(value);
}

// Shared by plain and parameterised tests, and therefore not derived from a gtest class itself.
// The usual order is startSimulator(), settings() with the simulator's port, makeSession(), then
// run(), after which the test reads result and the counters. The simulator and the session share
// one thread, so neither moves on unless an event loop is running.
class SessionFixture {
public:
    // Takes a copy because port and ackTimeout are overwritten whatever the caller set. Call it
    // before settings(), which needs the port the simulator ended up with.
    bool startSimulator(SimulatorOptions options) {
        // Port 0 lets the system pick a free port, so tests running in parallel do not collide.
        // simulator->port() tells which one it was.
        options.port = 0;
        // Longer than both T3 and T4, so the session's own time-outs come first and are what the
        // tests observe.
        options.ackTimeout = 3s;
        simulator = std::make_unique<TerminalSimulator>(std::move(options));
        return simulator->listen();
    }

    SessionSettings settings(quint16 port) const {
        SessionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        // The password the simulated terminal accepts. The trace test searches for it as the bytes
        // 12 34 56, so a change here must be made there too, or that check would pass without
        // checking anything.
        s.password = Password::fromDigits(u"123456");
        s.connectTimeout = 1s;
        s.t3 = t3;
        s.t4 = t4;
        return s;
    }

    // Replaces an earlier session, whose connections and pending timers go with it. The counters,
    // lastStatus and acknowledged are not reset, so they carry over when a test calls this twice.
    void makeSession(SessionSettings s, Owner owner = Owner::Acknowledge) {
        session = std::make_unique<ZvtSession>(std::move(s));
        // Connected before run() adds its own slot to the same signal, so result is filled in by
        // the time the loop quits.
        QObject::connect(session.get(), &ZvtSession::finished,
                         [this](const SessionResult& r) { result = r; });
        QObject::connect(session.get(), &ZvtSession::intermediateStatus,
                         [this](const QString& text) { intermediateTexts.append(text); });
        // This slot runs before the one below that stores lastStatus, since Qt calls slots in the
        // order of connection. That works because decide() comes 20 ms later. Calling it directly
        // from here would judge the previous status, or an empty optional.
        QObject::connect(session.get(), &ZvtSession::statusInformation,
                         [this, owner](const StatusInformation&) {
                             ++statusCount;
                             if (owner == Owner::Silent)
                                 return;
                             // The session is the context object, so a pending decision is dropped
                             // if the session is destroyed first. Without it the timer could fire
                             // into a session that is gone.
                             QTimer::singleShot(20ms, session.get(), [this, owner] { decide(owner); });
                         });
        QObject::connect(session.get(), &ZvtSession::statusInformation,
                         [this](const StatusInformation& information) { lastStatus = information; });
        QObject::connect(session.get(), &ZvtSession::abortAccepted, [this] { ++abortsAccepted; });
        QObject::connect(session.get(), &ZvtSession::abortRefused, [this](quint8 errorId) {
            ++abortsRefused;
            abortRefusalId = errorId;
        });
    }

    // Needs lastStatus to be set, which holds when it is called from the timer in makeSession().
    // Only Judging looks at the content of the status; the other owners give the same answer to
    // everything.
    void decide(Owner owner) {
        bool refuse = owner == Owner::Refuse;
        // With nothing acknowledged yet the first operand is false, so the first status is
        // accepted whatever it says and the empty optional is not dereferenced. After an
        // acknowledged 00, a status with result code 05 is a different message and is refused,
        // while a repetition of the first one is acknowledged again.
        if (owner == Owner::Judging)
            refuse = acknowledged && !lastStatus->sameMessage(*acknowledged);
        if (refuse) {
            // Holds whether the session took the answer, not which answer it was. A refusal that
            // was accepted by the session gives true as well.
            decisionTaken = session->refuseStatus();
            return;
        }
        decisionTaken = session->acknowledgeStatus();
        // Only the first acknowledged status is kept, so Judging compares every later one with
        // that and not with its immediate predecessor.
        if (!acknowledged)
            acknowledged = lastStatus;
    }

    // Runs `start` and the event loop until the result is there.
    bool run(const std::function<bool(ZvtSession&)>& start) {
        // Without the reset, the result of the previous run would make a run that timed out look
        // finished.
        result.reset();
        QEventLoop loop;
        // Queued, because finished may be emitted while start() is still on the stack. A direct
        // quit() would then come before exec() and be lost, and the loop would wait for the guard
        // below. The loop is the receiver, so the connection ends with this call and repeated runs
        // do not pile up connections.
        QObject::connect(session.get(), &ZvtSession::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        // Guard against a run that never ends: the loop quits, result is still empty and run()
        // returns false, which fails the caller's ASSERT_TRUE. It has to be longer than the
        // slowest expected run.
        QTimer::singleShot(8s, &loop, &QEventLoop::quit);
        // A command that did not start will emit nothing to wait for, so this returns before the
        // loop is entered.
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

    // Declared before the session and therefore destroyed after it, so the terminal's end outlives
    // the session that is connected to it.
    std::unique_ptr<TerminalSimulator> simulator;
    std::unique_ptr<ZvtSession> session;
    // Belongs to the latest run only. Copy what is needed later before calling run() again.
    std::optional<SessionResult> result;
    QStringList intermediateTexts;
    // Counts over all runs of a test, as do the abort counters and intermediateTexts.
    int statusCount = 0;
    bool decisionTaken = false;
    std::optional<StatusInformation> lastStatus;
    // The first status the owner acknowledged, the yardstick for Judging.
    std::optional<StatusInformation> acknowledged;
    int abortsAccepted = 0;
    int abortsRefused = 0;
    std::optional<quint8> abortRefusalId;
};

// Keeps order and duplicates, so comparing the list also catches a receipt delivered twice or in
// the wrong order.
QList<ReceiptKind> kinds(const QList<Receipt>& receipts) {
    QList<ReceiptKind> list;
    for (const Receipt& receipt : receipts)
        list.append(receipt.kind);
    return list;
}

// Payments ----------------------------------------------------------------------------------------

struct PaymentCase {
    const char* name;
    // Changes the default options of the simulated terminal. May be empty, which leaves them as
    // they are.
    std::function<void(SimulatorOptions&)> terminal;
    SessionOutcome outcome;
    SessionEndReason reason;
    // nullopt demands that the result carries no code, as when the connection goes before any
    // status or abort arrived.
    std::optional<quint8> resultCode;
    // Separate from the outcome, because neither follows from the other. droppedAfterTheStatus
    // ends as Unknown and is booked; ownerSilent has received result code 0x00 and is not booked,
    // since nobody acknowledged it.
    bool booked;
    // Left empty, the case demands that no receipt arrived at all.
    QList<ReceiptKind> receipts = {};
    Owner owner = Owner::Acknowledge;
    // What the session decodes with. The terminal's own charset is set through `terminal`, so a
    // case for another charset has to change both.
    Charset charset = Charset::Cp437;
};

// The order counts: the terminal sends the customer's receipt first. The test also compares
// against this list to decide whether to look at the receipt texts.
const QList<ReceiptKind> customerAndMerchant{ReceiptKind::Customer, ReceiptKind::Merchant};

// The parameter comes from gtest, everything else from SessionFixture. Each case gets a fresh
// object and so a fresh simulator and session.
class Payments : public testing::TestWithParam<PaymentCase>, public SessionFixture {};

// Runs one payment of 12,34 per case and compares both sides: what the session reports and what
// the terminal has booked. The two must agree in every case, also when the run itself ends badly.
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
        // Only cases that expect a booking wait here. The loop in run() has already ended, so the
        // simulator needs another turn of the event loop to read what is still in its socket.
        EXPECT_TRUE(vn::test::waitUntil([this] { return !simulator->bookedTransactions().isEmpty(); }, 1s));
    }
    // Exactly one booking, so a payment sent or acknowledged twice would show up here.
    EXPECT_EQ(simulator->bookedTransactions().size(), c.booked ? 1 : 0);
    EXPECT_EQ(kinds(result->receipts), c.receipts);
    if (c.receipts == customerAndMerchant) {
        EXPECT_TRUE(result->receiptText(ReceiptKind::Customer).startsWith(u"Kundenbeleg\n"));
        // The umlaut is what tests the charset: ä is one byte in both code pages but not the same
        // one, 0x84 in CP437 and 0xE4 in Latin-1. Decoding with the wrong one would break this
        // line and leave the customer's receipt intact.
        EXPECT_TRUE(result->receiptText(ReceiptKind::Merchant).startsWith(u"Händlerbeleg\n"));
        EXPECT_TRUE(result->receiptText(ReceiptKind::Merchant).contains(u"Betrag EUR 12,34"));
    }
    if (c.booked) {
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(result->statusInformation);
        EXPECT_EQ(result->statusInformation->amountCents, 1234);
        EXPECT_EQ(result->statusInformation->receiptNumber, simulator->bookedTransactions()[0].receiptNumber);
        EXPECT_EQ(result->statusInformation->currency, CurrencyCode::eur());
    }
    EXPECT_FALSE(session->isRunning());
}

// Changes nothing, since receipts as text blocks are the default. It gives the cases that rely on
// this default something to name.
void textBlocks(SimulatorOptions&) {}

// Each row states the terminal's behaviour and then outcome, reason, result code and booking.
// Fields left out take the defaults of PaymentCase: no receipts, an acknowledging owner and CP437.
// The last argument turns the case name into the test name, so names must be unique and free of
// spaces and punctuation.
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
                        // T4 expires and the session's 06 B0 gets no answer. Unlike in t4RunsOut
                        // there is no 06 1E to say how the command ended, so the outcome is
                        // Unknown and there is no result code.
                        o.waitForCard = true;
                        o.ignoreAbort = true;
                    },
                    SessionOutcome::Unknown, SessionEndReason::CompletionTimeout, std::nullopt, false},
        PaymentCase{"t4RunsOutAndTheAbortIsRefused",
                    [](SimulatorOptions& o) {
                        // A refused abort leaves the command open at the terminal, so it is no
                        // proof that nothing was paid. The outcome is Unknown, as with an abort
                        // that is not answered.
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
                        // Joining messages alone still stops at each point where the terminal
                        // waits for an answer. Only together with noAckWait does everything up to
                        // the completion arrive at once, so the session has to hold back the
                        // receipts and the end until the owner has decided.
                        o.coalesceMessages = true;
                        o.noAckWait = true;
                    },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant},
        PaymentCase{"splitAndLineReceipts",
                    [](SimulatorOptions& o) {
                        // Both at once, so that receipts put together line by line are also tested
                        // with messages that arrive in pieces.
                        o.splitMessages = true;
                        o.lineReceipts = true;
                    },
                    SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true,
                    customerAndMerchant}),
    [](const testing::TestParamInfo<PaymentCase>& info) { return info.param.name; });

// For tests that need their own sequence of steps instead of a row in a table.
class Session : public testing::Test, public SessionFixture {};

TEST_F(Session, OwnerSilentMeansTheTerminalNeverGetsTheAcknowledgement) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()), Owner::Silent);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(500)); }));

    // The status did arrive and is kept in the result. Only the acknowledgement is missing, and
    // that alone decides that nothing is booked.
    ASSERT_TRUE(result->statusInformation);
    EXPECT_FALSE(result->statusAcknowledged);
    // Too late now: the run is over.
    EXPECT_FALSE(session->acknowledgeStatus());
    // Gives anything the session might still have sent time to reach the simulator. Without the
    // wait, the count below could pass merely because it was taken too early.
    vn::test::spinFor(100ms);
    // The payment and the answers to the two intermediate statuses, nothing for the 04 0F.
    EXPECT_EQ(simulator->received().size(), 3);
    EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
}

TEST_F(Session, AcknowledgingInsideTheSignalWorksAsWell) {
    ASSERT_TRUE(startSimulator({}));
    // Silent keeps the fixture from scheduling its own answer, so the slot connected below is the
    // only one to decide.
    makeSession(settings(simulator->port()), Owner::Silent);
    // Answers while the session is still emitting the signal, before control is back in its own
    // code. The session has to cope with being called again at this point.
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
    // Longer than the usual T4, so that it cannot expire before the cashier's abort has gone
    // through and give the reason CompletionTimeout. Still shorter than the guard in run().
    s.t4 = 5s;
    makeSession(s);
    // The first intermediate status shows that the terminal is working on the command, which makes
    // it a fixed point for the abort that needs no timer.
    QObject::connect(session.get(), &ZvtSession::intermediateStatus, [this] { session->requestAbort(); });
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(500)); }));

    EXPECT_EQ(result->outcome, SessionOutcome::AbortedByTerminal);
    EXPECT_EQ(result->reason, SessionEndReason::TerminalAborted);
    // The same code as in t4RunsOut, where the session aborts by itself. Only the reason tells the
    // two apart.
    EXPECT_EQ(result->resultCode, 0x6C);
    EXPECT_EQ(result->resultText(Language::German), u"Abbruch durch externes Kommando!");
    EXPECT_EQ(intermediateTexts.size(), 1);
}

TEST_F(Session, WrongPasswordIsRefused) {
    ASSERT_TRUE(startSimulator({}));
    SessionSettings s = settings(simulator->port());
    // Well formed, so the session sends it, but not the one the terminal expects. The refusal thus
    // comes from the terminal.
    s.password = Password::fromDigits(u"654321");
    makeSession(s);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startRefund(cents(500)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Refused);
    // The code of a refused command has its own field and is not mixed with resultCode, which
    // belongs to commands the terminal took on.
    EXPECT_EQ(result->refusalErrorId, 0x37);
    EXPECT_EQ(statusCount, 0);
}

TEST_F(Session, NoTerminalListening) {
    // A port with nobody listening, so the attempt to connect fails.
    makeSession(settings(vn::test::freePort()));
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startStatusEnquiry(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::NotConnected);
    EXPECT_EQ(result->reason, SessionEndReason::ConnectFailed);
    EXPECT_FALSE(result->errorText.isEmpty());
}

TEST_F(Session, OneCommandAtATimeAndAFutureForEach) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()));
    // Returns before the event loop has turned, so the command is certainly still running when the
    // next line tries a second one.
    ASSERT_TRUE(session->startStatusEnquiry());
    EXPECT_FALSE(session->startPayment(cents(100)));
    // Taken while the command runs. This test watches the future instead of going through run(),
    // and waitUntil() keeps the events moving.
    const QFuture<SessionResult> future = session->future();
    ASSERT_TRUE(vn::test::waitUntil([&] { return future.isFinished(); }));
    // The rejected payment must not have disturbed the enquiry that was already under way.
    EXPECT_EQ(future.result().outcome, SessionOutcome::Completed);
    EXPECT_FALSE(session->isRunning());
}

TEST_F(Session, CommandsThatNeedThePasswordDoNotStartWithout) {
    // No simulator is needed: the commands have to be turned down before any connection is
    // attempted.
    makeSession(settings(vn::test::freePort()));
    SessionSettings s = session->settings();
    // settings() fills in a password, so it is taken out again through setSettings(), on a session
    // that already exists.
    s.password.reset();
    session->setSettings(s);
    EXPECT_FALSE(session->startEndOfDay());
    EXPECT_FALSE(session->startReversal(*ReceiptNumber::fromInt(1)));
    EXPECT_FALSE(session->isRunning());
}

// A day at the terminal: every command once, each on its own connection, against what the
// terminal booked.
TEST_F(Session, ADayAtTheTerminal) {
    // One simulator for all commands, because each step checks what earlier ones left in its
    // books. The steps cannot be reordered or taken out singly.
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
    // A copy, since the next run() empties result. The repeated receipt and both reversals are
    // compared with these numbers.
    const StatusInformation paid = *result->statusInformation;

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startRepeatReceipt(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation);
    // The repetition brings back the old receipt and trace numbers. New ones would mean that the
    // terminal had booked something.
    EXPECT_EQ(result->statusInformation->receiptNumber, paid.receiptNumber);
    EXPECT_EQ(result->statusInformation->traceNumber, paid.traceNumber);
    EXPECT_EQ(kinds(result->receipts), customerAndMerchant);

    ASSERT_TRUE(
        run([&](ZvtSession& s) { return s.startReversal(*ReceiptNumber::fromInt(*paid.receiptNumber)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation);
    // A reversal is tied to its payment by the trace number of the payment, although the command
    // names the receipt number.
    EXPECT_EQ(result->statusInformation->originalTraceNumber, paid.traceNumber);
    // A reversed payment stays in the list and is only marked, so index 0 is still the first
    // payment.
    EXPECT_TRUE(simulator->bookedTransactions()[0].reversed);

    // The same reversal again. The terminal takes the command and then aborts it, so the code is
    // in resultCode and not in refusalErrorId.
    ASSERT_TRUE(
        run([&](ZvtSession& s) { return s.startReversal(*ReceiptNumber::fromInt(*paid.receiptNumber)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::AbortedByTerminal);
    EXPECT_EQ(result->resultCode, 0xB4); // already reversed

    // A second payment, so that the end of day has something to add up once the first one is
    // reversed. Its amount differs so the two cannot be confused.
    ASSERT_TRUE(run([](ZvtSession& s) { return s.startPayment(cents(958)); }));
    ASSERT_TRUE(result->transactionBooked());

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startStatusEnquiry(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->completion);
    EXPECT_EQ(result->completion->softwareVersion, u"VN-SIM 1.0");
    EXPECT_EQ(result->completion->terminalStatus, 0x00);

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startEndOfDay(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    // Both optionals are checked before the totals below are read. singleTotals is what marks a
    // status as that of an end of day.
    ASSERT_TRUE(result->statusInformation && result->statusInformation->singleTotals);
    EXPECT_EQ(result->statusInformation->amountCents, 958); // the reversed payment is not in it
    // One payment with 958 cents. If the reversed one were counted, this would be two payments and
    // 2192.
    EXPECT_EQ(result->statusInformation->singleTotals->eurocard, (SingleTotals::SchemeTotal{1, 958}));
    EXPECT_EQ(kinds(result->receipts), QList<ReceiptKind>{ReceiptKind::Administration});

    ASSERT_TRUE(run([](ZvtSession& s) { return s.startLogOff(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    // One connection for each run above: registration, two payments, repeated receipt, two
    // reversals, status enquiry, end of day and log-off. Adding a step changes the number.
    EXPECT_EQ(simulator->connectionCount(), 9);
}

// A terminal that does not keep to the rules -----------------------------------------------------

struct HostileCase {
    const char* name;
    std::function<void(SimulatorOptions&)> terminal;
    // nullptr leaves the settings alone, including the session's default run limit.
    std::function<void(SessionSettings&)> tune; // on top of the short T3 and T4
    Owner owner;
    bool cashierAborts; // at the first intermediate status
    SessionOutcome outcome;
    SessionEndReason reason;
    // What the result keeps at the end. For a booked payment that is 0x00, even when the terminal
    // sends a decline and an abort afterwards.
    std::optional<quint8> resultCode;
    bool booked;
    // How many status informations the owner turned down and the result lists as such.
    int refusedStatuses = 0;
    // Tells a wait cut off by the run limit from one ended by T4, as both give the reason
    // CompletionTimeout.
    bool runLimitReached = false;
    // Counts answers to the cashier's abort only. When the session aborts by itself after a
    // time-out, this stays 0 even if the terminal agrees.
    int abortsAccepted = 0;
    int abortsRefused = 0;
};

class HostileTerminals : public testing::TestWithParam<HostileCase>, public SessionFixture {};

// Two promises are tested: once the owner has acknowledged a payment, nothing the terminal sends
// later takes it back, and every run ends however long the terminal keeps talking.
TEST_P(HostileTerminals, CannotUnbookAPaymentNorHoldTheRunOpen) {
    const HostileCase& c = GetParam();
    SimulatorOptions options;
    c.terminal(options);
    ASSERT_TRUE(startSimulator(options));
    SessionSettings s = settings(simulator->port());
    if (c.tune)
        c.tune(s);
    makeSession(s, c.owner);
    if (c.cashierAborts) {
        // Asks until the terminal has answered once. Statuses that come after the answer trigger
        // no further abort, which is why the cases can expect exactly one.
        QObject::connect(session.get(), &ZvtSession::intermediateStatus, [this] {
            if (abortsAccepted + abortsRefused == 0)
                session->requestAbort();
        });
    }

    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(1234)); }));

    EXPECT_EQ(result->outcome, c.outcome) << sessionOutcomeName(result->outcome);
    EXPECT_EQ(result->reason, c.reason) << sessionEndReasonName(result->reason);
    EXPECT_EQ(result->resultCode, c.resultCode);
    EXPECT_EQ(result->transactionBooked(), c.booked);
    EXPECT_EQ(result->refusedStatuses.size(), c.refusedStatuses);
    EXPECT_EQ(result->runLimitReached, c.runLimitReached);
    EXPECT_EQ(abortsAccepted, c.abortsAccepted);
    EXPECT_EQ(abortsRefused, c.abortsRefused);
    // The error id is only set by a refusal, so it is compared only where one is expected.
    if (c.abortsRefused > 0) {
        EXPECT_EQ(abortRefusalId, 0x83);
    }
    if (c.booked) {
        // The terminal's booking is the one the result keeps, with its receipt number and trace.
        ASSERT_TRUE(vn::test::waitUntil([this] { return !simulator->bookedTransactions().isEmpty(); }, 1s));
        const simulator::Transaction& booked = simulator->bookedTransactions().first();
        ASSERT_TRUE(result->bookedStatus);
        EXPECT_EQ(result->bookedStatus->receiptNumber, booked.receiptNumber);
        EXPECT_EQ(result->bookedStatus->traceNumber, booked.trace);
        // A status that follows the booked one must not take its place here, even if the owner
        // acknowledged it, as in declineAfterTheBookedStatusIsAcknowledged.
        EXPECT_TRUE(result->statusInformation &&
                    result->statusInformation->sameMessage(*result->bookedStatus));
        EXPECT_TRUE(result->statusAcknowledged);
        // What was refused has to be another transaction than the one booked, or the result would
        // contradict itself.
        for (const StatusInformation& refused : result->refusedStatuses)
            EXPECT_NE(refused.traceNumber, booked.trace);
    } else {
        EXPECT_FALSE(result->bookedStatus);
    }
}

// A second status information with result code 05, sent after the first one in the same command.
void secondDecline(SimulatorOptions& o) {
    o.secondStatus = 0x05;
}

// Statuses every 50 ms, each of which restarts T4: only the run limit ends the wait.
void endlessStatuses(SimulatorOptions& o) {
    o.intermediateEvery = 50ms;
}

// Shorter than the T4 of 1.5 s, so with a status every 50 ms the run limit is the first to expire.
void runLimitOfASecond(SessionSettings& s) {
    s.runLimit = 1s;
}

// The values after the booking are, in order: refused statuses, run limit reached, aborts accepted
// and aborts refused. A row ending in 0, false, 0, 1 expects just one refused abort. Rows with
// Owner::Judging accept the first status and refuse the differing second one, hence their single
// refused status.
INSTANTIATE_TEST_SUITE_P(
    Session, HostileTerminals,
    testing::Values(
        // 04 0F 00 acknowledged, receipts, then 04 0F 05 and 06 1E 05: the booking stands.
        HostileCase{"declineAfterTheBookedStatusIsRefused", secondDecline, nullptr, Owner::Judging, false,
                    SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x00, true, 1},
        HostileCase{"declineAfterTheBookedStatusIsAcknowledged", secondDecline, nullptr, Owner::Acknowledge,
                    false, SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x00, true},
        // A second payment in the same command: refused, so the terminal has no reason to book it.
        HostileCase{"secondPaymentAfterTheBookedOne", [](SimulatorOptions& o) { o.secondStatus = 0x00; },
                    nullptr, Owner::Judging, false, SessionOutcome::AbortedByTerminal,
                    SessionEndReason::TerminalAborted, 0x00, true, 1},
        // The other order: declined (PIN wrong), then paid after the retry.
        HostileCase{"paidAfterADecline",
                    [](SimulatorOptions& o) {
                        // The decline is acknowledged too, but acknowledging a failed status books
                        // nothing. Only the 00 that follows does, and it replaces 0x55 as the
                        // result code.
                        o.declineCode = 0x55;
                        o.secondStatus = 0x00;
                    },
                    nullptr, Owner::Acknowledge, false, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true},
        HostileCase{"endlessStatusesMeetTheRunLimit", endlessStatuses, runLimitOfASecond, Owner::Acknowledge,
                    false, SessionOutcome::AbortedByTerminal, SessionEndReason::CompletionTimeout, 0x6C,
                    false, 0, true},
        // A 04 FF naming 99 minutes lengthens T4, but not past the run limit.
        HostileCase{"terminalTimeOutCutAtTheRunLimit",
                    [](SimulatorOptions& o) {
                        // The terminal goes quiet after naming its time, so nothing but the
                        // session's own clock can end this run.
                        o.waitForCard = true;
                        o.intermediateTimeoutMinutes = 99;
                    },
                    [](SessionSettings& s) {
                        // T4 is set below the run limit on purpose. If the 99 minutes were
                        // ignored, T4 would end the run after 300 ms without reaching the limit.
                        // That the limit is reported as reached shows the longer time was taken
                        // over and then cut.
                        s.runLimit = 1s;
                        s.t4 = 300ms;
                    },
                    Owner::Acknowledge, false, SessionOutcome::AbortedByTerminal,
                    SessionEndReason::CompletionTimeout, 0x6C, false, 0, true},
        // The abort is taken, the 06 1E never comes, the statuses go on: T3 after the 80 00.
        HostileCase{"abortTakenButStatusesGoOn",
                    [](SimulatorOptions& o) {
                        // The limit expires after 1 s and the session aborts. The statuses that
                        // keep coming must not extend the T3 of 500 ms that follows, so the run is
                        // over after about 1.5 s.
                        endlessStatuses(o);
                        o.abortWithoutEnd = true;
                    },
                    runLimitOfASecond, Owner::Acknowledge, false, SessionOutcome::Unknown,
                    SessionEndReason::CompletionTimeout, std::nullopt, false, 0, true},
        // The abort is refused and the statuses go on: one more T4, not restarted.
        HostileCase{"abortRefusedAndStatusesGoOn",
                    [](SimulatorOptions& o) {
                        // Here the wait after the limit is a whole T4, so the run takes about 1 s
                        // plus 1.5 s, still well inside the guard in run().
                        endlessStatuses(o);
                        o.refuseAbort = true;
                    },
                    runLimitOfASecond, Owner::Acknowledge, false, SessionOutcome::Unknown,
                    SessionEndReason::CompletionTimeout, std::nullopt, false, 0, true},
        // The cashier's cancel is taken, then only statuses: at most T4 from the 80 00.
        HostileCase{"cashierAbortTakenButStatusesGoOn",
                    [](SimulatorOptions& o) {
                        // No run limit is set for this case, so the end has to come from T4 alone.
                        // If each status restarted it, as it does before an abort, the run would
                        // not end in time.
                        endlessStatuses(o);
                        o.abortWithoutEnd = true;
                    },
                    nullptr, Owner::Acknowledge, true, SessionOutcome::Unknown,
                    SessionEndReason::CompletionTimeout, std::nullopt, false, 0, false, 1},
        HostileCase{"cashierAbortTaken", [](SimulatorOptions& o) { o.waitForCard = true; }, nullptr,
                    Owner::Acknowledge, true, SessionOutcome::AbortedByTerminal,
                    SessionEndReason::TerminalAborted, 0x6C, false, 0, false, 1},
        // Too late to cancel: the owner hears it, and the payment goes through.
        HostileCase{"cashierAbortRefused",
                    [](SimulatorOptions& o) {
                        // Keeps the card away long enough for the abort to be asked for and
                        // refused before the payment goes on.
                        o.cardDelay = 300ms;
                        o.refuseAbort = true;
                    },
                    nullptr, Owner::Acknowledge, true, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true, 0, false, 0, 1},
        HostileCase{"floodOfStatusesBeforeTheCard", [](SimulatorOptions& o) { o.intermediateFlood = 500; },
                    nullptr, Owner::Acknowledge, false, SessionOutcome::Completed,
                    SessionEndReason::TerminalCompleted, 0x00, true}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// What the stand-in's odd status informations look like to the owner. The owner refuses each, so
// nothing is booked by the run under test.
struct StatusShapeCase {
    const char* name;
    std::function<void(SimulatorOptions&)> terminal;
    // Required for commands that refer to an earlier payment; the reversal reads its receipt
    // number from there.
    bool afterPayment; // a payment of 12,34 booked first (and reversed by the command, if a reversal)
    enum class Command { Payment, Reversal, RepeatReceipt } command;
    // `paid` is null unless afterPayment is set, so only such rows may dereference it.
    std::function<void(const StatusInformation& status, const StatusInformation* paid)> check;
};

// The session passes these statuses on instead of judging them, so the checks show what an owner
// has to look at before acknowledging.
class StatusShapes : public testing::TestWithParam<StatusShapeCase>, public SessionFixture {};

// Works in two stages on one simulator: an ordinary payment where the case needs one, then the
// command under test with a changed terminal and an owner who refuses.
TEST_P(StatusShapes, ReachTheOwnerAsTheTerminalSentThem) {
    const StatusShapeCase& c = GetParam();
    ASSERT_TRUE(startSimulator({}));
    makeSession(settings(simulator->port()), Owner::Acknowledge);
    std::optional<StatusInformation> paid;
    if (c.afterPayment) {
        ASSERT_TRUE(run([](ZvtSession& s) { return s.startPayment(cents(1234)); }));
        ASSERT_TRUE(result->transactionBooked());
        // Copied before the second run clears result.
        paid = result->bookedStatus;
    }
    // Changes the options of the running simulator, so the payment booked above stays in its
    // books. Doing this earlier would distort that first payment as well.
    c.terminal(simulator->options());
    // A new session with another owner. The old one would acknowledge the odd status.
    makeSession(settings(simulator->port()), Owner::Refuse);
    ASSERT_TRUE(run([&](ZvtSession& s) {
        switch (c.command) {
        case StatusShapeCase::Command::Payment:
            return s.startPayment(cents(1234));
        case StatusShapeCase::Command::Reversal:
            return s.startReversal(*ReceiptNumber::fromInt(*paid->receiptNumber));
        case StatusShapeCase::Command::RepeatReceipt:
            // Leaves the switch for the return below, so that the lambda returns a value on every
            // path.
            break;
        }
        return s.startRepeatReceipt(true);
    }));
    ASSERT_TRUE(lastStatus);
    c.check(*lastStatus, paid ? &*paid : nullptr);
    // The status was delivered once and the refusal reached the result.
    EXPECT_EQ(result->refusedStatuses.size(), 1);
}

using Command = StatusShapeCase::Command;

INSTANTIATE_TEST_SUITE_P(
    Session, StatusShapes,
    testing::Values(
        StatusShapeCase{"noAmount", [](SimulatorOptions& o) { o.statusShape.noAmount = true; }, false,
                        Command::Payment,
                        [](const StatusInformation& s, const StatusInformation*) {
                            // A missing amount does not make the status unreadable, so readable()
                            // alone does not tell an owner that the amount is known.
                            EXPECT_FALSE(s.amountCents);
                            EXPECT_TRUE(s.readable());
                        }},
        StatusShapeCase{"amountNotBcd", [](SimulatorOptions& o) { o.statusShape.badAmount = true; }, false,
                        Command::Payment,
                        [](const StatusInformation& s, const StatusInformation*) {
                            EXPECT_FALSE(s.amountCents);
                            // The amount is empty here too, but the bad field is recorded, which
                            // tells it from one that was not sent. value(0) gives a default
                            // element for an empty list, so a missing entry fails the comparison
                            // instead of crashing.
                            EXPECT_EQ(s.unparsed.badValues.value(0).id, bmp::amount);
                        }},
        StatusShapeCase{"twoResultCodes",
                        [](SimulatorOptions& o) { o.statusShape.duplicateResultCode = true; }, false,
                        Command::Payment,
                        [](const StatusInformation& s, const StatusInformation*) {
                            // With two result codes neither is preferred. The status counts as
                            // unreadable and conflictingBmp names the field.
                            EXPECT_FALSE(s.readable());
                            EXPECT_EQ(s.conflictingBmp, bmp::resultCode);
                        }},
        StatusShapeCase{"noResultCode", [](SimulatorOptions& o) { o.statusShape.noResultCode = true; }, false,
                        Command::Payment,
                        [](const StatusInformation& s, const StatusInformation*) {
                            EXPECT_FALSE(s.readable());
                            // The other fields are still decoded, although the status as a whole
                            // cannot be read as success or failure.
                            EXPECT_EQ(s.amountCents, 1234);
                        }},
        StatusShapeCase{"otherAmount", [](SimulatorOptions& o) { o.statusShape.amountDelta = -34; }, false,
                        Command::Payment,
                        [](const StatusInformation& s, const StatusInformation*) {
                            EXPECT_TRUE(s.succeeded());
                            // 1234 - 34 = 1200. The status succeeds although 1234 was asked for,
                            // so comparing the amounts is left to the owner.
                            EXPECT_EQ(s.amountCents, 1200);
                        }},
        StatusShapeCase{"reversalOfAnotherTrace",
                        [](SimulatorOptions& o) { o.statusShape.wrongOriginalTrace = true; }, true,
                        Command::Reversal,
                        [](const StatusInformation& s, const StatusInformation* paid) {
                            EXPECT_TRUE(s.succeeded());
                            // Needed before the comparison, because an empty optional also differs
                            // from the paid trace number and would let the next line pass.
                            ASSERT_TRUE(s.originalTraceNumber);
                            EXPECT_NE(s.originalTraceNumber, paid->traceNumber);
                        }},
        StatusShapeCase{"repeatReceiptGivesTheEndOfDay",
                        [](SimulatorOptions& o) { o.repeatReceiptEndOfDay = true; }, true,
                        Command::RepeatReceipt,
                        [](const StatusInformation& s, const StatusInformation* paid) {
                            EXPECT_TRUE(s.succeeded());
                            // The same amount as the payment, since that is the day's only one.
                            // The amount therefore does not show which of the two this is; the
                            // totals and the missing receipt number and card number do.
                            EXPECT_EQ(s.amountCents, 1234);
                            EXPECT_TRUE(s.singleTotals);
                            EXPECT_NE(s.traceNumber, paid->traceNumber);
                            EXPECT_FALSE(s.receiptNumber);
                            EXPECT_FALSE(s.pan);
                        }},
        StatusShapeCase{"repeatReceiptGivesAPaymentKeyedAtTheTerminal",
                        [](SimulatorOptions& o) { o.repeatReceiptForeign = 1234; }, true,
                        Command::RepeatReceipt,
                        [](const StatusInformation& s, const StatusInformation* paid) {
                            EXPECT_TRUE(s.succeeded());
                            // Amount and card number look like the payment asked about. Only the
                            // receipt number and the trace number show that it is another one.
                            EXPECT_EQ(s.amountCents, 1234);
                            EXPECT_TRUE(s.pan);
                            ASSERT_TRUE(s.receiptNumber);
                            EXPECT_NE(s.receiptNumber, paid->receiptNumber);
                            EXPECT_NE(s.traceNumber, paid->traceNumber);
                        }}),
    [](const testing::TestParamInfo<StatusShapeCase>& info) { return info.param.name; });

// Trace ------------------------------------------------------------------------------------------

QStringList traceLines;

// Keeps the trace lines and swallows every other message while it is installed. The category may
// be null, and the view compares its characters, not the pointers.
void collectTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArrayView(context.category) == "vn.zvt.trace")
        traceLines.append(message);
}

TEST_F(Session, TraceShowsEveryApduWithoutPasswordOrCardNumber) {
    ASSERT_TRUE(startSimulator({}));
    SessionSettings s = settings(simulator->port());
    s.trace = true;
    makeSession(s);
    // The list outlives a single test, so leftovers would upset the count below.
    traceLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTrace);
    // The result is stored instead of asserted here, because a failing ASSERT returns at once and
    // would leave collectTrace installed for the tests that follow.
    const bool ran = run([](ZvtSession& session) { return session.startRefund(cents(500)); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ran);
    ASSERT_EQ(result->outcome, SessionOutcome::Completed);

    // refund, 80 00, 2 x 04 FF, 04 0F, 2 x 06 D3, 06 0F and the six answers
    EXPECT_EQ(traceLines.size(), 14);
    // The three password bytes are masked while the rest stays legible: 04 introduces the amount
    // and 500 cents are 00 00 00 00 05 00, two digits to a byte.
    EXPECT_TRUE(traceLines.first().startsWith(u"ECR -> PT 06 31 0D ** ** ** 04 00 00 00 00 05 00"))
        << traceLines.first().toStdString();
    // Goes through all lines, as the card number could appear in the status information or in a
    // receipt and not just in the command.
    for (const QString& line : traceLines) {
        EXPECT_FALSE(line.contains(u"12 34 56")) << line.toStdString();
        EXPECT_FALSE(line.contains(u"EE EE EE 12 34")) << line.toStdString();
    }
}

} // namespace
} // namespace vn_zvt
