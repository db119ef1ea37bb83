#pragma once

#include "core/entities/transaction_records.h"
#include "vn_storage_repository/storage_repository.h"

#include <QAbstractHttpServer>
#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

class QHttpServerRequest;
class QHttpServerResponder;

namespace vn_vedavodo {

class PosHttpServer;

// What the POS's calls are handed to once the HTTP frame has accepted them.
struct PosRequestHandlers {
    std::function<TransactionStartResponse(const TransactionStartRequest&)> startTransaction;
    std::function<TransactionStatusResponse(const TransactionStatusRequest&)> transactionStatus;
    // The body of an update-basket call; true when it was accepted and sent to the display.
    std::function<bool(const QByteArray& body)> updateBasket;
};

// The local HTTP server that the web POS drives: start, status, basket push and liveness calls
// on /<segment>/<call>, answered 200 or 406 with permissive cross-origin headers. It listens
// on the loopback address only: the POS runs in a browser on the same computer.
class HttpService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    static constexpr int defaultPort = 3060;

    explicit HttpService(vn_storage_repository::VnStorageRepository& repository,
                         const QHostAddress& bindAddress = QHostAddress::LocalHost,
                         QObject* parent = nullptr);
    ~HttpService() override;

    void setHandlers(PosRequestHandlers handlers) { _handlers = std::move(handlers); }

    [[nodiscard]] int port() const;
    // Returns at once; the bind completes on the event loop and notifies listeners.
    void startListening();
    void stopListening();
    // Stores the port (awaited) and, while listening, moves the server to it. The future
    // completes with the settings write's result once the new bind has begun.
    QFuture<bool> setPort(int port);
    // "http://127.0.0.1:<port>/" while listening, else empty.
    [[nodiscard]] QString theLink() const;
    [[nodiscard]] bool isListening() const { return _serverSocket != nullptr; }

signals:
    void changed();

private:
    friend class PosHttpServer;
    void _bind();
    void _closeCurrent();
    void _cleanUp();
    void _httpRequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder);

    vn_storage_repository::VnStorageRepository& _repository;
    QHostAddress _bindAddress;
    PosRequestHandlers _handlers;
    QPointer<QAbstractHttpServer> _server;
    QPointer<QTcpServer> _serverSocket;
};

} // namespace vn_vedavodo
