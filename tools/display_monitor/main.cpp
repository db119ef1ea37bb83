// display_monitor: connects to the customer display socket of the Varnolt Store App as the
// display app would and prints one line per message on standard output: a summary, or with
// --raw the message's JSON exactly as received. Connection news goes to standard error.
// Exits 0 when the app closes the connection, 1 on a connection error, 2 on a bad option.

#include "display_monitor/display_message_summary.h"
#include "display_monitor/json_object_splitter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Writes by length, so a zero byte does not cut the line short. The flush matters when the output
// is a pipe: the C library would otherwise hold lines back until its buffer is full.
void printLine(FILE* stream, const QByteArray& line) {
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void printLine(FILE* stream, const QString& line) {
    printLine(stream, line.toUtf8());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("display_monitor"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Connects to the customer display socket of the Varnolt Store App and prints every "
                       "message: state, language, autostart and the basket in one line."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Host to connect to (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to connect to (default 4567)."),
                                        QStringLiteral("port"), QStringLiteral("4567"));
    const QCommandLineOption rawOption(
        QStringLiteral("raw"),
        QStringLiteral("Print each message's JSON as received instead of the summary."));
    parser.addOptions({hostOption, portOption, rawOption});
    // Handles --help and unknown options itself by ending the program, so the code below sees only
    // options that parsed.
    parser.process(app);

    const QString host = parser.value(hostOption);
    bool portOk = false;
    const quint16 port = parser.value(portOption).toUShort(&portOk);
    // toUShort clears portOk for text such as "abc" or a number above 65535; "0" converts without
    // error and so needs its own test.
    if (!portOk || port == 0) {
        printLine(stderr, QStringLiteral("display_monitor: not a port: ") + parser.value(portOption));
        return 2;
    }
    const bool raw = parser.isSet(rawOption);

    QTcpSocket socket;
    // Lives outside the read handler because an object cut off by one read is completed by a later
    // one.
    display_monitor::JsonObjectSplitter splitter;
    bool finished = false;
    // The first code wins. When an error is followed by the disconnected signal, finish(1) has
    // already run and the later finish(0) changes nothing.
    const auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        QCoreApplication::exit(code);
    };

    QObject::connect(&socket, &QTcpSocket::connected,
                     [&] { printLine(stderr, QStringLiteral("Connected to %1:%2").arg(host).arg(port)); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        // TCP keeps no message borders: one read may bring half an object or several, so the loop
        // can run zero or more times.
        for (const QByteArray& object : splitter.feed(socket.readAll())) {
            if (raw) {
                printLine(stdout, object);
                continue;
            }
            // The last argument turns exceptions off; bad input gives a discarded value instead.
            // The splitter only balances brackets, so {a} gets this far and is printed as
            // unreadable.
            const auto message = vn_json::Json::parse(object.constBegin(), object.constEnd(), nullptr, false);
            if (message.is_discarded())
                printLine(stdout, QByteArray("unreadable message: ") + object);
            else
                printLine(stdout, display_monitor::displayMessageSummary(message));
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        // An unfinished object is reported on standard error but does not change the exit code.
        if (splitter.midObject())
            printLine(stderr, QStringLiteral("Connection closed in the middle of a message"));
        printLine(stderr, QStringLiteral("Disconnected"));
        finish(0);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError error) {
        // Qt reports a close by the other side as an error before it emits disconnected. Calling
        // finish here would turn a normal end into exit code 1.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the disconnection follows
        printLine(stderr, QStringLiteral("Connection error: ") + socket.errorString());
        finish(1);
    });

    // Only starts the connection; the outcome arrives through the handlers above while the event
    // loop runs.
    socket.connectToHost(host, port);
    return QCoreApplication::exec();
}
