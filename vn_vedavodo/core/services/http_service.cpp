#include "core/services/http_service.h"

#include "core/logging/log_categories.h"

#include "core/services/pos_request_reader.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace vn_vedavodo {

namespace {
// Connections that were open when the server was closed may finish within this time.
constexpr std::chrono::seconds retiredServerGrace{10};

QList<QPair<QByteArray, QByteArray>> corsHeaders() {
    return {{QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")},
            {QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("POST, OPTIONS")},
            {QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type, *")}};
}

QList<QPair<QByteArray, QByteArray>> defaultHeaders() {
    QList<QPair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("Server"), QByteArrayLiteral("VnVedavOdo v1.2.5 build 60")}};
    headers += corsHeaders();
    headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8")});
    return headers;
}

// A whole answer with no body, for the connection layer's refusals.
QByteArray emptyAnswer(const QByteArray& statusLine, bool withCors) {
    QByteArray answer = "HTTP/1.1 " + statusLine + "\r\n";
    for (const auto& [name, value] : defaultHeaders()) {
        if (withCors || !name.startsWith("Access-Control"))
            answer += name + ": " + value + "\r\n";
    }
    answer += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return answer;
}

// What one request's head says about its connection.
struct RequestHead {
    bool valid = false;            // the request line reads "METHOD target HTTP/1.x"
    bool closeAfterAnswer = false; // Connection: close, or HTTP/1.0 without keep-alive
    qint64 contentLength = 0;
};

RequestHead readHead(const QByteArray& head) {
    RequestHead result;
    const QList<QByteArray> lines = head.split('\n');
    static const QRegularExpression requestLine(QStringLiteral(R"(^[A-Z]+ [^ ]+ HTTP/1\.([01])$)"));
    const auto match = requestLine.match(QString::fromLatin1(lines.value(0).trimmed()));
    if (!match.hasMatch())
        return result;
    result.valid = true;
    const bool http10 = match.captured(1) == QLatin1String("0");
    QByteArray connection;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            result.contentLength = value.toLongLong();
        else if (name == "connection")
            connection = value;
    }
    result.closeAfterAnswer = connection.contains("close") || (http10 && !connection.contains("keep-alive"));
    return result;
}

// Watches the bytes of one connection ahead of the HTTP layer (its readyRead slot runs first):
// answers 406 and closes when a request's head or body exceeds the limits (a declared
// Content-Length at once, a chunked body once it has grown past the limit), answers 400 and
// closes when a request line cannot be read, and closes a connection that has been idle, or
// has not sent a whole request head, for longer than the limits allow.
class PosConnection final : public QObject {
public:
    static inline const QString name = QStringLiteral("vnPosConnection");

    PosConnection(QTcpSocket* socket, const HttpLimits& limits)
        : QObject(socket)
        , _socket(socket)
        , _limits(limits) {
        setObjectName(name);
        _lastActivity.start();
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &PosConnection::_timedOut);
        connect(socket, &QTcpSocket::readyRead, this, &PosConnection::_inspect);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { _lastActivity.restart(); });
        _timer.start(_limits.idleTimeout);
    }

    static PosConnection* of(QTcpSocket* socket) {
        return socket->findChild<PosConnection*>(name, Qt::FindDirectChildrenOnly);
    }

    // A whole request has reached the handler: whether to close once it is answered. The next
    // bytes begin a new request.
    bool requestComplete() {
        const bool close = _current.closeAfterAnswer;
        _head.clear();
        _headDone = false;
        _current = {};
        _pending = 0;
        _lastActivity.restart();
        _timer.start(_limits.idleTimeout);
        return close;
    }

    [[nodiscard]] qint64 idleMs() const { return _lastActivity.elapsed(); }
    [[nodiscard]] QTcpSocket* socket() const { return _socket; }

private:
    void _inspect() {
        _lastActivity.restart();
        const qint64 available = _socket->bytesAvailable();
        if (_pending == 0 && available > 0)
            _timer.start(_limits.headTimeout); // a request has begun: its head must come soon
        _pending += available;
        if (!_headDone) {
            _head += _socket->peek(qMin(available, _limits.maxRequestHeadBytes + 4 - _head.size()));
            // Line ends before a request line belong to the message before it (some clients send
            // one after a body); the HTTP layer skips them too.
            while (!_head.isEmpty() && (_head.front() == '\r' || _head.front() == '\n'))
                _head.remove(0, 1);
            const qsizetype end = _head.indexOf("\r\n\r\n");
            const qsizetype firstLineEnd = _head.indexOf('\n');
            if (firstLineEnd >= 0 && !readHead(_head.left(firstLineEnd)).valid)
                return _refuse("400 Bad Request", QStringLiteral("request line cannot be read"), true);
            if (end < 0) {
                if (_head.size() > _limits.maxRequestHeadBytes)
                    return _refuse(
                        "406 Not Acceptable",
                        QStringLiteral("request head larger than %1 bytes").arg(_limits.maxRequestHeadBytes),
                        true);
            } else {
                _headDone = true;
                _current = readHead(_head.left(end));
                _timer.start(_limits.idleTimeout); // the body may follow at its own pace
                if (_current.contentLength > _limits.maxRequestBodyBytes)
                    return _refuse("406 Not Acceptable",
                                   QStringLiteral("declared body of %1 bytes").arg(_current.contentLength),
                                   true);
            }
        } else {
            _timer.start(_limits.idleTimeout);
        }
        if (_pending > _limits.maxRequestHeadBytes + _limits.maxRequestBodyBytes)
            _refuse("406 Not Acceptable",
                    QStringLiteral("body larger than %1 bytes").arg(_limits.maxRequestBodyBytes), true);
    }

    void _timedOut() {
        if (_refused)
            return;
        qCInfo(lcHttpService).noquote()
            << (_pending > 0
                    ? QStringLiteral("_httpRequestHandler(): no whole request head within %1 ms; closing")
                          .arg(_limits.headTimeout.count())
                    : QStringLiteral("_httpRequestHandler(): connection idle for %1 ms; closing")
                          .arg(_limits.idleTimeout.count()));
        _socket->disconnectFromHost();
    }

    void _refuse(const QByteArray& statusLine, const QString& reason, bool withCors) {
        qCWarning(lcHttpService).noquote()
            << QStringLiteral("_httpRequestHandler(): request refused: ") + reason;
        _refused = true;
        _timer.stop();
        // The HTTP layer keeps what it reads in a read transaction until a request is whole. A
        // refused request never becomes whole, and a client that goes on sending would make the
        // app hold all of it: the layer is cut off and every byte is dropped as it comes.
        QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
        if (_socket->isTransactionStarted())
            _socket->commitTransaction();
        connect(_socket, &QIODevice::readyRead, this, [this] { _socket->readAll(); });
        _socket->readAll();
        _socket->write(emptyAnswer(statusLine, withCors));
        // A refused client may still be sending; its bytes are discarded for a while before the
        // connection is closed, so that it can read the answer instead of a reset.
        QTimer::singleShot(_limits.refusedLinger, _socket,
                           [socket = _socket] { socket->disconnectFromHost(); });
    }

    QTcpSocket* _socket;
    const HttpLimits& _limits;
    QByteArray _head;
    bool _headDone = false;
    bool _refused = false;
    qint64 _pending = 0;
    RequestHead _current;
    QElapsedTimer _lastActivity;
    QTimer _timer;
};

// The listening socket: every connection gets its watcher before the HTTP layer sees it, and at
// the connection limit the connection idle longest makes room for the new one, so the POS
// always gets through.
class PosTcpServer final : public QTcpServer {
public:
    PosTcpServer(const HttpLimits& limits, QObject* parent)
        : QTcpServer(parent)
        , _limits(limits) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        _connections.removeIf([](const QPointer<QTcpSocket>& open) {
            return open.isNull() || open->state() != QAbstractSocket::ConnectedState;
        });
        if (_connections.size() >= _limits.maxConnections)
            _closeIdlest();
        new PosConnection(socket, _limits);
        _connections.append(socket);
        addPendingConnection(socket);
    }

private:
    void _closeIdlest() {
        PosConnection* idlest = nullptr;
        for (const QPointer<QTcpSocket>& open : std::as_const(_connections)) {
            PosConnection* connection = PosConnection::of(open);
            if (connection && (!idlest || connection->idleMs() > idlest->idleMs()))
                idlest = connection;
        }
        if (!idlest)
            return;
        qCWarning(lcHttpService).noquote()
            << QStringLiteral("_httpRequestHandler(): %1 connections open; closing the one idle for %2 ms")
                   .arg(_connections.size())
                   .arg(idlest->idleMs());
        QTcpSocket* socket = idlest->socket();
        _connections.removeAll(socket);
        socket->abort();
    }

    const HttpLimits& _limits;
    QList<QPointer<QTcpSocket>> _connections;
};
} // namespace

// The HTTP layer on one listening socket; every request goes to the service's handler.
class PosHttpServer final : public QAbstractHttpServer {
public:
    PosHttpServer(HttpService& service, QObject* parent)
        : QAbstractHttpServer(parent)
        , _service(service) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        PosConnection* connection = PosConnection::of(socket);
        const bool close = connection && connection->requestComplete();
        const QString refusal = _service._refusalReason(request);
        if (refusal.isEmpty() && _service._deferred(request, socket, close))
            return true; // answered once the stores have been read
        {
            QHttpServerResponder responder = makeResponder(request, socket);
            if (!refusal.isEmpty())
                _service._answerRefused(refusal, responder, close);
            else
                _service._httpRequestHandler(request, responder, close);
        }
        // The answer is written first; the connection ends once it has been sent.
        if (close)
            socket->disconnectFromHost();
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    HttpService& _service;
};

struct HttpService::WaitingCall {
    PosHttpRequest request;
    QByteArray origin;
    bool privateNetworkAsked = false;
    bool closing = false;
    QPointer<QTcpSocket> socket;
};

HttpService::HttpService(vn_storage_repository::VnStorageRepository& repository,
                         const QHostAddress& bindAddress, HttpLimits limits, QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _bindAddress(bindAddress)
    , _limits(limits) {}

HttpService::~HttpService() = default;

int HttpService::port() const {
    return static_cast<int>(_repository.initAndGetInt(QStringLiteral("http_port"), defaultPort));
}

void HttpService::startListening() {
    QTimer::singleShot(0, this, &HttpService::_bind);
}

void HttpService::listenNow() {
    if (!_serverSocket)
        _bind();
}

void HttpService::_bind() {
    auto* socket = new PosTcpServer(_limits, this);
    const int wanted = port();
    if (wanted < 0 || wanted > 65535 || !socket->listen(_bindAddress, static_cast<quint16>(wanted))) {
        const QString error = wanted < 0 || wanted > 65535
                                  ? QStringLiteral("port %1 out of range").arg(wanted)
                                  : socket->errorString();
        qCWarning(lcHttpService).noquote()
            << QStringLiteral("startListening(): ServerSocket.bind().onError(): ") + error;
        delete socket;
        _bindError = error;
        stopListening();
        return;
    }
    _serveOn(socket);
}

void HttpService::_serveOn(QTcpServer* socket) {
    _bindError.clear();
    _serverSocket = socket;
    _server = new PosHttpServer(*this, this);
    _server->bind(socket);
    socket->resumeAccepting();
    qCInfo(lcHttpService).noquote() << QStringLiteral("startListening(): Fired up HTTP server on ") +
                                           socket->serverAddress().toString() + QStringLiteral(" port ") +
                                           QString::number(socket->serverPort());
    emit changed();
}

int HttpService::listeningPort() const {
    return _serverSocket ? static_cast<int>(_serverSocket->serverPort()) : 0;
}

void HttpService::stopListening() {
    qCDebug(lcHttpService).noquote() << "stopListening()";
    _closeCurrent();
    _cleanUp();
}

void HttpService::_closeCurrent() {
    if (_serverSocket)
        _serverSocket->close();
    // Without forcing: requests already on open connections may still be answered.
    QPointer<QAbstractHttpServer> server = _server;
    QPointer<QTcpServer> socket = _serverSocket;
    QTimer::singleShot(retiredServerGrace, this, [server, socket] {
        delete server.data();
        delete socket.data();
    });
}

void HttpService::_cleanUp() {
    qCDebug(lcHttpService).noquote() << "_cleanUp()";
    _serverSocket = nullptr;
    _server = nullptr;
    emit changed();
}

QFuture<PortChange> HttpService::setPort(int newPort) {
    const auto failed = [this, newPort](const QString& reason) {
        qCWarning(lcHttpService).noquote()
            << QStringLiteral("setPort(): port ") + QString::number(newPort) + QStringLiteral(" not set: ") +
                   reason +
                   (_serverSocket ? QStringLiteral(" (still served on port ") +
                                        QString::number(listeningPort()) + QStringLiteral(")")
                                  : QStringLiteral(" (not served)"));
        return PortChange{.set = false, .reason = reason};
    };
    if (newPort < 1 || newPort > 65535)
        return QtFuture::makeReadyFuture(failed(QStringLiteral("port %1 out of range").arg(newPort)));
    QPointer<QTcpServer> socket;
    if (listeningPort() != newPort) {
        socket = new PosTcpServer(_limits, this);
        if (!socket->listen(_bindAddress, static_cast<quint16>(newPort))) {
            const QString reason = socket->errorString();
            delete socket.data();
            return QtFuture::makeReadyFuture(failed(reason));
        }
        // Connections wait in the backlog until the port is stored and the server moves.
        socket->pauseAccepting();
    }
    return _repository.setIntAndWait(QStringLiteral("http_port"), newPort)
        .then(this,
              [this, socket, failed](bool stored) {
                  if (!stored) {
                      delete socket.data();
                      return failed(QStringLiteral("the settings file could not be written"));
                  }
                  if (socket) {
                      if (_serverSocket)
                          _closeCurrent();
                      _serveOn(socket);
                  }
                  qCInfo(lcHttpService).noquote()
                      << QStringLiteral("setPort(): ") + QString::number(listeningPort());
                  return PortChange{.set = true, .reason = {}};
              })
        .onFailed(this, [socket, failed] {
            delete socket.data();
            return failed(QStringLiteral("the settings file could not be written"));
        });
}

QString HttpService::theLink() const {
    if (!_serverSocket)
        return QString();
    QString address = _serverSocket->serverAddress().toString();
    if (address.startsWith(QLatin1String("0.")))
        address = QStringLiteral("127.0.0.1");
    return QStringLiteral("http://") + address + QLatin1Char(':') +
           QString::number(_serverSocket->serverPort()) + QLatin1Char('/');
}

namespace {
// The POS reaches the app as 127.0.0.1 or localhost; any other name is a web page that has
// pointed its own name at this computer (DNS rebinding).
bool isLocalHost(const QByteArray& host) {
    QByteArray name = host.trimmed().toLower();
    if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0 && !name.endsWith(']'))
        name = name.left(colon);
    return name == "127.0.0.1" || name == "localhost";
}
} // namespace

QStringList HttpService::allowedOrigins() const {
    QStringList origins;
    const QString setting = _repository.initAndGetString(QString::fromLatin1(allowedOriginsKey), QString());
    for (const QString& origin : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const QString trimmed = origin.trimmed(); !trimmed.isEmpty())
            origins.append(trimmed);
    }
    return origins;
}

QFuture<bool> HttpService::setAllowedOrigins(const QStringList& origins) {
    QFuture<bool> stored =
        _repository.setString(QString::fromLatin1(allowedOriginsKey), origins.join(QLatin1Char(',')));
    emit changed();
    return stored;
}

QString HttpService::_refusalReason(const QHttpServerRequest& request) {
    QString reason;
    if (const QByteArray host = request.value("Host"); !host.isEmpty() && !isLocalHost(host))
        reason =
            QStringLiteral("Host ") + QString::fromLatin1(host) + QStringLiteral(" is not this computer");
    const QByteArray originBytes = request.value("Origin");
    if (reason.isEmpty() && !originBytes.isEmpty()) {
        // Remembered for the terminals page, newest last; a page that calls again moves to the
        // end, so the POS, which calls all day, stays on the list.
        const QString origin = QString::fromLatin1(originBytes);
        if (_seenOrigins.isEmpty() || _seenOrigins.last() != origin) {
            _seenOrigins.removeAll(origin);
            _seenOrigins.append(origin);
            while (_seenOrigins.size() > maxSeenOrigins)
                _seenOrigins.removeFirst();
            emit changed();
        }
        const QStringList allowed = allowedOrigins();
        if (!allowed.isEmpty() && !allowed.contains(origin))
            reason = QStringLiteral("Origin ") + origin + QStringLiteral(" is not allowed");
    }
    return reason;
}

void HttpService::_answerRefused(const QString& reason, QHttpServerResponder& responder, bool closing) {
    // No cross-origin headers: the page that asked learns nothing.
    qCWarning(lcHttpService).noquote()
        << QStringLiteral("_httpRequestHandler(): refused with 403: ") + reason;
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Forbidden);
    responder.writeHeader(QByteArrayLiteral("Server"), defaultHeaders().first().second);
    if (closing)
        responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0"));
    responder.writeBody(QByteArray());
}

void HttpService::_httpRequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder,
                                      bool closing) {
    const PosHttpAnswer answer = answerPosRequest(request, _handlers);
    responder.writeStatusLine(answer.accepted ? QHttpServerResponder::StatusCode::Ok
                                              : QHttpServerResponder::StatusCode::NotAcceptable);
    for (const auto& [name, value] : defaultHeaders())
        responder.writeHeader(name, value);
    // A browser asks before a public page may call a private address; the answer lets it.
    if (request.method() == QHttpServerRequest::Method::Options &&
        request.value("Access-Control-Request-Private-Network").trimmed().toLower() == "true")
        responder.writeHeader(QByteArrayLiteral("Access-Control-Allow-Private-Network"),
                              QByteArrayLiteral("true"));
    if (closing)
        responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
    if (request.method() != QHttpServerRequest::Method::Options)
        _noteCall(request.value("Origin"));
}

void HttpService::_noteCall(const QByteArray& origin) {
    _lastCall = PosCall{.at = QDateTime::currentDateTime(), .origin = QString::fromLatin1(origin)};
    emit called();
}

bool HttpService::_deferred(const QHttpServerRequest& request, QTcpSocket* socket, bool closing) {
    // A later call on a connection with a waiting one waits too, so answers keep their order.
    const bool connectionWaits = std::any_of(_waiting.begin(), _waiting.end(),
                                             [socket](const auto& call) { return call->socket == socket; });
    if (!connectionWaits && (!_handlers.storesReady || _handlers.storesReady()))
        return false; // the usual case: nothing more is read from the request here
    PosHttpRequest pos = posHttpRequestFrom(request);
    if (!connectionWaits) {
        const QStringList segments = pathSegments(pos.encodedPath);
        const bool needsStores = request.method() == QHttpServerRequest::Method::Post &&
                                 segments.size() == 2 &&
                                 (segments.at(1) == QLatin1String("transaction_start") ||
                                  segments.at(1) == QLatin1String("transaction_status"));
        if (!needsStores)
            return false;
    }
    auto call = std::make_unique<WaitingCall>();
    call->request = std::move(pos);
    call->origin = request.value("Origin");
    call->privateNetworkAsked =
        request.method() == QHttpServerRequest::Method::Options &&
        request.value("Access-Control-Request-Private-Network").trimmed().toLower() == "true";
    call->closing = closing;
    call->socket = socket;
    qCInfo(lcHttpService).noquote()
        << QStringLiteral("_httpRequestHandler(): ") + QString::fromUtf8(call->request.target) +
               QStringLiteral(" waits until the stored devices and transactions have been read");
    _waiting.push_back(std::move(call));
    return true;
}

void HttpService::storesReady() {
    while (!_waiting.empty()) {
        const std::unique_ptr<WaitingCall> call = std::move(_waiting.front());
        _waiting.pop_front();
        if (!call->socket || call->socket->state() != QAbstractSocket::ConnectedState)
            continue; // the caller has gone
        const PosHttpAnswer answer = answerPosRequest(call->request, _handlers);
        QByteArray bytes = answer.accepted ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                                           : QByteArrayLiteral("HTTP/1.1 406 Not Acceptable\r\n");
        for (const auto& [name, value] : defaultHeaders())
            bytes += name + ": " + value + "\r\n";
        if (call->privateNetworkAsked)
            bytes += "Access-Control-Allow-Private-Network: true\r\n";
        if (call->closing)
            bytes += "Connection: close\r\n";
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        call->socket->write(bytes);
        if (call->closing)
            call->socket->disconnectFromHost();
        if (call->request.method != "OPTIONS")
            _noteCall(call->origin);
    }
}

} // namespace vn_vedavodo
