#include "core/services/http_service.h"

#include "core/services/pos_request_reader.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHttpService, "HttpService")

namespace vn_vedavodo {

namespace {
// Connections that were open when the server was closed may finish within this time.
constexpr std::chrono::seconds retiredServerGrace{10};

// Qt's HTTP layer keeps a whole request in memory before it hands it over, so without a limit a
// client (any web page can post to the loopback address) makes the app hold as much as it sends.
// The POS's bodies are a few kilobytes; a basket with many lines stays far below this.
constexpr qint64 maxRequestBodyBytes = 1024 * 1024;
constexpr qint64 maxRequestHeadBytes = 64 * 1024;
// A refused client may still be sending; its bytes are discarded for this long before the
// connection is closed, so that it can read the answer instead of a reset.
constexpr std::chrono::seconds refusedConnectionLinger{2};

QList<QPair<QByteArray, QByteArray>> defaultHeaders() {
    return {{QByteArrayLiteral("Server"), QByteArrayLiteral("VnVedavOdo v1.2.5 build 60")},
            {QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")},
            {QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("POST, OPTIONS")},
            {QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type, *")},
            {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8")}};
}

// Watches the bytes of one connection ahead of the HTTP layer (its readyRead slot runs first)
// and answers 406 and closes the connection when a request's head or body exceeds the limits:
// a declared Content-Length at once, before any of the body is read, and a body without one
// (chunked) once it has grown past the limit.
class RequestSizeGuard final : public QObject {
public:
    static inline const QString name = QStringLiteral("vnRequestSizeGuard");

    explicit RequestSizeGuard(QTcpSocket* socket)
        : QObject(socket)
        , _socket(socket) {
        setObjectName(name);
        connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::_inspect);
    }

    // A whole request has reached the handler: the next bytes begin a new one.
    void requestComplete() {
        _head.clear();
        _headDone = false;
        _pending = 0;
    }

private:
    void _inspect() {
        if (_refused) {
            _socket->readAll();
            return;
        }
        const qint64 available = _socket->bytesAvailable();
        _pending += available;
        if (!_headDone) {
            _head += _socket->peek(qMin(available, maxRequestHeadBytes + 4 - _head.size()));
            const qsizetype end = _head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_head.size() > maxRequestHeadBytes)
                    return _refuse(
                        QStringLiteral("request head larger than %1 bytes").arg(maxRequestHeadBytes));
            } else {
                _headDone = true;
                const qint64 declared = _declaredLength(_head.left(end));
                if (declared > maxRequestBodyBytes)
                    return _refuse(QStringLiteral("declared body of %1 bytes").arg(declared));
            }
        }
        if (_pending > maxRequestHeadBytes + maxRequestBodyBytes)
            _refuse(QStringLiteral("body larger than %1 bytes").arg(maxRequestBodyBytes));
    }

    static qint64 _declaredLength(const QByteArray& head) {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    void _refuse(const QString& reason) {
        qCWarning(lcHttpService).noquote() << "_httpRequestHandler(): request refused: " + reason;
        _refused = true;
        _socket->readAll();
        QByteArray answer = QByteArrayLiteral("HTTP/1.1 406 Not Acceptable\r\n");
        for (const auto& [name, value] : defaultHeaders())
            answer += name + ": " + value + "\r\n";
        answer += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        _socket->write(answer);
        QTimer::singleShot(refusedConnectionLinger, _socket,
                           [socket = _socket] { socket->disconnectFromHost(); });
    }

    QTcpSocket* _socket;
    QByteArray _head;
    bool _headDone = false;
    bool _refused = false;
    qint64 _pending = 0;
};

// The listening socket: every connection gets its size guard before the HTTP layer sees it.
class PosTcpServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new RequestSizeGuard(socket);
        addPendingConnection(socket);
    }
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
        if (QObject* guard = socket->findChild<QObject*>(RequestSizeGuard::name, Qt::FindDirectChildrenOnly))
            static_cast<RequestSizeGuard*>(guard)->requestComplete();
        QHttpServerResponder responder = makeResponder(request, socket);
        _service._httpRequestHandler(request, responder);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    HttpService& _service;
};

HttpService::HttpService(vn_storage_repository::VnStorageRepository& repository,
                         const QHostAddress& bindAddress, QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _bindAddress(bindAddress) {}

HttpService::~HttpService() = default;

int HttpService::port() const {
    return static_cast<int>(_repository.initAndGetInt(QStringLiteral("http_port"), defaultPort));
}

void HttpService::startListening() {
    QTimer::singleShot(0, this, &HttpService::_bind);
}

void HttpService::_bind() {
    auto* socket = new PosTcpServer(this);
    const int wanted = port();
    if (wanted < 0 || wanted > 65535 || !socket->listen(_bindAddress, static_cast<quint16>(wanted))) {
        const QString error = wanted < 0 || wanted > 65535
                                  ? QStringLiteral("port %1 out of range").arg(wanted)
                                  : socket->errorString();
        qCWarning(lcHttpService).noquote() << "startListening(): ServerSocket.bind().onError(): " + error;
        delete socket;
        stopListening();
        return;
    }
    _serverSocket = socket;
    _server = new PosHttpServer(*this, this);
    _server->bind(socket);
    qCInfo(lcHttpService).noquote() << "startListening(): Fired up HTTP server on " +
                                           socket->serverAddress().toString() + " port " +
                                           QString::number(socket->serverPort());
    emit changed();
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

QFuture<bool> HttpService::setPort(int newPort) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> result = promise->future();
    _repository.setIntAndWait(QStringLiteral("http_port"), newPort)
        .then(this,
              [this, promise](bool stored) {
                  if (_serverSocket) {
                      _closeCurrent();
                      // The closed socket stays until the new bind has succeeded or failed.
                      _serverSocket = nullptr;
                      _server = nullptr;
                      _bind();
                  }
                  promise->addResult(stored);
                  promise->finish();
              })
        .onFailed(this, [promise] {
            promise->addResult(false);
            promise->finish();
        });
    return result;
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

void HttpService::_httpRequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const PosHttpAnswer answer = answerPosRequest(request, _handlers);
    responder.writeStatusLine(answer.accepted ? QHttpServerResponder::StatusCode::Ok
                                              : QHttpServerResponder::StatusCode::NotAcceptable);
    for (const auto& [name, value] : defaultHeaders())
        responder.writeHeader(name, value);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
    emit changed();
}

} // namespace vn_vedavodo
