#include "core/services/http_service.h"

#include "core/logging/log_categories.h"
#include "core/logging/rate_limited_log.h"
#include "core/services/pos_request_reader.h"
#include "vn_version/version.h"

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
#include <cstring>
#include <optional>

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
        {QByteArrayLiteral("Server"), QByteArrayLiteral("VnVedavOdo " VN_VERSION_TEXT)}};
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

// The head of one request as the connection layer reads it. Whatever this reading accepts, the
// HTTP layer behind it reads the same way: a head that could be read two ways is refused.
struct RequestHead {
    QByteArray refusal;            // status line of the refusal; empty for a head that may be served
    QString reason;                // why it was refused, for the log
    bool closeAfterAnswer = false; // Connection: close, or HTTP/1.0 without keep-alive
    qint64 contentLength = 0;
};

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

RequestHead badHead(const QString& reason) {
    return {.refusal = "400 Bad Request", .reason = reason};
}

// `head`: the request line and the header lines, each ended by CR LF, without the empty line.
// Control characters and bare line ends have been refused before.
RequestHead readHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    static const QRegularExpression requestLine(
        QStringLiteral(R"(^(GET|HEAD|POST|PUT|DELETE|OPTIONS|PATCH|TRACE) [^ ]+ HTTP/1\.([01])\r$)"));
    const auto match = requestLine.match(QString::fromLatin1(lines.value(0)));
    if (!match.hasMatch())
        return badHead(QStringLiteral("request line cannot be read"));
    const bool http10 = match.captured(2) == QLatin1String("0");
    RequestHead result;
    QByteArray connection;
    std::optional<qint64> contentLength;
    QByteArray transferEncoding;
    int hosts = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;                                // the split's empty tail
        const QByteArray line = lines[i].chopped(1); // the CR
        if (line.front() == ' ' || line.front() == '\t')
            return badHead(QStringLiteral("a folded header line"));
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(qMax<qsizetype>(colon, 0)).toLower();
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenChar))
            return badHead(QStringLiteral("a header line without a proper name"));
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
            if (contentLength)
                return badHead(QStringLiteral("Content-Length given more than once"));
            if (!digits.match(QString::fromLatin1(value)).hasMatch())
                return badHead(QStringLiteral("Content-Length \"%1\" is not a number")
                                   .arg(QString::fromLatin1(value.left(40))));
            contentLength = value.toLongLong();
        } else if (name == "transfer-encoding") {
            transferEncoding += (transferEncoding.isEmpty() ? "" : ", ") + value.toLower();
        } else if (name == "connection") {
            connection += ' ' + value.toLower();
        } else if (name == "host") {
            ++hosts;
        } else if (name == "upgrade") {
            return badHead(QStringLiteral("a request to change the protocol"));
        }
    }
    if (hosts > 1)
        return badHead(QStringLiteral("Host given more than once"));
    if (!transferEncoding.isEmpty()) {
        if (contentLength)
            return badHead(QStringLiteral("Transfer-Encoding together with Content-Length"));
        if (transferEncoding != "chunked")
            return badHead(QStringLiteral("unsupported Transfer-Encoding \"%1\"")
                               .arg(QString::fromLatin1(transferEncoding.left(40))));
        // The POS always sends a length; one way for every path.
        return {.refusal = "411 Length Required", .reason = QStringLiteral("a chunked body (no length)")};
    }
    result.contentLength = contentLength.value_or(0);
    result.closeAfterAnswer = connection.contains("close") || (http10 && !connection.contains("keep-alive"));
    return result;
}

// The room that unfinished request bodies take, shared by the connections of one listening socket.
// What every connection of the POS port shares: the bytes held by unfinished bodies, and the
// log lines that come in floods when a local program churns connections (each kind at most one
// line a second with a count, so that they cannot rotate the lines about payments away).
struct BodyBudget {
    qint64 held = 0;
    RateLimitedLog refused{lcHttpService, QtWarningMsg, QStringLiteral("_stop(): request refused")};
    RateLimitedLog closed{lcHttpService, QtInfoMsg,
                          QStringLiteral("_timedOut(): closing an idle or slow connection")};
    RateLimitedLog unsent{lcHttpService, QtInfoMsg,
                          QStringLiteral("_checkUnsent(): a peer does not read its answers")};
    RateLimitedLog evicted{lcHttpService, QtWarningMsg,
                           QStringLiteral("_makeRoom(): at the connection cap, closing one")};
};

// Reads the bytes of one connection ahead of the HTTP layer (its readyRead slot runs first) and
// frames them into requests the same way the HTTP layer will. It refuses a request whose head
// is malformed or ambiguous (400), uses chunked coding (411), or is too large (406), and one
// whose body would take the unfinished bodies past their budget (503); each refusal closes the
// connection after the answers owed before it. Nothing after a request that ends the
// connection reaches the HTTP layer. It closes a connection that has been idle, or has not sent
// a whole head or a whole body in time, and stops reading from a peer that does not read its
// answers.
class PosConnection final : public QObject {
public:
    static inline const QString name = QStringLiteral("vnPosConnection");

    PosConnection(QTcpSocket* socket, const HttpLimits& limits, std::shared_ptr<BodyBudget> budget)
        : QObject(socket)
        , _socket(socket)
        , _limits(limits)
        , _budget(std::move(budget)) {
        setObjectName(name);
        _opened.start();
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &PosConnection::_timedOut);
        _drainTimer.setSingleShot(true);
        connect(&_drainTimer, &QTimer::timeout, this, [this] {
            _budget->unsent.hit(QStringLiteral(": %1 bytes of answers not read within %2 ms; closing")
                                    .arg(_socket->bytesToWrite())
                                    .arg(_limits.unsentAnswersTimeout.count()));
            _socket->abort();
        });
        connect(socket, &QTcpSocket::readyRead, this, &PosConnection::_inspect);
        connect(socket, &QTcpSocket::bytesWritten, this, &PosConnection::_checkUnsent);
        _timer.start(_limits.idleTimeout);
    }

    ~PosConnection() override {
        for (const Frame& frame : _frames)
            _budget->held -= frame.reserved;
    }

    static PosConnection* of(QTcpSocket* socket) {
        return socket ? socket->findChild<PosConnection*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }

    // The HTTP layer hands over the oldest request framed here: whether to close once it is
    // answered. After such a request nothing more is read from the peer.
    bool requestComplete() {
        Frame frame;
        if (!_frames.empty()) {
            frame = _frames.front();
            _frames.pop_front();
        }
        _budget->held -= frame.reserved;
        _served.start();
        if (_phase == Phase::Head && _head.isEmpty() && _frames.empty())
            _timer.start(_limits.idleTimeout);
        if (frame.close || (_frames.empty() && !_refusal.isEmpty())) {
            // Whatever the peer sent after this request is dropped unread, here already: the
            // HTTP layer would otherwise take it as the next request.
            _cutOffHttpLayer();
            _socket->read(_socket->bytesAvailable());
            if (!_refusal.isEmpty())
                QMetaObject::invokeMethod(this, &PosConnection::_writeRefusal, Qt::QueuedConnection);
        }
        return frame.close;
    }

    // An answer is held back until the stores have been read; later answers wait for it.
    void answerOwed() { ++_owed; }
    void answerSent() {
        --_owed;
        _writeRefusal();
        _checkUnsent();
    }

    // Follows the HTTP layer's reads: called once the layer has connected its own slot to the
    // socket (after the server's newConnection), so that this one runs after it on every read,
    // the first one included. A slot connected while readyRead is being emitted would miss that
    // emission, and the bytes the layer took then would count as still unread.
    void followHttpLayer() {
        if (std::exchange(_afterHttpLayerConnected, true))
            return;
        connect(_socket, &QTcpSocket::readyRead, this, &PosConnection::_afterHttpLayer);
    }

    // Whether a request on this connection has reached the handler.
    [[nodiscard]] bool served() const { return _served.isValid(); }
    // Since the last request reached the handler, or since the connection opened.
    [[nodiscard]] qint64 sinceServedMs() const { return served() ? _served.elapsed() : _opened.elapsed(); }
    [[nodiscard]] QTcpSocket* socket() const { return _socket; }

private:
    enum class Phase { Head, Body, Stopped };
    struct Frame {
        bool close = false;
        qint64 reserved = 0; // taken from the body budget
    };

    void _inspect() {
        if (_phase == Phase::Stopped && _httpLayerCut) {
            _socket->read(_socket->bytesAvailable());
            return;
        }
        const QByteArray visible = _socket->peek(_socket->bytesAvailable());
        const QByteArray fresh = visible.mid(qMin(_scanned, visible.size()));
        _scanned = visible.size();
        _scan(fresh);
    }

    // Everything still unread has been framed: the HTTP layer reads a partial request whole into
    // its buffer and leaves what follows a whole one.
    void _afterHttpLayer() {
        _scanned = _socket->bytesAvailable();
        _checkUnsent();
    }

    void _scan(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size() && _phase != Phase::Stopped) {
            if (_phase == Phase::Body) {
                const qint64 taken = qMin<qint64>(_bodyLeft, bytes.size() - at);
                _bodyLeft -= taken;
                at += taken;
                if (_bodyLeft == 0)
                    _requestFramed();
                continue;
            }
            // Line ends before a request line belong to the message before it (some clients
            // send one after a body); the HTTP layer skips them too.
            if (_head.isEmpty()) {
                while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n'))
                    ++at;
                if (at == bytes.size())
                    break;
                _timer.start(_limits.headTimeout); // a request has begun: its head must come soon
            }
            const qsizetype room = _limits.maxRequestHeadBytes + 4 - _head.size();
            const qsizetype checkedFrom = qMax<qsizetype>(_head.size() - 3, 0);
            qsizetype end = -1;
            const QByteArray piece = bytes.mid(at, room);
            _head += piece;
            end = _head.indexOf("\r\n\r\n", checkedFrom);
            const qsizetype headEnd = end < 0 ? _head.size() : end + 4;
            at += piece.size() - (_head.size() - headEnd);
            _head.truncate(headEnd);
            if (const QString fault = _controlFault(); !fault.isEmpty())
                return _stop("400 Bad Request", fault);
            if (end < 0) {
                if (_head.size() > _limits.maxRequestHeadBytes)
                    return _stop(
                        "406 Not Acceptable",
                        QStringLiteral("request head larger than %1 bytes").arg(_limits.maxRequestHeadBytes));
                if (const qsizetype lineEnd = _head.indexOf('\n');
                    lineEnd >= 0 && _requestLineUnreadable(lineEnd))
                    return _stop("400 Bad Request", QStringLiteral("request line cannot be read"));
                break;
            }
            const RequestHead head = readHead(_head.left(end + 2));
            _head.clear();
            _checked = 0;
            if (!head.refusal.isEmpty())
                return _stop(head.refusal, head.reason);
            if (head.contentLength > _limits.maxRequestBodyBytes)
                return _stop("406 Not Acceptable",
                             QStringLiteral("declared body of %1 bytes is larger than the limit of %2 bytes")
                                 .arg(head.contentLength)
                                 .arg(_limits.maxRequestBodyBytes));
            Frame frame{.close = head.closeAfterAnswer};
            if (head.contentLength > _limits.bodyAlwaysAdmittedBytes) {
                if (_budget->held + head.contentLength > _limits.unfinishedBodiesBytes)
                    return _stop("503 Service Unavailable",
                                 QStringLiteral("unfinished request bodies would take more than %1 bytes "
                                                "(%2 held, %3 declared)")
                                     .arg(_limits.unfinishedBodiesBytes)
                                     .arg(_budget->held)
                                     .arg(head.contentLength));
                frame.reserved = head.contentLength;
                _budget->held += frame.reserved;
            }
            _frames.push_back(frame);
            _bodyLeft = head.contentLength;
            if (_bodyLeft > 0) {
                _phase = Phase::Body;
                _timer.start(_limits.bodyTimeout); // the whole body, however it is paced
            } else {
                _requestFramed();
            }
        }
    }

    // A whole request has been framed; after one that ends the connection nothing is framed.
    void _requestFramed() {
        _phase = _frames.back().close ? Phase::Stopped : Phase::Head;
        _timer.start(_limits.idleTimeout);
    }

    // The request line alone, before the rest of the head has come: a peer that sends no HTTP
    // is answered at once.
    bool _requestLineUnreadable(qsizetype lineEnd) const {
        static const QRegularExpression requestLine(QStringLiteral(R"(^[A-Z]+ [^ ]+ HTTP/1\.[01]\r$)"));
        return !requestLine.match(QString::fromLatin1(_head.left(lineEnd))).hasMatch();
    }

    // NUL and other control characters, and a CR or LF that is not part of a CR LF, are read
    // differently by different parsers: such a head is refused.
    QString _controlFault() {
        for (; _checked < _head.size(); ++_checked) {
            const auto c = static_cast<unsigned char>(_head[_checked]);
            if (c == '\n' && (_checked == 0 || _head[_checked - 1] != '\r'))
                return QStringLiteral("a line end without CR in the request head");
            if (c == '\r') {
                if (_checked + 1 == _head.size())
                    return {}; // its LF may come with the next bytes
                if (_head[_checked + 1] != '\n')
                    return QStringLiteral("a CR without a line end in the request head");
            } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
                return QStringLiteral("control character %1 in the request head").arg(c);
            }
        }
        return {};
    }

    // The request being framed is refused: nothing more is framed, and the refusal is written
    // once every request before it has been answered.
    void _stop(const QByteArray& statusLine, const QString& reason) {
        _budget->refused.hit(QStringLiteral(" with %1: %2").arg(QString::fromLatin1(statusLine), reason));
        _phase = Phase::Stopped;
        _refusal = statusLine;
        _timer.stop();
        if (_frames.empty()) {
            // The HTTP layer has not read any of it yet: it never will.
            _cutOffHttpLayer();
            _socket->read(_socket->bytesAvailable());
            _writeRefusal();
        }
        // Else the HTTP layer still has requests before this one to hand over.
    }

    void _writeRefusal() {
        if (_refusal.isEmpty() || _owed > 0 || !_frames.empty() || _refusalWritten)
            return;
        _refusalWritten = true;
        _socket->write(emptyAnswer(_refusal, true));
        // A refused client may still be sending; its bytes are discarded for a while before the
        // connection is closed, so that it can read the answer instead of a reset.
        QTimer::singleShot(_limits.refusedLinger, _socket,
                           [socket = _socket] { socket->disconnectFromHost(); });
    }

    // The HTTP layer keeps what it reads in a read transaction until a request is whole. A
    // request it is not to serve never becomes whole, and a client that goes on sending would
    // make the app hold all of it: the layer is cut off and every byte is dropped as it comes.
    void _cutOffHttpLayer() {
        if (_httpLayerCut)
            return;
        _httpLayerCut = true;
        _phase = Phase::Stopped;
        QObject::disconnect(_socket, &QIODevice::readyRead, nullptr, nullptr);
        if (_socket->isTransactionStarted())
            _socket->commitTransaction();
        _socket->setReadBufferSize(0);
        connect(_socket, &QIODevice::readyRead, this, [this] { _socket->read(_socket->bytesAvailable()); });
    }

    // A peer that sends but does not read its answers: nothing more is read from it while its
    // unsent answers are over the limit, and it is closed when they do not drain in time.
    void _checkUnsent() {
        const bool over = _socket->bytesToWrite() > _limits.maxUnsentAnswerBytes;
        if (over && !_drainTimer.isActive()) {
            _budget->unsent.hit(
                QStringLiteral(": %1 bytes of answers unsent (limit %2); reading paused until "
                               "the peer reads them")
                    .arg(_socket->bytesToWrite())
                    .arg(_limits.maxUnsentAnswerBytes));
            if (!_httpLayerCut)
                _socket->setReadBufferSize(qMax<qint64>(_socket->bytesAvailable(), 1));
            _drainTimer.start(_limits.unsentAnswersTimeout);
        } else if (!over && _drainTimer.isActive()) {
            _drainTimer.stop();
            if (!_httpLayerCut)
                _socket->setReadBufferSize(0);
        }
    }

    void _timedOut() {
        if (_phase == Phase::Stopped && !_refusal.isEmpty())
            return;
        QString what;
        if (_phase == Phase::Body)
            what = QStringLiteral("no whole request body within %1 ms").arg(_limits.bodyTimeout.count());
        else if (!_head.isEmpty())
            what = QStringLiteral("no whole request head within %1 ms").arg(_limits.headTimeout.count());
        else
            what = QStringLiteral("connection idle for %1 ms").arg(_limits.idleTimeout.count());
        _budget->closed.hit(QStringLiteral(": %1; closing").arg(what));
        _socket->disconnectFromHost();
    }

    QTcpSocket* _socket;
    const HttpLimits& _limits;
    std::shared_ptr<BodyBudget> _budget;
    Phase _phase = Phase::Head;
    QByteArray _head;       // the head read so far
    qsizetype _checked = 0; // bytes of `_head` checked for control characters
    qint64 _bodyLeft = 0;
    qsizetype _scanned = 0;    // unread bytes of the socket that have been framed
    std::deque<Frame> _frames; // framed, not yet handed over by the HTTP layer
    QByteArray _refusal;
    bool _refusalWritten = false;
    bool _httpLayerCut = false;
    bool _afterHttpLayerConnected = false;
    int _owed = 0;
    QElapsedTimer _opened;
    QElapsedTimer _served;
    QTimer _timer;
    QTimer _drainTimer;
};

// The listening socket: every connection gets its watcher before the HTTP layer sees it. At the
// connection limit a connection makes room for the new one: first one that never had a request
// handled (oldest first), else the one served longest ago, so a POS that calls keeps its own.
class PosTcpServer final : public QTcpServer {
public:
    PosTcpServer(const HttpLimits& limits, QObject* parent)
        : QTcpServer(parent)
        , _limits(limits) {}

    // After the HTTP layer has taken the new connections (it connects to newConnection first).
    void followHttpLayer() {
        for (const QPointer<QTcpSocket>& open : std::as_const(_connections)) {
            if (PosConnection* connection = PosConnection::of(open))
                connection->followHttpLayer();
        }
    }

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
            _makeRoom();
        new PosConnection(socket, _limits, _budget);
        _connections.append(socket);
        addPendingConnection(socket);
    }

private:
    void _makeRoom() {
        PosConnection* chosen = nullptr;
        const auto before = [](const PosConnection* a, const PosConnection* b) {
            if (a->served() != b->served())
                return !a->served();
            return a->sinceServedMs() > b->sinceServedMs();
        };
        for (const QPointer<QTcpSocket>& open : std::as_const(_connections)) {
            PosConnection* connection = PosConnection::of(open);
            if (connection && (!chosen || before(connection, chosen)))
                chosen = connection;
        }
        if (!chosen)
            return;
        _budget->evicted.hit(
            (chosen->served() ? QStringLiteral(": %1 connections open; the one served longest ago (%2 ms)")
                              : QStringLiteral(": %1 connections open; one that never completed a request "
                                               "(open for %2 ms)"))
                .arg(_connections.size())
                .arg(chosen->sinceServedMs()));
        QTcpSocket* socket = chosen->socket();
        _connections.removeAll(socket);
        socket->abort();
    }

    const HttpLimits& _limits;
    std::shared_ptr<BodyBudget> _budget = std::make_shared<BodyBudget>();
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
        if (_service._deferred(request, socket, close, refusal))
            return true; // answered once the stores have been read, in the order of the calls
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
    QString refusal; // answered 403 for this reason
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
    return static_cast<int>(_repository.initAndGet(settings::httpPort));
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
        qCWarning(lcHttpService).noquote() << QStringLiteral("_bind(): cannot listen for the POS: ") + error;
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
    if (auto* pos = dynamic_cast<PosTcpServer*>(socket))
        connect(pos, &QTcpServer::newConnection, pos, [pos] { pos->followHttpLayer(); });
    socket->resumeAccepting();
    qCInfo(lcHttpService).noquote() << QStringLiteral("_serveOn(): Fired up HTTP server on ") +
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
    return _repository.setIntAndWait(settings::httpPort.key(), newPort)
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
    const QString setting = _repository.initAndGet(settings::httpAllowedOrigins);
    for (const QString& origin : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const QString trimmed = origin.trimmed(); !trimmed.isEmpty())
            origins.append(trimmed);
    }
    return origins;
}

QFuture<bool> HttpService::setAllowedOrigins(const QStringList& origins) {
    QFuture<bool> stored = _repository.set(settings::httpAllowedOrigins, origins.join(QLatin1Char(',')));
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
    qCWarning(lcHttpService).noquote() << QStringLiteral("_answerRefused(): refused with 403: ") + reason;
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

bool HttpService::_deferred(const QHttpServerRequest& request, QTcpSocket* socket, bool closing,
                            const QString& refusal) {
    // A later call on a connection with a waiting one waits too, refused or not, so answers
    // keep their order.
    const bool connectionWaits = std::any_of(_waiting.begin(), _waiting.end(),
                                             [socket](const auto& call) { return call->socket == socket; });
    if (!connectionWaits && (!refusal.isEmpty() || !_handlers.storesReady || _handlers.storesReady()))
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
    call->refusal = refusal;
    call->origin = request.value("Origin");
    call->privateNetworkAsked =
        request.method() == QHttpServerRequest::Method::Options &&
        request.value("Access-Control-Request-Private-Network").trimmed().toLower() == "true";
    call->closing = closing;
    call->socket = socket;
    qCInfo(lcHttpService).noquote()
        << QStringLiteral("_deferred(): ") + QString::fromUtf8(call->request.target) +
               (connectionWaits
                    ? QStringLiteral(" waits for the answer before it on its connection")
                    : QStringLiteral(" waits until the stored devices and transactions have been read"));
    if (PosConnection* connection = PosConnection::of(socket))
        connection->answerOwed();
    _waiting.push_back(std::move(call));
    return true;
}

void HttpService::storesReady() {
    while (!_waiting.empty()) {
        const std::unique_ptr<WaitingCall> call = std::move(_waiting.front());
        _waiting.pop_front();
        if (!call->socket || call->socket->state() != QAbstractSocket::ConnectedState)
            continue; // the caller has gone
        QByteArray bytes;
        if (!call->refusal.isEmpty()) {
            qCWarning(lcHttpService).noquote()
                << QStringLiteral("storesReady(): refused with 403: ") + call->refusal;
            bytes = "HTTP/1.1 403 Forbidden\r\nServer: " + defaultHeaders().first().second + "\r\n" +
                    (call->closing ? "Connection: close\r\n" : "") + "Content-Length: 0\r\n\r\n";
        } else {
            const PosHttpAnswer answer = answerPosRequest(call->request, _handlers);
            bytes = answer.accepted ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                                    : QByteArrayLiteral("HTTP/1.1 406 Not Acceptable\r\n");
            for (const auto& [name, value] : defaultHeaders())
                bytes += name + ": " + value + "\r\n";
            if (call->privateNetworkAsked)
                bytes += "Access-Control-Allow-Private-Network: true\r\n";
            if (call->closing)
                bytes += "Connection: close\r\n";
            bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        }
        call->socket->write(bytes);
        if (call->closing)
            call->socket->disconnectFromHost();
        if (PosConnection* connection = PosConnection::of(call->socket))
            connection->answerSent();
        if (call->refusal.isEmpty() && call->request.method != "OPTIONS")
            _noteCall(call->origin);
    }
}

} // namespace vn_vedavodo
