// cashguard_simulator: a stand-in for the CashGuard Web API server on 127.0.0.1, for trying the
// app without a cash recycler and for the integration tests.
#include "cashguard_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Shown by --help, with the list of control commands added below it in main. The answer codes
// repeat the constants in the simulator, so both must be changed together.
const char* usage = R"(Simulates a CashGuard Web API server on 127.0.0.1 for trying the Varnolt Store App
without a cash recycler. It answers POST <path>/isAvailableCG, /askStatusCG, /loginCG,
/logoutCG and /balanceDueCG with HTTP Basic authentication, and keeps one simulated
recycler per cID: logged out -> (loginCG) ready -> (balanceDueCG) payment ongoing for
--payment-ms -> success or fail, shown for --hold-ms (or in one status answer only, with
--result-once), then ready again.

In the app, set the CashGuard configuration to server 127.0.0.1, the port given here,
path /CashGuardWebAPI, user "user", and add a device with cID CG1.

Example:  cashguard_simulator --port 8081 --logged-in --devices CG1,CG2

Answer codes of loginCG, logoutCG and balanceDueCG: 0 accepted, 1 unknown cID,
2 payment in progress, 3 wrong amount, 5 device logged out.)";

// Gives the exit status for main to return: 2 for a bad option, as against 1 when the port cannot
// be opened.
int usageError(const char* message) {
    std::fprintf(stderr, "cashguard_simulator: %s (see --help)\n", message);
    return 2;
}

// Accepts 0 and whole numbers up to the range of int; "-5", "1.5" and "abc" are refused. On
// failure `out` keeps its old value.
bool parseMilliseconds(const QString& text, std::chrono::milliseconds& out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return false;
    out = std::chrono::milliseconds(value);
    return true;
}

} // namespace

// Turns the options into a CashGuardSimulator::Options, checks them all before anything is opened,
// then starts listening and enters the event loop. Requests and typed commands both run from that
// loop in this one thread, so they need no locking between them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cashguard_simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(usage) + QStringLiteral("\n\n") +
                                     CashGuardSimulator::commandHelp());
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1 (default 81, which needs root; 0 picks "
                       "a free port)."),
        QStringLiteral("port"), QStringLiteral("81"));
    const QCommandLineOption pathOption(QStringLiteral("path"),
                                        QStringLiteral("Base path (default /CashGuardWebAPI)."),
                                        QStringLiteral("path"), QStringLiteral("/CashGuardWebAPI"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User name (default user)."),
                                        QStringLiteral("name"), QStringLiteral("user"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("Password to require (default: any password is accepted)."),
        QStringLiteral("password"));
    const QCommandLineOption devicesOption(
        QStringLiteral("devices"), QStringLiteral("Comma-separated cIDs of the recyclers (default CG1)."),
        QStringLiteral("cids"), QStringLiteral("CG1"));
    const QCommandLineOption loggedInOption(QStringLiteral("logged-in"),
                                            QStringLiteral("Start with every device logged in (ready)."));
    const QCommandLineOption paymentOption(QStringLiteral("payment-ms"),
                                           QStringLiteral("Duration of a payment (default 5000)."),
                                           QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption holdOption(QStringLiteral("hold-ms"),
                                        QStringLiteral("How long success or fail is shown (default 3000)."),
                                        QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption outcomeOption(QStringLiteral("outcome"),
                                           QStringLiteral("success, fail or alternate (default success)."),
                                           QStringLiteral("outcome"), QStringLiteral("success"));
    const QCommandLineOption resultOnceOption(
        QStringLiteral("result-once"),
        QStringLiteral("Show success or fail in one status answer only, then ready with the counts "
                       "cleared."));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"),
        QStringLiteral("normal, slow, garbage, error500, hang or broken (default normal)."),
        QStringLiteral("mode"), QStringLiteral("normal"));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("Answer delay of mode slow (default 4000)."),
                                         QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not print each request."));
    const QCommandLineOption noStdinOption(QStringLiteral("no-stdin"),
                                           QStringLiteral("Do not read commands from standard input."));
    parser.addOptions({portOption, pathOption, userOption, passwordOption, devicesOption, loggedInOption,
                       paymentOption, holdOption, outcomeOption, resultOnceOption, modeOption, delayOption,
                       quietOption, noStdinOption});
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options that were declared above.
    parser.process(app);

    CashGuardSimulator::Options options;
    bool ok = false;
    // Read as a wider type and then checked, because a direct cast would turn 70000 into port
    // 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return usageError("invalid --port");
    options.port = static_cast<quint16>(port);
    options.path = parser.value(pathOption);
    options.username = parser.value(userOption);
    // Without the option the password stays unset, which the simulator takes as "accept any". That
    // is why isSet() is asked instead of giving the option a default value.
    if (parser.isSet(passwordOption))
        options.password = parser.value(passwordOption);
    // Empty parts are dropped, so "CG1,,CG2" gives two devices. Blanks are kept: "CG1, CG2" names
    // the second one with a leading space.
    options.devices = parser.value(devicesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.loggedIn = parser.isSet(loggedInOption);
    options.quiet = parser.isSet(quietOption);
    options.resultOnce = parser.isSet(resultOnceOption);
    if (!parseMilliseconds(parser.value(paymentOption), options.paymentTime) ||
        !parseMilliseconds(parser.value(holdOption), options.resultHoldTime) ||
        !parseMilliseconds(parser.value(delayOption), options.slowDelay))
        return usageError("invalid --payment-ms, --hold-ms or --delay-ms");
    // The same converters serve the control commands, so both places accept the same words.
    const auto outcome = outcomeFromString(parser.value(outcomeOption));
    const auto mode = modeFromString(parser.value(modeOption));
    if (!outcome || !mode)
        return usageError("invalid --outcome or --mode");
    options.outcome = *outcome;
    options.mode = *mode;

    // The simulator gets a copy of the options; commands that change the mode or times later do
    // not show in this variable.
    CashGuardSimulator simulator(options);
    if (!simulator.listen()) {
        std::fprintf(stderr, "cashguard_simulator: cannot listen on 127.0.0.1:%u: %s\n", port,
                     simulator.errorString().toUtf8().constData());
        return 1;
    }
    // Prints the port the server really has, since with --port 0 the number from the command line
    // says nothing. The flush after it lets a program that started this one through a pipe read
    // the address at once.
    std::printf("cashguard_simulator: listening on http://127.0.0.1:%u%s\n", simulator.port(),
                options.path.toUtf8().constData());
    std::fflush(stdout);

    // Commands typed on standard input, one per line.
    QByteArray pending;
    // Declared outside the block, like `pending`, because the handler below holds references to
    // both and runs later, inside exec(). They last until main returns.
    QSocketNotifier* stdinNotifier = nullptr;
    if (!parser.isSet(noStdinOption)) {
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&] {
            char chunk[1024];
            // A plain read() takes what is there and no more. Buffered input could pull in several
            // lines at once, and the notifier, which watches only the descriptor, would not report
            // those left in the buffer. Input beyond 1024 bytes makes it fire again.
            const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count <= 0) {
                // A closed input counts as readable forever, so a notifier left on would fire
                // without pause. Read errors end the command input in the same way.
                stdinNotifier->setEnabled(false); // end of input: keep serving
                return;
            }
            // A command may arrive in pieces, such as "mode sl" and then "ow" with the line end,
            // so the text is kept between calls.
            pending.append(chunk, count);
            qsizetype newline = 0;
            // One read can bring several commands. Text after the last line end waits for the next
            // read, and is not run if the input ends there.
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
                // Removed before the check for an empty line; otherwise `continue` would find the
                // same line end again and never finish.
                pending.remove(0, newline + 1);
                if (line.isEmpty())
                    continue;
                const auto answer = simulator.command(line);
                std::printf("%s\n", answer ? answer->toUtf8().constData() : "unknown command (try: help)");
                std::fflush(stdout);
            }
        });
    }
    // Nothing above asks the loop to quit, so the program serves until it is stopped from outside.
    return QCoreApplication::exec();
}
