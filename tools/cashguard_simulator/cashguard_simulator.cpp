/*
 * Serves a small HTTP/1.1 API on the local host and plays the part of cash recyclers behind it.
 * Bytes from a socket collect in a buffer per connection, are cut into whole requests there, and
 * pass through the current mode, the method check and the login check before they reach a device.
 * A payment runs on single-shot timers, and the generation number in each device tells a timer
 * whether it still concerns the present state. Control commands enter through one function,
 * whether they come over HTTP or from the owner of the object, and change the same options and
 * devices. The signals need a running event loop, and listen() must succeed before a client can
 * connect.
 */
#include "cashguard_simulator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

// Applies only while the blank line after the headers is still missing. More than 65536 bytes
// without it ends the connection with no answer.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
// Checked against the announced Content-Length, so a larger body is refused before it is
// collected.
constexpr qsizetype maxBodyBytes = 1024 * 1024;

// Answer codes of the simulated server for login, logout and balance due ("0" is success).
const QByteArray codeOk = "0";
const QByteArray codeUnknownDevice = "1";
const QByteArray codeInProgress = "2";
const QByteArray codeWrongAmount = "3";
const QByteArray codeLoggedOut = "5";

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Unknown";
    }
}

// The number sent as externalStatus. It does not follow the order of the enum (loggedOut comes
// first there but is 5 here), so a cast cannot replace this switch.
int externalStatusCode(CashGuardSimulator::DeviceState state) {
    switch (state) {
    case CashGuardSimulator::DeviceState::ready:
        return 1;
    case CashGuardSimulator::DeviceState::paymentOngoing:
        return 2;
    case CashGuardSimulator::DeviceState::paymentSuccess:
        return 3;
    case CashGuardSimulator::DeviceState::paymentFail:
        return 4;
    case CashGuardSimulator::DeviceState::loggedOut:
        return 5;
    }
    // 0 stands outside the numbers of the known states; the status answer also uses it for an
    // unknown cID.
    return 0;
}

// Ready for a payment: logged in and not paying.
bool idle(CashGuardSimulator::DeviceState state) {
    // A shown result counts as idle too, so the next payment need not wait until the hold time is
    // over.
    return state == CashGuardSimulator::DeviceState::ready ||
           state == CashGuardSimulator::DeviceState::paymentSuccess ||
           state == CashGuardSimulator::DeviceState::paymentFail;
}

} // namespace

// These words are both printed in logs and status lines and accepted by the state command, so
// changing one changes the command language.
QString toString(CashGuardSimulator::DeviceState state) {
    switch (state) {
    case CashGuardSimulator::DeviceState::loggedOut:
        return QStringLiteral("loggedout");
    case CashGuardSimulator::DeviceState::ready:
        return QStringLiteral("ready");
    case CashGuardSimulator::DeviceState::paymentOngoing:
        return QStringLiteral("ongoing");
    case CashGuardSimulator::DeviceState::paymentSuccess:
        return QStringLiteral("success");
    case CashGuardSimulator::DeviceState::paymentFail:
        return QStringLiteral("fail");
    }
    return QString();
}

// Finds the state by comparing with toString, so the two directions cannot drift apart. A new
// state must be added to this list as well, or its word will be refused. The match is exact,
// including case.
std::optional<CashGuardSimulator::DeviceState> deviceStateFromString(const QString& text) {
    for (auto state :
         {CashGuardSimulator::DeviceState::loggedOut, CashGuardSimulator::DeviceState::ready,
          CashGuardSimulator::DeviceState::paymentOngoing, CashGuardSimulator::DeviceState::paymentSuccess,
          CashGuardSimulator::DeviceState::paymentFail}) {
        if (toString(state) == text)
            return state;
    }
    return std::nullopt;
}

// The words of the mode command and of its answer; modeFromString reads them back through this
// function.
QString toString(CashGuardSimulator::Mode mode) {
    switch (mode) {
    case CashGuardSimulator::Mode::normal:
        return QStringLiteral("normal");
    case CashGuardSimulator::Mode::slow:
        return QStringLiteral("slow");
    case CashGuardSimulator::Mode::garbage:
        return QStringLiteral("garbage");
    case CashGuardSimulator::Mode::error500:
        return QStringLiteral("error500");
    case CashGuardSimulator::Mode::hang:
        return QStringLiteral("hang");
    case CashGuardSimulator::Mode::broken:
        return QStringLiteral("broken");
    }
    return QString();
}

// Works like deviceStateFromString: a mode left out of this list can be printed but not chosen.
std::optional<CashGuardSimulator::Mode> modeFromString(const QString& text) {
    for (auto mode : {CashGuardSimulator::Mode::normal, CashGuardSimulator::Mode::slow,
                      CashGuardSimulator::Mode::garbage, CashGuardSimulator::Mode::error500,
                      CashGuardSimulator::Mode::hang, CashGuardSimulator::Mode::broken}) {
        if (toString(mode) == text)
            return mode;
    }
    return std::nullopt;
}

std::optional<CashGuardSimulator::Outcome> outcomeFromString(const QString& text) {
    if (text == QLatin1String("success"))
        return CashGuardSimulator::Outcome::success;
    if (text == QLatin1String("fail"))
        return CashGuardSimulator::Outcome::fail;
    if (text == QLatin1String("alternate"))
        return CashGuardSimulator::Outcome::alternate;
    return std::nullopt;
}

// Sets up the devices and the connection handler but opens no port; that is left to listen(),
// which can report failure. A cID given twice yields one device, as the second insert replaces the
// first.
CashGuardSimulator::CashGuardSimulator(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _server(new QTcpServer(this)) {
    for (const QString& cId : std::as_const(_options.devices)) {
        Device device;
        device.state = _options.loggedIn ? DeviceState::ready : DeviceState::loggedOut;
        _devices.insert(cId, device);
    }
    connect(_server, &QTcpServer::newConnection, this, &CashGuardSimulator::_onNewConnection);
}

CashGuardSimulator::~CashGuardSimulator() = default;

// The error text is stored only on failure. With port 0 the system chooses, and port() gives the
// real number afterwards.
bool CashGuardSimulator::listen() {
    if (_server->listen(QHostAddress::LocalHost, _options.port))
        return true;
    _error = _server->errorString();
    return false;
}

quint16 CashGuardSimulator::port() const {
    return _server->serverPort();
}

void CashGuardSimulator::_log(const QString& line) const {
    if (_options.quiet)
        return;
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Without the flush, lines would sit in the buffer when stdout is a pipe or a file, and a
    // reader would see them late.
    std::fflush(stdout);
}

// Gives each socket an entry in both maps, which live exactly as long as the connection. The other
// methods take a missing entry in _buffers to mean that the client has gone.
void CashGuardSimulator::_onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        _buffers.insert(socket, QByteArray());
        _busy.insert(socket, false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // TCP keeps no message borders: a read may bring half a request or several, so it is
            // appended and _processBuffer looks for whole ones.
            _buffers[socket] += socket->readAll();
            _processBuffer(socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _busy.remove(socket);
            // The socket is still emitting this signal, so it may only be deleted later, from the
            // event loop.
            socket->deleteLater();
        });
    }
}

// Takes whole requests from the front of the buffer and handles them one by one, so that answers
// leave in the order of the requests. It stops when data is missing, when an answer is still owed,
// or when the connection has gone. It is called again on new data and after a delayed answer.
void CashGuardSimulator::_processBuffer(QTcpSocket* socket) {
    // Both conditions are checked on each round because handling a request can mark the socket
    // busy or end the connection.
    while (_buffers.contains(socket) && !_busy.value(socket)) {
        QByteArray& buffer = _buffers[socket];
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > maxHeaderBytes)
                socket->abort();
            return;
        }
        Request request;
        // Splitting at the line feed leaves a carriage return at the end of each line; the
        // trimmed() calls below remove it.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped. Names go to lower
            // case so that lookups find "Content-Length" and "content-length" alike; a repeated
            // header keeps its last value.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        bool lengthOk = true;
        // A request without this header is taken to have no body.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
        // Text that is no number, a negative length and one above the limit all get 413. The
        // connection closes because the start of the next request cannot be found without a usable
        // length.
        if (!lengthOk || length < 0 || length > maxBodyBytes) {
            Reply reply;
            reply.status = 413;
            _send(socket, reply, true);
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd 100 and length 20, the request is
        // whole at 124 bytes; until then it stays in the buffer and is parsed again on the next
        // read.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The request is removed before it is handled, since handling may drop the buffer that
        // this reference points to. What remains is the start of the next request.
        buffer.remove(0, headerEnd + 4 + length);
        _handle(socket, request);
    }
}

// Content-Length is taken from the body itself, which lets a client on a kept connection tell
// where the answer ends.
void CashGuardSimulator::_send(QTcpSocket* socket, const Reply& reply, bool close) {
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bytes += "Content-Type: " + reply.contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders)
        bytes += name + ": " + value + "\r\n";
    bytes += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    bytes += reply.body;
    socket->write(bytes);
    if (close)
        socket->disconnectFromHost();
}

// Decides in a fixed order: control address, known endpoint, mode, method, login, and only then
// the device.
void CashGuardSimulator::_handle(QTcpSocket* socket, const Request& request) {
    const bool close = request.headers.value("connection").toLower() == "close";
    const QString target = QString::fromUtf8(request.target);

    // Comes before the mode switch, so that a simulator set to hang or error500 can still be told
    // over HTTP to return to normal.
    if (target == QLatin1String("/simulator")) {
        _send(socket, _control(request), close);
        return;
    }

    const QString prefix = _options.path + QLatin1Char('/');
    // "/CashGuardWebAPI/loginCG" gives "loginCG". The rest must match exactly, so a trailing slash
    // or a query string leads to 404.
    const QString endpoint = target.startsWith(prefix) ? target.mid(prefix.size()) : QString();
    static const QStringList endpoints{QStringLiteral("isAvailableCG"), QStringLiteral("askStatusCG"),
                                       QStringLiteral("loginCG"), QStringLiteral("logoutCG"),
                                       QStringLiteral("balanceDueCG")};
    if (!endpoints.contains(endpoint)) {
        Reply reply;
        reply.status = 404;
        reply.body = "not found";
        _log(QString::fromUtf8(request.method) + QLatin1Char(' ') + target + QStringLiteral(" -> 404"));
        _send(socket, reply, close);
        return;
    }

    // The four fault modes return here, before method, login and body are looked at, and leave the
    // devices as they are. A balanceDueCG sent in mode error500 starts no payment.
    switch (_options.mode) {
    case Mode::hang:
        _log(target + QStringLiteral(" -> (no answer, mode hang)"));
        // Never reset for this connection, even if the mode changes later: further requests on it
        // stay in the buffer. A client must connect anew to get an answer.
        _busy[socket] = true;
        return;
    case Mode::broken:
        _log(target + QStringLiteral(" -> (not HTTP, mode broken)"));
        socket->write("THIS IS NOT HTTP\r\n\r\n");
        socket->disconnectFromHost();
        _busy[socket] = true;
        return;
    case Mode::error500: {
        Reply reply;
        reply.status = 500;
        reply.body = "Internal Server Error";
        _log(target + QStringLiteral(" -> 500 (mode error500)"));
        _send(socket, reply, close);
        return;
    }
    case Mode::garbage: {
        Reply reply;
        // The length is given explicitly: two bytes that are not valid UTF-8 plus eight
        // characters. The answer is sound HTTP with status 200, so only the reading of the body
        // can fail.
        reply.body = QByteArray("\xff\xfe{garbage", 10);
        reply.contentType = "application/octet-stream";
        _log(target + QStringLiteral(" -> 200 garbage (mode garbage)"));
        _send(socket, reply, close);
        return;
    }
    case Mode::slow:
    case Mode::normal:
        break;
    }

    Reply reply;
    // A wrong method is reported before a wrong login, so a GET gets 405 even without credentials.
    if (request.method != "POST") {
        reply.status = 405;
        reply.body = "POST only";
    } else if (!_authorized(request)) {
        reply.status = 401;
        reply.body = "wrong user name or password";
        reply.extraHeaders.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"CashGuard\"")));
    } else {
        reply = _api(endpoint, request);
    }
    _log(target + QStringLiteral(" ") + QString::fromUtf8(request.body) + QStringLiteral(" -> ") +
         QString::number(reply.status) + QLatin1Char(' ') + QString::fromUtf8(reply.body));

    // The reply is already made and the device already changed; only the sending waits. A payment
    // accepted in this mode therefore starts running before the client hears of it.
    if (_options.mode == Mode::slow) {
        _busy[socket] = true;
        // With the socket as context, the timer dies with it. The check inside covers the time
        // between the disconnect and the actual deletion.
        QTimer::singleShot(_options.slowDelay, socket, [this, socket, reply, close] {
            if (!_buffers.contains(socket))
                return; // the client has gone
            _busy[socket] = false;
            _send(socket, reply, close);
            // Requests that arrived during the delay are still in the buffer, and no new data may
            // come to trigger them.
            _processBuffer(socket);
        });
        return;
    }
    _send(socket, reply, close);
}

// Accepts only Basic credentials that decode without error. The user name must match exactly; the
// password is compared only if one was set in the options.
bool CashGuardSimulator::_authorized(const Request& request) const {
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Basic "))
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(header.mid(6), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QString credentials = QString::fromUtf8(*decoded);
    // The first colon separates the two parts, so a password may contain colons itself but a user
    // name may not.
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    if (colon < 0 || credentials.left(colon) != _options.username)
        return false;
    return !_options.password || credentials.mid(colon + 1) == *_options.password;
}

// Carries out one endpoint for the device named in the body. A refusal by the device is still HTTP
// 200 with a code as body; 400 is kept for a body that is no JSON object or lacks a string cID.
CashGuardSimulator::Reply CashGuardSimulator::_api(const QString& endpoint, const Request& request) {
    Reply reply;
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    if (!document.isObject() || !body.value(QLatin1String("cID")).isString()) {
        reply.status = 400;
        reply.body = "the body must be a JSON object with a string cID";
        return reply;
    }
    const QString cId = body.value(QLatin1String("cID")).toString();
    const auto device = _devices.find(cId);
    const bool known = device != _devices.end();

    if (endpoint == QLatin1String("isAvailableCG")) {
        reply.body = known && idle(device->state) ? "true" : "false";
    } else if (endpoint == QLatin1String("askStatusCG")) {
        reply.contentType = "application/json";
        // The answer is built before the reset below, so the client that asks sees the result
        // which the reset then clears.
        reply.body = _statusJson(cId, known ? 0 : 1);
        if (known && _options.resultOnce &&
            (device->state == DeviceState::paymentSuccess || device->state == DeviceState::paymentFail)) {
            _log(QStringLiteral("result on ") + cId + QStringLiteral(" shown once, ready again"));
            device->state = DeviceState::ready;
            device->inserted = 0;
            device->change = 0;
            // The timer that holds the result is still pending; the new generation makes it do
            // nothing when it fires.
            ++device->generation;
        }
    } else if (!known) {
        reply.body = codeUnknownDevice;
    } else if (endpoint == QLatin1String("loginCG")) {
        if (device->state == DeviceState::paymentOngoing) {
            reply.body = codeInProgress;
        } else {
            // Logging in twice is accepted. A device that shows a result keeps it, as only
            // loggedOut changes to ready.
            if (device->state == DeviceState::loggedOut)
                device->state = DeviceState::ready;
            reply.body = codeOk;
        }
    } else if (endpoint == QLatin1String("logoutCG")) {
        if (device->state == DeviceState::paymentOngoing) {
            reply.body = codeInProgress;
        } else {
            device->state = DeviceState::loggedOut;
            // Makes a hold timer from an earlier payment out of date, even if the device logs in
            // again before it fires.
            ++device->generation;
            reply.body = codeOk;
        }
    } else { // balanceDueCG
        const QJsonValue amount = body.value(QLatin1String("amount"));
        const double number = amount.toDouble();
        if (device->state == DeviceState::loggedOut) {
            reply.body = codeLoggedOut;
        } else if (device->state == DeviceState::paymentOngoing) {
            // The amount must be a nonzero whole number. For 12.5, toInteger() gives its default
            // 0, which differs from 12.5, so the code is 3; a missing amount or a string fails
            // isDouble(). A negative amount such as -500 passes and is paid out.
            reply.body = codeInProgress;
        } else if (!amount.isDouble() || number != static_cast<double>(amount.toInteger()) || number == 0) {
            reply.body = codeWrongAmount;
        } else {
            _startPayment(cId, amount.toInteger(), body.value(QLatin1String("tID")).toString());
            reply.body = codeOk;
        }
    }
    return reply;
}

// Expects a device that is logged in and not paying, which _api has checked. The timer gets the
// generation as a plain number, so a state command before the end makes it miss.
void CashGuardSimulator::_startPayment(const QString& cId, std::int64_t amount, const QString& tId) {
    Device& device = _devices[cId];
    device.state = DeviceState::paymentOngoing;
    device.tId = tId;
    device.amount = amount;
    device.inserted = 0;
    device.change = 0;
    device.paymentClock.start();
    const int generation = ++device.generation;
    QTimer::singleShot(_options.paymentTime, this,
                       [this, cId, generation] { _finishPayment(cId, generation); });
}

// Ends the payment if it is still the one the timer was set for, then shows the result for the
// hold time.
void CashGuardSimulator::_finishPayment(const QString& cId, int generation) {
    Device& device = _devices[cId];
    if (device.generation != generation || device.state != DeviceState::paymentOngoing)
        return;
    bool success = _options.outcome == Outcome::success;
    if (_options.outcome == Outcome::alternate) {
        // One flag serves all devices: with payments ending on CG1, CG2, CG1, the results are
        // success, fail, success.
        success = _nextAlternateSucceeds;
        _nextAlternateSucceeds = !_nextAlternateSucceeds;
    }
    device.state = success ? DeviceState::paymentSuccess : DeviceState::paymentFail;
    // A success with amount 500 gives inserted 500 and change 0; with -500 it gives inserted 0 and
    // change 500. After a failure both are 0.
    device.inserted = success && device.amount > 0 ? device.amount : 0;
    device.change = success && device.amount < 0 ? -device.amount : 0;
    _log(QStringLiteral("payment on ") + cId + QStringLiteral(" ended: ") + toString(device.state));
    // A number of its own for the hold timer: a new payment, a logout or a state command in the
    // meantime raises it again, and the timer then leaves the device alone. When it does act, it
    // changes only the state; the counts stay until the next payment.
    const int holdGeneration = ++device.generation;
    QTimer::singleShot(_options.resultHoldTime, this, [this, cId, holdGeneration] {
        Device& held = _devices[cId];
        if (held.generation == holdGeneration && idle(held.state))
            held.state = DeviceState::ready;
    });
}

// Reads a copy through value(), so asking about an unknown cID does not add a device. Such an
// answer has webStatus 1, externalStatus 0 and zero counts.
QByteArray CashGuardSimulator::_statusJson(const QString& cId, int webStatus) {
    const Device device = _devices.value(cId);
    std::int64_t inserted = device.inserted;
    if (device.state == DeviceState::paymentOngoing && device.amount > 0) {
        // Coins and notes arrive over the payment time, in steps of ten cents.
        const auto elapsed =
            std::min<std::int64_t>(device.paymentClock.elapsed(), _options.paymentTime.count());
        // At least 1, because a payment time of 0 is allowed and would divide by zero.
        const auto total = std::max<std::int64_t>(_options.paymentTime.count(), 1);
        // Integer division rounds down to tens: amount 1234 after 2500 of 5000 ms gives 617, then
        // 61, then 610. As elapsed is capped, the figure does not pass the amount.
        inserted = device.amount * elapsed / total / 10 * 10;
    }
    QJsonObject status;
    status.insert(QLatin1String("webStatus"), webStatus);
    status.insert(QLatin1String("externalStatus"), webStatus == 0 ? externalStatusCode(device.state) : 0);
    status.insert(QLatin1String("changeDispensed"), static_cast<qint64>(device.change));
    status.insert(QLatin1String("insertedAmount"), static_cast<qint64>(inserted));
    status.insert(QLatin1String("errorCode"), 0);
    status.insert(QLatin1String("tID"), device.tId);
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

// Wraps command() for HTTP. The request method plays no part, and a refused command gets 400 with
// the help text.
CashGuardSimulator::Reply CashGuardSimulator::_control(const Request& request) {
    Reply reply;
    if (const std::optional<QString> answer = command(QString::fromUtf8(request.body).trimmed())) {
        reply.body = answer->toUtf8();
    } else {
        reply.status = 400;
        reply.body = (QStringLiteral("unknown command\n") + commandHelp()).toUtf8();
    }
    return reply;
}

// Each branch needs its verb and a fitting number of words; whatever matches none, or has a bad
// value, ends as nothing. Values are checked before they are stored, so a refused command changes
// no setting.
std::optional<QString> CashGuardSimulator::command(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    bool ok = false;
    if (verb == QLatin1String("mode") && words.size() >= 2) {
        const auto mode = modeFromString(words[1]);
        // Only slow takes a delay: "mode normal 100" is refused. "mode slow" alone keeps the delay
        // set before.
        if (!mode || (words.size() > 2 && *mode != Mode::slow))
            return std::nullopt;
        if (words.size() == 3) {
            const int delay = words[2].toInt(&ok);
            if (!ok || delay < 0)
                return std::nullopt;
            _options.slowDelay = std::chrono::milliseconds(delay);
        }
        _options.mode = *mode;
        return QStringLiteral("ok mode ") + toString(*mode);
    }
    if (verb == QLatin1String("outcome") && words.size() == 2) {
        const auto outcome = outcomeFromString(words[1]);
        if (!outcome)
            return std::nullopt;
        _options.outcome = *outcome;
        // Choosing an outcome restarts the alternation, so the next payment under alternate
        // succeeds whatever came before.
        _nextAlternateSucceeds = true;
        return QStringLiteral("ok outcome ") + words[1];
    }
    if (verb == QLatin1String("payment-ms") && words.size() == 2) {
        const int time = words[1].toInt(&ok);
        if (!ok || time < 0)
            return std::nullopt;
        // Payments already running keep the timer they were started with.
        _options.paymentTime = std::chrono::milliseconds(time);
        return QStringLiteral("ok payment-ms ") + words[1];
    }
    if (verb == QLatin1String("state") && words.size() == 3) {
        const auto state = deviceStateFromString(words[2]);
        if (!state)
            return std::nullopt;
        // operator[] adds a device that does not exist yet, which is how this command creates new
        // ones.
        Device& device = _devices[words[1]];
        // Cuts off pending payment and hold timers, so the state set here is not overwritten by
        // them.
        ++device.generation;
        if (*state == DeviceState::paymentOngoing)
            device.paymentClock.start(); // stays ongoing until told otherwise
        device.state = *state;
        return QStringLiteral("ok state ") + words[1] + QLatin1Char(' ') + words[2];
    }
    if (verb == QLatin1String("status") && words.size() == 1) {
        QStringList lines{QStringLiteral("mode ") + toString(_options.mode)};
        // Shows the stored counts. The rising amount of a running payment is worked out only for
        // askStatusCG, so inserted is 0 here until a started payment succeeds.
        for (auto it = _devices.cbegin(); it != _devices.cend(); ++it) {
            lines << it.key() + QLatin1Char(' ') + toString(it->state) + QStringLiteral(" inserted=") +
                         QString::number(it->inserted) + QStringLiteral(" change=") +
                         QString::number(it->change) + QStringLiteral(" tID=") + it->tId;
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (verb == QLatin1String("help") && words.size() == 1)
        return commandHelp();
    return std::nullopt;
}

QString CashGuardSimulator::commandHelp() {
    return QStringLiteral(
        "Commands (one per line on standard input, or as the body of POST /simulator):\n"
        "  mode normal|garbage|error500|hang|broken   how the API endpoints answer\n"
        "  mode slow [<ms>]                           answer normally after a delay\n"
        "  outcome success|fail|alternate             result of the next payments\n"
        "  payment-ms <ms>                            duration of a payment\n"
        "  state <cID> loggedout|ready|ongoing|success|fail   set a device's state (adds the device)\n"
        "  status                                     show the mode and every device\n"
        "  help                                       this text");
}
