#include "core/services/http_service.h"

#include "core/services/pos_request_reader.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPromise>
#include <QTcpServer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHttpService, "HttpService")

namespace vn_vedavodo {

namespace {
// Connections that were open when the server was closed may finish within this time.
constexpr std::chrono::seconds retiredServerGrace{10};
} // namespace

// The HTTP layer on one listening socket; every request goes to the service's handler.
class PosHttpServer final : public QAbstractHttpServer {
public:
    PosHttpServer(HttpService& service, QObject* parent)
        : QAbstractHttpServer(parent)
        , _service(service) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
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
    auto* socket = new QTcpServer(this);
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
    responder.write(
        answer.body,
        {{QByteArrayLiteral("Server"), QByteArrayLiteral("VnVedavOdo v1.2.5 build 60")},
         {QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")},
         {QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("POST, OPTIONS")},
         {QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type, *")},
         {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8")}},
        answer.accepted ? QHttpServerResponder::StatusCode::Ok
                        : QHttpServerResponder::StatusCode::NotAcceptable);
    emit changed();
}

} // namespace vn_vedavodo
