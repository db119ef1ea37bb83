// The session on the serial line: against the stand-in terminal's serial mode over a
// pseudo-terminal pair, with short T2, T3 and T4. How payments end when frames are refused,
// corrupted or no longer answered, what a port that cannot be opened gives, the trace, and the
// search for the terminal's port.

#include "pty_line.h"
#include "simulator_messages.h"
#include "vn_zvt/serial_link.h"
#include "vn_zvt/serial_port_search.h"
#include "vn_zvt/zvt_session.h"
#include "zvt_terminal_simulator.h"
#include "zvt_test_support.h"

#include "test_support.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vn_zvt {
namespace {

using namespace std::chrono_literals;
using simulator::PtyLine;
using simulator::SimulatorOptions;
using simulator::TerminalSimulator;
using test::PrintTo;

// How long a sender waits for the ACK of a frame before it sends it again. A frame goes out at
// most three times, so a line that stays silent is given up after about 900 ms.
constexpr auto t2 = 300ms;
constexpr auto t3 = 500ms; // well below three times T2: the session gives up on the abort first
// Longer than the 900 ms that three unanswered transmissions take, so a frame can use up its
// repeats before the wait for the terminal's next message runs out.
constexpr auto t4 = 1500ms;

// Both ends of the line use these values: the simulator, the session and the terminal played in
// the booking test. T1 and the rest keep their defaults.
SerialTimeouts shortTimeouts() {
    SerialTimeouts timeouts;
    timeouts.t2 = t2;
    return timeouts;
}

// Kept apart from testing::Test so that it can be mixed into parameterised suites and plain ones
// alike. GoogleTest builds a new object for each test, so each has its own directory, simulator
// and session.
class SerialFixture {
public:
    // The port is a path inside the test's temporary directory, so tests running side by side
    // cannot meet on one name. The default name is the one the simulator listens on.
    QString portPath(const char* name = "ttyZVT") const { return dir.filePath(QLatin1String(name)); }

    // Overrides the path and both timeouts whatever the caller set; the other options pass
    // through. The simulator is stored before listen() is tried, so a caller can still read its
    // errorString() after a false.
    bool startSimulator(SimulatorOptions options) {
        options.serialPath = portPath();
        options.serialTimeouts = shortTimeouts();
        options.ackTimeout = 3s;
        simulator = std::make_unique<TerminalSimulator>(std::move(options));
        return simulator->listen();
    }

    // The port searches pass an empty name here and give their candidates through setPorts()
    // instead.
    SerialSettings serial(const QString& port) const {
        SerialSettings s;
        s.portName = port;
        s.timeouts = shortTimeouts();
        return s;
    }

    // Only prepares the session; the port is opened when a command starts, which is why a missing
    // port shows up in the result and not here. Calling it again replaces the session.
    void makeSession(const QString& port, bool trace = false) {
        SessionSettings s;
        s.password = Password::fromDigits(u"123456");
        s.t3 = t3;
        s.t4 = t4;
        s.trace = trace;
        session = std::make_unique<ZvtSession>(s, serialLinkFactory(serial(port)));
        QObject::connect(session.get(), &ZvtSession::finished,
                         [this](const SessionResult& r) { result = r; });
        // The owner stores the result, then acknowledges.
        QObject::connect(session.get(), &ZvtSession::statusInformation, [this](const StatusInformation&) {
            // Acknowledges from the event loop and not from inside the signal. With the session as
            // context object the call is dropped if the session is destroyed within the 20 ms.
            QTimer::singleShot(20ms, session.get(), [this] { session->acknowledgeStatus(); });
        });
    }

    // Starts one command and blocks until the session has finished. True means only that a result
    // came, be it success or failure; false means that the command was refused at the start or
    // that 10 s passed without an end.
    bool run(const std::function<bool(ZvtSession&)>& start) {
        // Without this the result of an earlier command would pass for the one of a command that
        // timed out.
        result.reset();
        QEventLoop loop;
        // Queued, because finished may come while start() is still running. A direct quit() would
        // then hit a loop that is not yet executing, have no effect, and leave exec() waiting for
        // the guard below. The result is stored by the direct connection from makeSession, so it
        // is there before the loop ends.
        QObject::connect(session.get(), &ZvtSession::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        // Guard against a session that never finishes. T4 and T3 together take 2 s, so 10 s leaves
        // ample room. The local loop is the context, so a leftover timer cannot end a later run.
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        if (!start(*session))
            return false;
        loop.exec();
        return result.has_value();
    }

    // Declared first and so destroyed last: the session goes before the simulator, and the
    // directory with the port paths after both.
    QTemporaryDir dir;
    std::unique_ptr<TerminalSimulator> simulator;
    std::unique_ptr<ZvtSession> session;
    std::optional<SessionResult> result;
};

// For amounts known to be valid: the result of fromCents is dereferenced unchecked.
Amount cents(qint64 value) {
    return *Amount::fromCents(value);
}

// Payments ----------------------------------------------------------------------------------------

struct SerialPaymentCase {
    const char* name;
    // Adjusts the simulator's options for the case; null leaves the defaults.
    std::function<void(SimulatorOptions&)> terminal;
    SessionOutcome outcome;
    SessionEndReason reason;
    // Empty when no status information reached the session. It can be set although the outcome is
    // open, as in silentAfterTheStatus with 0x00.
    std::optional<quint8> resultCode;
    // Independent of the outcome: a payment can be Unknown and booked. It is checked on both
    // sides, in the session's result and in the simulator's transactions.
    bool booked;
    int receipts = 0;
    std::optional<LinkFailure> linkFailure = std::nullopt;
};

class SerialPayments : public testing::TestWithParam<SerialPaymentCase>, public SerialFixture {};

TEST_P(SerialPayments, EndAsTheTerminalAndTheLineLetThem) {
    const SerialPaymentCase& c = GetParam();
    SimulatorOptions options;
    // Calling an empty std::function would throw, and textBlockReceipts passes none.
    if (c.terminal)
        c.terminal(options);
    ASSERT_TRUE(startSimulator(options)) << simulator->errorString().toStdString();
    makeSession(portPath());

    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(1234)); }));

    EXPECT_EQ(result->outcome, c.outcome)
        << sessionOutcomeName(result->outcome) << " " << result->errorText.toStdString();
    EXPECT_EQ(result->reason, c.reason) << sessionEndReasonName(result->reason);
    EXPECT_EQ(result->resultCode, c.resultCode);
    EXPECT_EQ(result->transactionBooked(), c.booked);
    EXPECT_EQ(result->linkFailure, c.linkFailure);
    // The run ends with the session, and the simulator may record its transaction a moment later,
    // so the test gives it time before counting.
    if (c.booked) {
        EXPECT_TRUE(vn::test::waitUntil([this] { return !simulator->bookedTransactions().isEmpty(); }, 2s));
    }
    // Exactly one, also where frames were repeated: a repeat must not book the payment twice.
    EXPECT_EQ(simulator->bookedTransactions().size(), c.booked ? 1 : 0);
    EXPECT_EQ(result->receipts.size(), c.receipts);
    // Not tied to booked: silentAfterTheStatus is booked but has no receipts, since the line fell
    // silent before them.
    if (c.outcome == SessionOutcome::Completed) {
        EXPECT_TRUE(result->receiptText(ReceiptKind::Merchant).contains(u"Betrag EUR 12,34"));
        ASSERT_TRUE(result->statusInformation);
        EXPECT_EQ(result->statusInformation->amountCents, 1234);
    }
}

// The refusal cases sit on both sides of the limit of three transmissions: two bad ones leave a
// third that succeeds, three use them all up. Who lost the frame decides the outcome. With
// nakFirst = 3 the payment never got through, so it is Failed; with badCrcFirst = 3 only the
// answer is lost, so it is Unknown. Trailing fields left out mean no receipts and no link failure.
INSTANTIATE_TEST_SUITE_P(
    Session, SerialPayments,
    testing::Values(
        SerialPaymentCase{"textBlockReceipts", nullptr, SessionOutcome::Completed,
                          SessionEndReason::TerminalCompleted, 0x00, true, 2},
        SerialPaymentCase{"lineReceipts", [](SimulatorOptions& o) { o.lineReceipts = true; },
                          SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true, 2},
        SerialPaymentCase{"declined", [](SimulatorOptions& o) { o.declineCode = 0x05; },
                          SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x05, false,
                          2},
        SerialPaymentCase{"abortedAtTheTerminal", [](SimulatorOptions& o) { o.abortCode = 0x6C; },
                          SessionOutcome::AbortedByTerminal, SessionEndReason::TerminalAborted, 0x6C, false},
        // The payment refused twice by the terminal's transport, taken the third time.
        SerialPaymentCase{"twoNaksThenTaken", [](SimulatorOptions& o) { o.nakFirst = 2; },
                          SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true, 2},
        // Refused three times: the terminal never had it.
        SerialPaymentCase{"threeNaks", [](SimulatorOptions& o) { o.nakFirst = 3; }, SessionOutcome::Failed,
                          SessionEndReason::ConnectionLost, std::nullopt, false, 0,
                          LinkFailure::NotAcknowledged},
        // The terminal's 80 00 00 arrives broken twice; the session's NAKs bring it again.
        SerialPaymentCase{"twoWrongCrcsThenGood", [](SimulatorOptions& o) { o.badCrcFirst = 2; },
                          SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true, 2},
        // The terminal's 80 00 00 never arrives whole: the payment was delivered, its fate is open.
        SerialPaymentCase{"threeWrongCrcs", [](SimulatorOptions& o) { o.badCrcFirst = 3; },
                          SessionOutcome::Unknown, SessionEndReason::NoAnswer, std::nullopt, false},
        SerialPaymentCase{"splitFrames", [](SimulatorOptions& o) { o.splitMessages = true; },
                          SessionOutcome::Completed, SessionEndReason::TerminalCompleted, 0x00, true, 2},
        // 80 00, 04 FF, 04 FF, then the line goes silent: T4, an abort nobody acknowledges.
        SerialPaymentCase{"silentBeforeTheStatus", [](SimulatorOptions& o) { o.dropAfter = 3; },
                          SessionOutcome::Unknown, SessionEndReason::CompletionTimeout, std::nullopt, false},
        // ... and after the acknowledged 04 0F: booked, although the completion never comes.
        SerialPaymentCase{"silentAfterTheStatus", [](SimulatorOptions& o) { o.dropAfter = 4; },
                          SessionOutcome::Unknown, SessionEndReason::CompletionTimeout, 0x00, true, 0}),
    [](const testing::TestParamInfo<SerialPaymentCase>& info) { return info.param.name; });

class SerialSession : public testing::Test, public SerialFixture {};

// One session object serves three commands in turn, and the simulator keeps its state between
// them: the 700 cents of the payment come back as the total of the end of day.
TEST_F(SerialSession, CommandsOneAfterAnotherEachOpenThePortAgain) {
    ASSERT_TRUE(startSimulator({}));
    makeSession(portPath());
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(700)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startStatusEnquiry(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->completion);
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startEndOfDay(); }));
    EXPECT_EQ(result->outcome, SessionOutcome::Completed);
    ASSERT_TRUE(result->statusInformation);
    EXPECT_EQ(result->statusInformation->amountCents, 700);
}

// The booking point on the serial line -----------------------------------------------------------

// A terminal played by the test on the line's far end: it takes the payment, sends its status
// information and then refuses the next `refusals` good frames, which begin with the cash
// register's acknowledgement of that status information. After that it stays silent.
struct BookingCase {
    const char* name;
    // With 2 the third and last transmission is taken; with 3 none is left and the acknowledgement
    // never arrives.
    int refusals;
    bool booked;
};

class SerialBookingPoint : public testing::TestWithParam<BookingCase>, public SerialFixture {};

TEST_P(SerialBookingPoint, AcknowledgementCountsOnlyOnceTheTerminalTookItsFrame) {
    const BookingCase& c = GetParam();
    PtyLine line;
    ASSERT_TRUE(line.open(portPath())) << line.errorString().toStdString();
    // The far end uses the same transport class as the session, so ACKs, repeats and CRCs are
    // handled for it and the test only supplies the APDUs.
    SerialTransport terminal(shortTimeouts(), 0, [&line](const QByteArray& bytes) { line.write(bytes); });
    QObject::connect(&line, &PtyLine::bytesRead, &terminal, &SerialTransport::receive);
    QObject::connect(&terminal, &SerialTransport::received, [&](const Apdu& apdu) {
        // Later APDUs, such as the acknowledgement or an abort, get no answer, which leaves the
        // session without a completion.
        if (apdu.code() != 0x0601)
            return;
        simulator::Transaction payment;
        payment.cents = 1234;
        payment.trace = 7;
        payment.receiptNumber = 7;
        payment.when = QDateTime::currentDateTime();
        // Both are queued at once, but the status information leaves only after the ACK for the 80
        // 00 has come in.
        terminal.send(simulator::makeApdu(0x80, 0x00, {}));
        terminal.send(simulator::statusInformation(payment, {}, QStringLiteral("52523535"), Charset::Cp437));
        // Set only now, since earlier it would refuse the payment itself. The ACK bytes for the
        // two frames just sent are not frames and do not use up the count.
        terminal.refuseGoodFrames(c.refusals);
    });
    makeSession(portPath());

    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(1234)); }));

    // The terminal never gives its final word: the outcome is open either way ...
    EXPECT_EQ(result->outcome, SessionOutcome::Unknown) << sessionOutcomeName(result->outcome);
    ASSERT_TRUE(result->statusInformation);
    // ... and the payment is booked only if the acknowledgement got through.
    EXPECT_EQ(result->transactionBooked(), c.booked);
    // The status information is kept as received in each case; bookedStatus is filled only when
    // the acknowledgement was taken too.
    EXPECT_EQ(result->bookedStatus.has_value(), c.booked);
}

INSTANTIATE_TEST_SUITE_P(Session, SerialBookingPoint,
                         testing::Values(BookingCase{"acknowledgementTakenAtOnce", 0, true},
                                         BookingCase{"acknowledgementTakenOnTheLastRepeat", 2, true},
                                         BookingCase{"acknowledgementRefusedThreeTimes", 3, false}),
                         [](const testing::TestParamInfo<BookingCase>& info) { return info.param.name; });

// Ports that cannot be opened -------------------------------------------------------------------

TEST_F(SerialSession, PortThatDoesNotExistFailsAtOnceNamingIt) {
    const QString missing = portPath("ttyMissing");
    makeSession(missing);
    // The start itself succeeds even though the port is missing; the failure arrives through
    // finished like any other result.
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(100)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::NotConnected);
    EXPECT_EQ(result->reason, SessionEndReason::ConnectFailed);
    EXPECT_EQ(result->linkFailure, LinkFailure::PortNotFound);
    EXPECT_TRUE(result->errorText.contains(missing)) << result->errorText.toStdString();
}

TEST_F(SerialSession, PortHeldByAnotherProgramIsReportedBusy) {
    ASSERT_TRUE(startSimulator({}));
    // QSerialPort opens a port for exclusive use, so while this object lives the session's own
    // attempt must fail.
    QSerialPort other(portPath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    makeSession(portPath());
    ASSERT_TRUE(run([](ZvtSession& session) { return session.startPayment(cents(100)); }));
    EXPECT_EQ(result->outcome, SessionOutcome::NotConnected);
    EXPECT_EQ(result->linkFailure, LinkFailure::PortBusy);
    EXPECT_TRUE(result->errorText.contains(portPath())) << result->errorText.toStdString();
    // Nothing may have reached the terminal, or NotConnected would be a wrong answer about the
    // payment.
    EXPECT_TRUE(simulator->received().isEmpty());
}

TEST(SerialPortProblems, SayWhatStaffCanDo) {
    const PortOpenProblem missing =
        describePortOpenProblem(QStringLiteral("/dev/ttyUSB7"), QSerialPort::DeviceNotFoundError, {});
    EXPECT_EQ(missing.failure, LinkFailure::PortNotFound);
    EXPECT_TRUE(missing.detail.contains(u"/dev/ttyUSB7"));
    // A device file that exists and that this user may use: another program has it.
    const PortOpenProblem busy =
        describePortOpenProblem(QStringLiteral("/dev/null"), QSerialPort::PermissionError, {});
    EXPECT_EQ(busy.failure, LinkFailure::PortBusy);
    EXPECT_TRUE(busy.detail.contains(u"/dev/null"));
}

// Trace -------------------------------------------------------------------------------------------

QStringList traceLines;

// Qt takes a plain function pointer as message handler, so nothing can be captured and the lines
// go to a global list. Messages of other categories are swallowed while it is installed.
void collectTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArrayView(context.category) == "vn.zvt.trace")
        traceLines.append(message);
}

TEST_F(SerialSession, TraceShowsApdusMaskedAndTheTransportsEvents) {
    SimulatorOptions options;
    // One fault in each direction: the terminal refuses the refund's first transmission, and its
    // own first answer arrives with a wrong CRC. Together they produce the NAK, repeat and CRC
    // lines looked for below.
    options.nakFirst = 1;
    options.badCrcFirst = 1;
    ASSERT_TRUE(startSimulator(options));
    makeSession(portPath(), true);
    traceLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTrace);
    // The result is kept and asserted only after the old handler is back: a failing ASSERT returns
    // from the test at once and would leave the collecting handler installed.
    const bool ran = run([](ZvtSession& session) { return session.startRefund(cents(500)); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ran);
    ASSERT_EQ(result->outcome, SessionOutcome::Completed);

    const auto has = [](const char* text) {
        return std::any_of(traceLines.cbegin(), traceLines.cend(),
                           [text](const QString& line) { return line.contains(QLatin1String(text)); });
    };
    // The three password bytes show as asterisks while the amount stays readable: 500 cents are 00
    // 00 00 00 05 00 in packed decimal digits.
    EXPECT_TRUE(has("ECR -> PT 06 31 0D ** ** ** 04 00 00 00 00 05 00"));
    EXPECT_TRUE(has("PT -> ECR 04 0F"));
    EXPECT_TRUE(has("NAK received for 06 31"));
    EXPECT_TRUE(has("repeat 1 of 06 31"));
    EXPECT_TRUE(has("NAK sent: wrong CRC"));
    EXPECT_TRUE(has("ACK received for 80 00"));
    // Goes over the whole trace, repeats included: the password 123456 would appear as 12 34 56.
    for (const QString& line : traceLines) {
        EXPECT_FALSE(line.contains(u"12 34 56")) << line.toStdString();
        EXPECT_FALSE(line.contains(u"EE EE EE 12 34")) << line.toStdString();
    }
}

// Port search -------------------------------------------------------------------------------------

TEST_F(SerialSession, SearchPassesOverMissingAndSilentPortsAndFindsTheTerminal) {
    ASSERT_TRUE(startSimulator({}));
    PtyLine silent;
    ASSERT_TRUE(silent.open(portPath("ttySilent"))) << silent.errorString().toStdString();

    SerialPortSearch search(serial(QString()));
    search.setTimePerPort(1s);
    // The terminal comes last, so the search must get past a port that fails to open and one that
    // opens but never answers. That makes the three trying signals expected below.
    search.setPorts({portPath("ttyMissing"), portPath("ttySilent"), portPath()});
    QSignalSpy trying(&search, &SerialPortSearch::trying);
    QSignalSpy found(&search, &SerialPortSearch::found);
    ASSERT_TRUE(search.start());
    ASSERT_TRUE(found.wait(10000));
    EXPECT_EQ(found.first().first().toString(), portPath());
    EXPECT_EQ(trying.size(), 3);
    // The port is free again for the app.
    QSerialPort after(portPath());
    // Opening is exclusive, so this succeeds only if the search has closed the port it found.
    EXPECT_TRUE(after.open(QIODevice::ReadWrite)) << after.errorString().toStdString();
}

TEST_F(SerialSession, SearchWithoutATerminalNamesThePortsTried) {
    PtyLine silent;
    ASSERT_TRUE(silent.open(portPath("ttySilent")));
    SerialPortSearch search(serial(QString()));
    // Only the silent port should need this time; the missing one fails on opening.
    search.setTimePerPort(500ms);
    search.setPorts({portPath("ttyMissing"), portPath("ttySilent")});
    QSignalSpy notFound(&search, &SerialPortSearch::notFound);
    ASSERT_TRUE(search.start());
    ASSERT_TRUE(notFound.wait(10000));
    const auto tried = notFound.first().first().value<QList<PortTried>>();
    // Must hold before the entries are indexed. They come in the order given to setPorts(), each
    // with its own reason.
    ASSERT_EQ(tried.size(), 2);
    EXPECT_EQ(tried[0].portName, portPath("ttyMissing"));
    EXPECT_EQ(tried[0].problem, u"port not found");
    EXPECT_EQ(tried[1].portName, portPath("ttySilent"));
    EXPECT_EQ(tried[1].problem, u"no answer");
}

} // namespace
} // namespace vn_zvt
