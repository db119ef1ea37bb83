#pragma once

#include "core/logging/rate_limited_log.h"
#include "rodezer_ododod/config/app_language.h"
#include "rodezer_ododod/customer_display_payloads/customer_display_message.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;

namespace vn_vedavodo {

// What a display is greeted with: the app's current language and autostart flag.
struct CustomerDisplayStatus {
    rodezer_ododod::AppLanguage language;
    bool autostart = true;
};

// The server side of the link to the customer display app: listens on 127.0.0.1, serves one
// display at a time, greets it with the language and autostart flag and then writes every
// message as compact UTF-8 JSON, back to back, with nothing between them. Anything a display
// sends is discarded as it comes. A further connection waits unserved (read, never written)
// for a short time; when the served display's connection ends, the newest waiting connection
// is served and greeted, so a display that opens its new connection before its old one has
// closed is served. The port holds only a few connections: beyond them a new connection is
// closed at once, so no local program can use up the app's descriptors through it. A display
// that stops reading is let go once a megabyte waits for it, so it reconnects and is greeted
// anew. Emits `changed()` when a display connects or goes away.
class CustomerDisplayService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerDisplayService)

public:
    using StatusProvider = std::function<CustomerDisplayStatus()>;

    static constexpr quint16 defaultPort = 4567;
    // What may wait unwritten for the served display before it counts as not reading.
    static constexpr qint64 maxUnwrittenBytes = 1024 * 1024;
    // Connections the port holds besides the served display's; a further one is closed at once.
    static constexpr int maxWaitingConnections = 3;
    // How long a connection waits unserved before it is closed.
    static constexpr std::chrono::milliseconds waitingTimeout{5000};

    // `currentStatus` is asked for the greeting each time a display connects. Port 0 lets the
    // system choose (tests); `serverPort()` then tells which.
    explicit CustomerDisplayService(StatusProvider currentStatus, quint16 port = defaultPort,
                                    QObject* parent = nullptr);

    // How often a port that could not be bound is tried again.
    static constexpr std::chrono::milliseconds listenRetryInterval{5000};

    // Opens the server socket. When the port cannot be bound (another program holds it) the
    // failure is logged once, false is returned, messages are dropped, and the port is tried again
    // every `listenRetryInterval` until it opens; the rest of the app is unaffected.
    bool startServer();

    // Writes the message to the connected display: true when it was handed to the display's
    // connection; false (dropped) when none is connected or the display was let go.
    bool sendMessage(const rodezer_ododod::CustomerDisplayMessage& message);
    // A basket action of the POS: the payload with that state, without language and autostart.
    void sendBasketUpdate(const rodezer_ododod::UpdateBasketPayload& payload,
                          rodezer_ododod::CustomerDisplayState state);
    // The UI language was changed: the new language with the current autostart flag.
    void sendLanguageChange(rodezer_ododod::AppLanguage language);
    // The autostart switch was changed: the current language with the new flag.
    void sendAutostartChange(bool autostart);

    [[nodiscard]] bool isConnected() const { return _client != nullptr; }
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const { return _port; }
    // The port the server socket is bound to; 0 while not listening.
    [[nodiscard]] quint16 serverPort() const;
    // Why the port could not be opened (the system's words); empty while listening or before
    // the first attempt.
    [[nodiscard]] QString listenError() const { return _listenError; }
    // Whether the port is being tried again after it could not be opened.
    [[nodiscard]] bool retryingListen() const { return _listenRetry.isActive(); }
    // Whether the port opened on a later try, after it could not be opened at first.
    [[nodiscard]] bool listeningAfterRetry() const { return _listeningAfterRetry; }
    [[nodiscard]] std::chrono::milliseconds listenRetry() const {
        return std::chrono::milliseconds(_listenRetry.interval());
    }
    // How often the port is tried again (`listenRetryInterval` unless set; tests).
    void setListenRetry(std::chrono::milliseconds interval) { _listenRetry.setInterval(interval); }
    // How long a further connection may wait unserved (`waitingTimeout` unless set; tests).
    void setWaitingTimeout(std::chrono::milliseconds timeout) { _waitingTimeout = timeout; }
    // Connections held unserved at the moment.
    [[nodiscard]] int waitingConnections() const;

signals:
    void changed();

private:
    // Binds the port; on failure keeps the system's reason in `_listenError`.
    bool _listen();
    void _retryListen();
    void _handleConnection(QTcpSocket* socket);
    void _serve(QTcpSocket* socket);
    void _clientGone(QTcpSocket* socket, const QString& logText);
    void _serveNewestWaiting();
    void _dropWaiting(QTcpSocket* socket);

    StatusProvider _currentStatus;
    quint16 _port;
    QTcpServer* _server = nullptr;
    QString _listenError;
    QTimer _listenRetry;
    bool _listeningAfterRetry = false;
    QPointer<QTcpSocket> _client;
    // Unserved connections, oldest first.
    QList<QPointer<QTcpSocket>> _waiting;
    std::chrono::milliseconds _waitingTimeout = waitingTimeout;
    RateLimitedLog _refusedLog;
    RateLimitedLog _timedOutLog;
};

// What to do with a POS basket push (POST /customer_display/updateBasket) given its raw body:
// the message for `CustomerDisplayService::sendMessage` and 200, or 406 without a message.
struct CustomerDisplayBasketPush {
    // Set exactly when the push is answered with 200.
    std::optional<rodezer_ododod::CustomerDisplayMessage> message;
    // The POS's "payload" object as text, for the request log; empty when there was none.
    QString payloadText;
    // Why the body was refused, for the error log; empty when it was read (also for an unknown
    // action, which is refused without an error).
    QString error;

    [[nodiscard]] int httpStatus() const { return message ? 200 : 406; }
};

// Reads the body as UTF-8 JSON {"action": …, "payload": {…}}: "updateBasket" and "cancelPayment"
// show the order info, "finishOrder" the payment info, "newOrder" the store images and
// "startPayment" starts the payment. Any other action, a body that is not a JSON object, a
// missing or non-object "payload" or a payload that does not read gives 406.
[[nodiscard]] CustomerDisplayBasketPush readCustomerDisplayBasketPush(const QByteArray& body);

} // namespace vn_vedavodo
