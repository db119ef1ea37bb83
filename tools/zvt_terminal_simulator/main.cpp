// zvt-terminal-simulator: a stand-in card terminal speaking ZVT on 127.0.0.1, for trying the app
// without a terminal.
#include "zvt_terminal_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

using vn_zvt::simulator::SimulatorOptions;
using vn_zvt::simulator::TerminalSimulator;

namespace {

// Given to the parser as the application description, so --help prints it above the option list.
// The raw string keeps its line breaks and quotation marks as typed.
const char* usage = R"(Simulates a ZVT card terminal (ECR interface over TCP) on 127.0.0.1 for trying the
Varnolt Store App without a terminal. It carries out registration, payment, reversal, refund,
repeat receipt, end of day, status enquiry, log-off and the cash register's abort, sends
receipts as text blocks (06 D3) or lines (06 D1), and books a transaction only when the cash
register acknowledges its status information. Every message in both directions is printed,
card numbers and passwords masked.

In the app, add a ZVT terminal with IP 127.0.0.1, the port given here and the password.

With --serial PATH it speaks the serial transport instead (frames with CRC, ACK/NAK, repeats) on a
pseudo-terminal whose port end is linked at PATH (Linux, macOS): give the app PATH as the
terminal's serial port. The link is removed when the program ends.

Example:  zvt-terminal-simulator --port 20007 --card-ms 2000
          zvt-terminal-simulator --port 20007 --decline 05 --decline-text "Abgelehnt"
          zvt-terminal-simulator --serial /tmp/ttyZVT --nak-first 1)";

// Gives 2 so that main can return the call directly: a bad option value ends the program with 2, a
// failed listen with 1.
int usageError(const char* message) {
    std::fprintf(stderr, "zvt-terminal-simulator: %s (see --help)\n", message);
    return 2;
}

// Empty for text that is not a decimal integer, does not fit an int or is negative: "0" gives 0,
// while "-1", "abc" and "" give nothing. Callers must test the result before they dereference it.
std::optional<int> nonNegative(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

// Reads the text as hexadecimal and refuses what does not fit one byte: "6C" gives 108, "100"
// would be 256 and gives nothing.
std::optional<quint8> hexByte(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok && value <= 0xFF ? std::optional<quint8>(quint8(value)) : std::nullopt;
}

#ifdef Q_OS_UNIX
// Carries a signal into the event loop: the handler writes to end 1, a socket notifier watches end
// 0. It is global because a signal handler is given no context of its own.
int signalPipe[2] = {-1, -1};

// Does nothing but write one byte, as write is among the few calls POSIX permits inside a signal
// handler; quitting the application from here is not. The result is held in an unused variable
// because nothing can be done about a failure at this point.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void stopOnSignals(QCoreApplication& app) {
    // Without a pipe no handler is installed, and the signals keep the action they had.
    if (::pipe(signalPipe) != 0)
        return;
    // The notifier is a child of app and is destroyed with it. The byte is never read from the
    // pipe, since the first activation already ends the event loop.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // The handlers come last, once pipe and notifier exist; a signal arriving earlier would
    // otherwise make onSignal write to descriptor -1.
    struct sigaction action {};
    action.sa_handler = onSignal;
    // An empty mask blocks no further signals while the handler runs, apart from the one being
    // handled.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}
#else
// Lets main make the same call on platforms without these signals.
void stopOnSignals(QCoreApplication&) {}
#endif

} // namespace

// Declares the options, parses the command line, checks each value while copying it into
// SimulatorOptions, and only then builds the simulator, so a bad value ends the program before
// anything is opened. After that listen() must succeed before the event loop starts. A set serial
// path selects the serial line, an empty one TCP.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zvt-terminal-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(usage));
    parser.addHelpOption();
    // Builds a switch when no value name is given, otherwise an option that takes a value. The
    // fallback becomes the parser's default, which value() returns when the option is absent.
    // Options without a fallback are told apart by isSet() below.
    const auto option = [](const char* name, const char* help, const char* value = nullptr,
                           const char* fallback = nullptr) {
        return value ? QCommandLineOption(QLatin1String(name), QString::fromUtf8(help), QLatin1String(value),
                                          fallback ? QLatin1String(fallback) : QString())
                     : QCommandLineOption(QLatin1String(name), QString::fromUtf8(help));
    };
    // The default is text and passes through the same check as a typed port. With 0 the number is
    // known only after listen(), which is why the start message asks the simulator for it.
    const QCommandLineOption port =
        option("port", "Port on 127.0.0.1 (default 20007; 0 picks a free port).", "port", "20007");
    const QCommandLineOption password = option("password",
                                               "Terminal password, 6 digits (default 123456); "
                                               "a command with another one is answered 84 37 00.",
                                               "digits", "123456");
    const QCommandLineOption terminalId =
        option("terminal-id", "Terminal id, 8 digits (default 52523535).", "digits", "52523535");
    const QCommandLineOption latin1 = option("latin1", "Texts in ISO 8859-1 instead of code page 437.");
    // Has no default, because leaving it out must mean that nothing is declined; any byte, 00
    // included, can be given as a code.
    const QCommandLineOption decline = option("decline",
                                              "Decline payments and refunds with this result code "
                                              "(hex, e.g. 05).",
                                              "code");
    // The default applies even without --decline, so the text is set whether or not a decline was
    // asked for.
    const QCommandLineOption declineText = option("decline-text",
                                                  "Text of a decline (BMP 3C, default "
                                                  "Abgelehnt).",
                                                  "text", "Abgelehnt");
    const QCommandLineOption abortCode = option("abort",
                                                "Abort payments and refunds with 06 1E and this "
                                                "result code (hex, e.g. 6C).",
                                                "code");
    const QCommandLineOption abortText = option("abort-text", "Text of that abort (TLV 1F17).", "text");
    const QCommandLineOption delay =
        option("delay-ms", "Wait this long before each message (default 0).", "ms", "0");
    const QCommandLineOption cardMs =
        option("card-ms", "Time from \"insert card\" to the card (default 0).", "ms", "0");
    const QCommandLineOption noCard =
        option("no-card", "The card never comes: the payment waits for an abort.");
    const QCommandLineOption dropAfter = option("drop-after",
                                                "Close the connection instead of sending message "
                                                "N+1 (default 0: never).",
                                                "n", "0");
    const QCommandLineOption noReceipts = option("no-receipts", "Send no receipts.");
    const QCommandLineOption receiptsFirst = option("receipts-first", "Send the receipts before the status "
                                                                      "information.");
    const QCommandLineOption lines =
        option("line-receipts", "Receipts as 06 D1 lines instead of 06 D3 blocks.");
    const QCommandLineOption split = option("split", "Cut each message into three writes.");
    const QCommandLineOption coalesce = option("coalesce", "Send whatever may go together in one write.");
    const QCommandLineOption noAckWait =
        option("no-ack-wait", "Do not wait for the cash register's answers.");
    const QCommandLineOption refuseAbort = option("refuse-abort", "Answer every abort 06 B0 with 84 83 00.");
    const QCommandLineOption ignoreAbort = option("ignore-abort", "Do not answer an abort 06 B0 at all.");
    const QCommandLineOption ackMs = option("ack-timeout-ms",
                                            "How long to wait for an answer (T3, default "
                                            "5000).",
                                            "ms", "5000");
    const QCommandLineOption quiet = option("quiet", "Do not print each message.");
    // A terminal that does not keep to the rules.
    const QCommandLineOption secondStatus = option("second-status",
                                                   "After the first status information of a payment was "
                                                   "acknowledged, send a second one with this result code "
                                                   "(hex) and end with it.",
                                                   "code");
    const QCommandLineOption repeatEndOfDay =
        option("repeat-end-of-day", "Answer Repeat Receipt with the end-of-day totals (no card, no receipt "
                                    "number).");
    // Has no default, since 0 cents is an accepted amount and cannot stand for "not given".
    const QCommandLineOption repeatForeign = option("repeat-foreign-amount",
                                                    "Answer Repeat Receipt with a payment of this many cents "
                                                    "keyed at the terminal.",
                                                    "cents");
    const QCommandLineOption statusNoAmount =
        option("status-no-amount", "Status information without amount.");
    const QCommandLineOption statusBadAmount =
        option("status-bad-amount", "Status information with an amount that is not BCD.");
    const QCommandLineOption duplicateBmp =
        option("duplicate-bmp", "Status information with two result codes (27 00 and 27 05).");
    const QCommandLineOption statusNoResult =
        option("status-no-result", "Status information without result code.");
    const QCommandLineOption amountDelta = option("status-amount-delta",
                                                  "The status information's amount differs by this many "
                                                  "cents.",
                                                  "cents", "0");
    const QCommandLineOption previousNumbers =
        option("status-previous-numbers",
               "The status information carries the trace and receipt number of the transaction before.");
    const QCommandLineOption wrongTrace =
        option("reversal-wrong-trace", "A reversal's status information names another original trace.");
    const QCommandLineOption statusEvery = option("status-every",
                                                  "Waiting for the card, send an intermediate status this "
                                                  "often, and never a card.",
                                                  "ms", "0");
    const QCommandLineOption statusFlood = option(
        "status-flood", "Before the card, send this many intermediate statuses in one write.", "n", "0");
    // Here too 0 is an accepted value, so only isSet() can tell that the option was left out.
    const QCommandLineOption statusTimeout = option("status-timeout-minutes",
                                                    "Intermediate statuses carry this time-out in minutes "
                                                    "(0-99).",
                                                    "minutes");
    const QCommandLineOption abortNoEnd =
        option("abort-no-end", "Take an abort while waiting for the card with 80 00 00, "
                               "then never end the command.");
    // Giving this option switches the transport; the port is still parsed and checked, but the
    // start code for TCP is not reached.
    const QCommandLineOption serial = option("serial",
                                             "Speak the serial transport on a pseudo-terminal linked at "
                                             "this path instead of TCP.",
                                             "path");
    const QCommandLineOption nakFirst =
        option("nak-first", "Serial: refuse the first N good frames with NAK (default 0).", "n", "0");
    const QCommandLineOption badCrcFirst =
        option("bad-crc-first", "Serial: send the first N frames with a wrong CRC (default 0).", "n", "0");
    const QCommandLineOption receiptLinesOption =
        option("receipt-lines", "Add N lines to each customer and merchant receipt (default 0).", "n", "0");
    // Each option declared above must be in one of these two lists. The parser treats one that is
    // not registered as unknown and ends the program when it is typed.
    parser.addOptions({serial, nakFirst, badCrcFirst, receiptLinesOption});
    parser.addOptions({port,           password,       terminalId,      latin1,
                       decline,        declineText,    abortCode,       abortText,
                       delay,          cardMs,         noCard,          dropAfter,
                       noReceipts,     receiptsFirst,  lines,           split,
                       coalesce,       noAckWait,      refuseAbort,     ignoreAbort,
                       ackMs,          quiet,          secondStatus,    repeatEndOfDay,
                       repeatForeign,  statusNoAmount, statusBadAmount, duplicateBmp,
                       statusNoResult, amountDelta,    previousNumbers, wrongTrace,
                       statusEvery,    statusFlood,    statusTimeout,   abortNoEnd});
    // Ends the program itself after --help and on unknown options or missing values, so the code
    // below deals only with the content of the values.
    parser.process(app);

    SimulatorOptions options;
    const std::optional<int> portValue = nonNegative(parser.value(port));
    // The upper bound must be tested before the cast: 65536 would wrap to 0 in a quint16 and
    // quietly ask for a free port.
    if (!portValue || *portValue > 65535)
        return usageError("invalid --port");
    options.port = quint16(*portValue);
    options.password = parser.value(password);
    // Kept as text so that leading zeros survive: "000000" is accepted, "12345" fails on its
    // length and "12a456" on the letter.
    if (options.password.size() != 6 ||
        !std::all_of(options.password.cbegin(), options.password.cend(), [](QChar c) { return c.isDigit(); }))
        return usageError("invalid --password");
    options.terminalId = parser.value(terminalId);
    // toULongLong gives 0 for text that is not a number as well as for "00000000", so the one
    // comparison refuses both.
    if (options.terminalId.size() != 8 || options.terminalId.toULongLong() == 0)
        return usageError("invalid --terminal-id");
    if (parser.isSet(latin1))
        options.charset = vn_zvt::Charset::Latin1;
    if (parser.isSet(decline)) {
        // An empty result is also what an absent option leaves behind, so it has to be refused
        // here; otherwise a mistyped code such as "5G" would pass as no decline at all.
        options.declineCode = hexByte(parser.value(decline));
        if (!options.declineCode)
            return usageError("invalid --decline");
    }
    options.declineText = parser.value(declineText);
    // Handled like the decline code: absent leaves the field alone, present but unreadable ends
    // the program. Both may be given together, and nothing here puts one before the other.
    if (parser.isSet(abortCode)) {
        options.abortCode = hexByte(parser.value(abortCode));
        if (!options.abortCode)
            return usageError("invalid --abort");
    }
    options.abortText = parser.value(abortText);
    const std::optional<int> delayValue = nonNegative(parser.value(delay));
    const std::optional<int> cardValue = nonNegative(parser.value(cardMs));
    const std::optional<int> dropValue = nonNegative(parser.value(dropAfter));
    const std::optional<int> ackValue = nonNegative(parser.value(ackMs));
    // The four are tested together and share one message. Their defaults are valid numbers, so the
    // test fails only on a value that was typed.
    if (!delayValue || !cardValue || !dropValue || !ackValue)
        return usageError("invalid --delay-ms, --card-ms, --drop-after or --ack-timeout-ms");
    // The milliseconds constructor is explicit, so the unit is named at each conversion from a
    // plain number.
    options.delay = std::chrono::milliseconds(*delayValue);
    options.cardDelay = std::chrono::milliseconds(*cardValue);
    options.dropAfter = *dropValue;
    options.ackTimeout = std::chrono::milliseconds(*ackValue);
    // Set by --no-card: true means that the payment goes on waiting and no card comes.
    options.waitForCard = parser.isSet(noCard);
    options.noReceipts = parser.isSet(noReceipts);
    options.receiptsBeforeStatus = parser.isSet(receiptsFirst);
    options.lineReceipts = parser.isSet(lines);
    options.splitMessages = parser.isSet(split);
    options.coalesceMessages = parser.isSet(coalesce);
    options.noAckWait = parser.isSet(noAckWait);
    options.refuseAbort = parser.isSet(refuseAbort);
    options.ignoreAbort = parser.isSet(ignoreAbort);
    if (parser.isSet(secondStatus)) {
        options.secondStatus = hexByte(parser.value(secondStatus));
        if (!options.secondStatus)
            return usageError("invalid --second-status");
    }
    options.repeatReceiptEndOfDay = parser.isSet(repeatEndOfDay);
    // The amount is stored only when the option is given; otherwise the field keeps the default
    // from SimulatorOptions.
    if (parser.isSet(repeatForeign)) {
        const std::optional<int> cents = nonNegative(parser.value(repeatForeign));
        if (!cents)
            return usageError("invalid --repeat-foreign-amount");
        options.repeatReceiptForeign = *cents;
    }
    options.statusShape.noAmount = parser.isSet(statusNoAmount);
    options.statusShape.badAmount = parser.isSet(statusBadAmount);
    options.statusShape.duplicateResultCode = parser.isSet(duplicateBmp);
    options.statusShape.noResultCode = parser.isSet(statusNoResult);
    options.statusShape.previousNumbers = parser.isSet(previousNumbers);
    options.statusShape.wrongOriginalTrace = parser.isSet(wrongTrace);
    // The difference may be negative, so nonNegative cannot be used: "--status-amount-delta=-100"
    // gives -100. Failure shows only in the flag, because a failed conversion also returns 0,
    // which is the valid default.
    bool deltaOk = false;
    options.statusShape.amountDelta = parser.value(amountDelta).toLongLong(&deltaOk);
    if (!deltaOk)
        return usageError("invalid --status-amount-delta");
    const std::optional<int> everyValue = nonNegative(parser.value(statusEvery));
    const std::optional<int> floodValue = nonNegative(parser.value(statusFlood));
    if (!everyValue || !floodValue)
        return usageError("invalid --status-every or --status-flood");
    // The default 0 of both options comes through as an ordinary value, so they need no isSet()
    // test.
    options.intermediateEvery = std::chrono::milliseconds(*everyValue);
    options.intermediateFlood = *floodValue;
    if (parser.isSet(statusTimeout)) {
        const std::optional<int> minutes = nonNegative(parser.value(statusTimeout));
        // The two tests must stay in this order, as the comparison dereferences the value: 99 is
        // accepted, 100 is refused.
        if (!minutes || *minutes > 99)
            return usageError("invalid --status-timeout-minutes");
        options.intermediateTimeoutMinutes = *minutes;
    }
    options.abortWithoutEnd = parser.isSet(abortNoEnd);
    const std::optional<int> nakValue = nonNegative(parser.value(nakFirst));
    const std::optional<int> badCrcValue = nonNegative(parser.value(badCrcFirst));
    if (!nakValue || !badCrcValue)
        return usageError("invalid --nak-first or --bad-crc-first");
    options.nakFirst = *nakValue;
    const std::optional<int> extraLines = nonNegative(parser.value(receiptLinesOption));
    if (!extraLines)
        return usageError("invalid --receipt-lines");
    options.extraReceiptLines = *extraLines;
    options.badCrcFirst = *badCrcValue;
    if (parser.isSet(serial)) {
        options.serialPath = parser.value(serial);
        // An empty path has to be refused, because the start code below takes it to mean TCP: an
        // empty --serial argument would otherwise open the port instead.
        if (options.serialPath.isEmpty())
            return usageError("invalid --serial");
    }

    // Declared after app, so it is destroyed before it when main returns.
    TerminalSimulator simulator(options);
    // Connected before listen(), so that no line sent from then on is missed. With --quiet only
    // these lines are dropped; the start message and errors are still printed.
    if (!parser.isSet(quiet)) {
        QObject::connect(&simulator, &TerminalSimulator::traffic, &app, [](const QString& line) {
            std::printf("%s\n", line.toUtf8().constData());
            // Standard output is usually block-buffered when it goes to a pipe or file; flushing
            // each line lets a reader follow the exchange as it happens.
            std::fflush(stdout);
        });
    }
    if (!options.serialPath.isEmpty()) {
        // The same listen() serves both transports, going by the options given to the constructor;
        // the branches differ in their messages and in the signal handling.
        if (!simulator.listen()) {
            std::fprintf(stderr, "zvt-terminal-simulator: cannot open the serial line at %s: %s\n",
                         options.serialPath.toUtf8().constData(),
                         simulator.errorString().toUtf8().constData());
            return 1;
        }
        std::printf("zvt-terminal-simulator: serial line at %s (%s)\n",
                    options.serialPath.toUtf8().constData(), simulator.serialPortName().toUtf8().constData());
        std::fflush(stdout);
        // Ctrl+C and kill end the event loop, so that the link at the path is removed.
        stopOnSignals(app);
        // Returns once a signal has made the notifier call quit(). Main then ends normally and the
        // simulator's destructor runs, which it would not if the signal killed the process.
        return QCoreApplication::exec();
    }
    // No signal handlers are installed on this path, so Ctrl+C ends the process in the default
    // way.
    if (!simulator.listen()) {
        // Names the port that was asked for, since none has been opened.
        std::fprintf(stderr, "zvt-terminal-simulator: cannot listen on 127.0.0.1:%d: %s\n", *portValue,
                     simulator.errorString().toUtf8().constData());
        return 1;
    }
    // Prints the port in use, which with --port 0 is the one the system picked.
    std::printf("zvt-terminal-simulator: listening on 127.0.0.1:%u\n", simulator.port());
    // Flushed before the event loop blocks, so that a script waiting for this line can read the
    // port and connect.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
