#pragma once

#include "core/entities/transaction_records.h"
#include "core/settings/setting_keys.h"
#include "vn_storage_repository/storage_repository.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QHttpServerRequest;
class QHttpServerResponder;

namespace vn_vedavodo {

class PosHttpServer;

// What the POS interface allows one local peer, in one place.
struct HttpLimits {
    // A connection with no request under way is closed after this long.
    std::chrono::milliseconds idleTimeout{30000};
    // A request's head must have arrived whole this long after its first byte.
    std::chrono::milliseconds headTimeout{10000};
    // Open connections at most (well below the process's descriptor limit, so that saves still
    // get their files); at the limit one that never completed a request, else the one served
    // longest ago, is closed for the new one.
    int maxConnections = 256;
    // Qt's HTTP layer keeps a whole request in memory before it hands it over, so without a
    // limit a client makes the app hold as much as it sends. The POS's bodies are a few
    // kilobytes; a basket with many lines stays far below this.
    qint64 maxRequestBodyBytes = 1024 * 1024;
    qint64 maxRequestHeadBytes = 64 * 1024;
    // A request's body must have arrived whole this long after its head, however it is paced.
    std::chrono::milliseconds bodyTimeout{10000};
    // Qt's HTTP layer holds an unfinished body (twice over); the bodies larger than
    // `bodyAlwaysAdmittedBytes` that are on their way on all connections together stay within
    // this. A request whose body would exceed it is refused (503) and its connection closed.
    // Smaller bodies are bounded by the connection cap and are always admitted, so the POS's
    // calls get through whatever others send.
    qint64 unfinishedBodiesBytes = 16 * 1024 * 1024;
    qint64 bodyAlwaysAdmittedBytes = 64 * 1024;
    // A peer that sends requests but does not read the answers: nothing more is read from it
    // while this much is unsent, and it is closed when that does not drain within the time.
    qint64 maxUnsentAnswerBytes = 1024 * 1024;
    std::chrono::milliseconds unsentAnswersTimeout{10000};
    // A refused client may still be sending; its bytes are discarded this long before the
    // connection is closed, so that it reads the answer instead of a reset.
    std::chrono::milliseconds refusedLinger{2000};
};

// What the POS's calls are handed to once the HTTP frame has accepted them.
struct PosRequestHandlers {
    std::function<TransactionStartResponse(const TransactionStartRequest&)> startTransaction;
    std::function<TransactionStatusResponse(const TransactionStatusRequest&)> transactionStatus;
    // The body of an update-basket call; true when it was accepted and sent to the display.
    std::function<bool(const QByteArray& body)> updateBasket;
    // Whether the stored devices and transactions have been read. Until then a start or status
    // call waits for its answer (`HttpService::storesReady()`); other calls are answered at once.
    std::function<bool()> storesReady;
};

// The outcome of moving the POS interface to another port.
struct PortChange {
    bool set = false;
    // Why the port was not set (the system's own words); empty when it was.
    QString reason;
};

// The last call from the POS that the interface answered.
struct PosCall {
    QDateTime at;
    // The calling page's origin ("https://pos.example.com"); empty for a caller without one.
    QString origin;
};

// The local HTTP server that the web POS drives: start, status, basket push and liveness calls
// on /<segment>/<call>, answered 200 or 406 with permissive cross-origin headers. It listens
// on the loopback address only: the POS runs in a browser on the same computer.
class HttpService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    static constexpr int defaultPort = static_cast<int>(settings::httpPort.defaultValue);
    // Origins remembered for the terminals page at most.
    static constexpr qsizetype maxSeenOrigins = 20;

    explicit HttpService(vn_storage_repository::VnStorageRepository& repository,
                         const QHostAddress& bindAddress = QHostAddress::LocalHost, HttpLimits limits = {},
                         QObject* parent = nullptr);
    ~HttpService() override;

    void setHandlers(PosRequestHandlers handlers) { _handlers = std::move(handlers); }

    // The stored port: the one the interface is served on, or was meant to be.
    [[nodiscard]] int port() const;
    // Returns at once; the bind completes on the event loop and notifies listeners.
    void startListening();
    // Binds at once (the app's start: the POS gets in before the window is built).
    void listenNow();
    void stopListening();
    // Opens the new port first; only once it listens is the port stored and the server moved
    // to it. When the port cannot be opened or stored, the server stays where it was (or stays
    // closed) and the result says why. Also binds again after a failed start.
    QFuture<PortChange> setPort(int port);
    // "http://127.0.0.1:<port>/" while listening, else empty.
    [[nodiscard]] QString theLink() const;
    [[nodiscard]] bool isListening() const { return _serverSocket != nullptr; }
    // The port the interface is served on; 0 while it is not.
    [[nodiscard]] int listeningPort() const;
    // Why the last attempt to open the stored port failed; empty after a successful one.
    [[nodiscard]] QString bindError() const { return _bindError; }
    [[nodiscard]] const PosCall& lastCall() const { return _lastCall; }

    // The setting `http_allowed_origins` as a list; empty: a page of any origin may call.
    [[nodiscard]] QStringList allowedOrigins() const;
    QFuture<bool> setAllowedOrigins(const QStringList& origins);
    // The origins of the pages that called this computer's address since the start, the one that
    // called last at the end (at most `maxSeenOrigins`).
    [[nodiscard]] QStringList seenOrigins() const { return _seenOrigins; }

signals:
    // Listening state, port or the origin lists changed.
    void changed();
    // The POS called and was answered (`lastCall()`).
    void called();

public:
    // The stores have been read: the start and status calls that waited for them are answered,
    // in the order they came.
    void storesReady();
    // Start and status calls waiting for the stores.
    [[nodiscard]] qsizetype waitingCalls() const { return static_cast<qsizetype>(_waiting.size()); }

private:
    friend class PosHttpServer;
    void _bind();
    void _serveOn(QTcpServer* socket);
    void _closeCurrent();
    void _cleanUp();
    // `closing`: the connection ends once this answer is sent, and the answer says so.
    void _httpRequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder,
                             bool closing);
    // Why a request for another host or from an origin that is not allowed is refused; empty
    // for one that may be answered. Notes the origins that call.
    QString _refusalReason(const QHttpServerRequest& request);
    void _answerRefused(const QString& reason, QHttpServerResponder& responder, bool closing);
    // True when the call must wait for the stores (or for an earlier call on its connection);
    // it is then kept and answered by `storesReady()`.
    // A refused call (`refusal`) waits only behind an earlier call on its connection.
    bool _deferred(const QHttpServerRequest& request, QTcpSocket* socket, bool closing,
                   const QString& refusal);
    // Remembers an answered call of the POS (not a preflight) for the dashboard.
    void _noteCall(const QByteArray& origin);

    vn_storage_repository::VnStorageRepository& _repository;
    QHostAddress _bindAddress;
    const HttpLimits _limits;
    PosRequestHandlers _handlers;
    QPointer<QAbstractHttpServer> _server;
    QPointer<QTcpServer> _serverSocket;
    QStringList _seenOrigins;
    QString _bindError;
    PosCall _lastCall;
    // Calls kept until the stores have been read, oldest first.
    struct WaitingCall;
    std::deque<std::unique_ptr<WaitingCall>> _waiting;
};

} // namespace vn_vedavodo
