/*
 * Runs a socket server that pushes JSON messages to one customer display at a time, and turns the
 * body of a basket push into such a message. startServer() tries to listen and, on failure, leaves
 * a timer to repeat the try. A new connection becomes `_client` if there is none and otherwise
 * joins `_waiting`; when the client goes, the newest usable waiting connection takes its place.
 * Each client is greeted with the current status, and every later message goes through
 * sendMessage() to whoever is `_client` then.
 */
#include "core/services/customer_display_service.h"

#include "core/logging/log_categories.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <utility>

namespace vn_vedavodo {

using rodezer_ododod::AppLanguage;
using rodezer_ododod::CustomerDisplayMessage;
using rodezer_ododod::CustomerDisplayState;
using rodezer_ododod::UpdateBasketPayload;

// Nothing listens yet and the retry timer is only prepared; startServer() begins both.
// `currentStatus` is kept and called anew for each greeting and status message, so it must stay
// callable as long as the service is in use.
CustomerDisplayService::CustomerDisplayService(StatusProvider currentStatus, quint16 port, QObject* parent)
    : QObject(parent)
    , _currentStatus(std::move(currentStatus))
    , _port(port)
    , _refusedLog(lcCustomerDisplayService, QtWarningMsg,
                  QStringLiteral("_handleConnection(): too many connections to the customer display port; "
                                 "closing a new one at once"))
    , _timedOutLog(lcCustomerDisplayService, QtInfoMsg,
                   QStringLiteral("_handleConnection(): closing a connection that waited unserved")) {
    _listenRetry.setInterval(listenRetryInterval);
    connect(&_listenRetry, &QTimer::timeout, this, &CustomerDisplayService::_retryListen);
}

// False is not final: the retry timer goes on, and changed() tells when the port opens.
bool CustomerDisplayService::startServer() {
    if (isListening())
        return true;
    qCDebug(lcCustomerDisplayService).noquote()
        << QStringLiteral("startServer(): Opening socket server on port %1").arg(_port);
    if (_listen())
        return true;
    if (!_listenRetry.isActive()) {
        // Once per outage; the tries that follow are quiet until one succeeds.
        qCWarning(lcCustomerDisplayService).noquote()
            << QStringLiteral(
                   "startServer(): Could not open socket server on port %1: %2; trying again every %3 ms")
                   .arg(_port)
                   .arg(_listenError)
                   .arg(_listenRetry.interval());
        _listenRetry.start();
    }
    emit changed();
    return false;
}

// `_server` is set on success only; a failed server is deleted and leaves just its reason in
// `_listenError`.
bool CustomerDisplayService::_listen() {
    auto* server = new QTcpServer(this);
    // Bound to the loopback address, so only programs on this machine can connect.
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), _port)) {
        // Read before the delete, since the text comes from the server object.
        _listenError = server->errorString();
        delete server;
        return false;
    }
    _listenError.clear();
    _server = server;
    connect(_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server->nextPendingConnection())
            _handleConnection(socket);
    });
    return true;
}

void CustomerDisplayService::_retryListen() {
    // _listen() overwrites `_listenError`, so the old reason is copied first for the comparison
    // below.
    const QString before = _listenError;
    if (_listen()) {
        _listenRetry.stop();
        _listeningAfterRetry = true;
        qCInfo(lcCustomerDisplayService).noquote()
            << QStringLiteral("_retryListen(): socket server open on port %1 now; displays can connect")
                   .arg(_port);
        emit changed();
        return;
    }
    // Another reason than before is news for staff; the same one is not.
    if (_listenError != before)
        emit changed();
}

bool CustomerDisplayService::isListening() const {
    return _server != nullptr && _server->isListening();
}

// Asks the server instead of returning `_port`: when that is 0, the system picks a free port. A
// result of 0 means not listening.
quint16 CustomerDisplayService::serverPort() const {
    return isListening() ? _server->serverPort() : 0;
}

// Entries whose socket was deleted are null and may linger in the list, so its size could be too
// high.
int CustomerDisplayService::waitingConnections() const {
    int count = 0;
    for (const QPointer<QTcpSocket>& socket : _waiting)
        count += socket ? 1 : 0;
    return count;
}

void CustomerDisplayService::_handleConnection(QTcpSocket* socket) {
    // Whatever a display sends is read and dropped at once, so nothing piles up in the app.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    if (!_client) {
        _serve(socket);
        return;
    }
    // Null entries must not use up places under the limit.
    _waiting.removeAll(nullptr);
    if (_waiting.size() >= maxWaitingConnections) {
        // The port never holds more than a handful of descriptors, whoever keeps connecting.
        _refusedLog.hit();
        socket->abort();
        socket->deleteLater();
        return;
    }
    // One display at a time: a further connection is read but not written. It is served when
    // the display's connection ends (a display that reconnects before its old link is gone),
    // released when its peer closes it, and closed when it has waited too long.
    _waiting.append(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _dropWaiting(socket); });
    // As a child of the socket the timer dies with it; _serve() finds it by its name.
    auto* timeout = new QTimer(socket);
    timeout->setObjectName(QStringLiteral("waitingTimeout"));
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, socket] {
        _timedOutLog.hit();
        _dropWaiting(socket);
    });
    timeout->start(_waitingTimeout);
}

void CustomerDisplayService::_dropWaiting(QTcpSocket* socket) {
    // Finds nothing if the socket was already dropped or taken out to be served, so a late signal
    // does no harm.
    if (!_waiting.removeAll(socket))
        return;
    // abort() can emit disconnected at once; with the slots on `this` cut first, it does not lead
    // back here. The readyRead handler has the socket itself as receiver and stays.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // This may run inside a signal of the socket or of its child timer, so deletion waits for the
    // event loop.
    socket->deleteLater();
}

void CustomerDisplayService::_serve(QTcpSocket* socket) {
    // Set before the greeting below, because sendMessage() writes to `_client`.
    _client = socket;
    // The timer's own connection survives the disconnect() in _serveNewestWaiting(), so without
    // this a served display would still be logged as timed out. A connection that never waited has
    // no timer, and deleting null does nothing.
    delete socket->findChild<QTimer*>(QStringLiteral("waitingTimeout"), Qt::FindDirectChildrenOnly);
    emit changed();
    qCDebug(lcCustomerDisplayService).noquote() << "_serve(): Customer display connected";

    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            _clientGone(socket, QStringLiteral("_handleConnection(): Customer display disconnected"));
        else
            _clientGone(socket, QStringLiteral("_handleConnection(): Customer display error: ") +
                                    socket->errorString());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        _clientGone(socket, QStringLiteral("_handleConnection(): Customer display disconnected"));
    });

    const CustomerDisplayStatus status = _currentStatus();
    sendMessage(CustomerDisplayMessage::status(status.language, status.autostart));
}

void CustomerDisplayService::_clientGone(QTcpSocket* socket, const QString& logText) {
    // A closing peer reports both an error and the disconnection; only the first counts.
    if (socket != _client)
        return;
    qCDebug(lcCustomerDisplayService).noquote() << logText;
    // Cleared before changed() and before the next display is chosen, so a hand-over emits
    // changed() twice: once without a client, once with the new one.
    _client = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->close();
    socket->deleteLater();
    emit changed();
    _serveNewestWaiting();
}

// Takes from the end of the list. With A, B and C waiting and C no longer connected, C is deleted,
// B is served and A keeps waiting.
void CustomerDisplayService::_serveNewestWaiting() {
    while (!_waiting.isEmpty()) {
        const QPointer<QTcpSocket> candidate = _waiting.takeLast();
        if (!candidate)
            continue;
        // Removes the waiting-time slot for disconnected; _serve() connects the ones a client
        // needs.
        disconnect(candidate, nullptr, this, nullptr);
        if (candidate->state() != QAbstractSocket::ConnectedState) {
            candidate->deleteLater();
            continue;
        }
        _serve(candidate);
        return;
    }
}

// True means the bytes were handed to the socket, not that the display has read them. Without a
// client the message is dropped, not kept for the next one.
bool CustomerDisplayService::sendMessage(const CustomerDisplayMessage& message) {
    if (!_client)
        return false;
    const QByteArray bytes = QByteArray::fromStdString(vn_json::dumpJson(message.toJson()));
    // Counts the new message as well, so the unwritten bytes never pass the limit.
    if (_client->bytesToWrite() + bytes.size() > maxUnwrittenBytes) {
        // The display reads nothing: rather than keep every message for it, it is let go. It
        // reconnects and is greeted with the current state; the POS's next push follows.
        qCWarning(lcCustomerDisplayService).noquote()
            << QStringLiteral("sendMessage(): the customer display has not read %1 bytes; closing its link")
                   .arg(_client->bytesToWrite());
        // abort() can run _clientGone() through the disconnected signal, which clears `_client` or
        // sets it to the next display. The copy still names the old socket, and the explicit call
        // then returns at its first check.
        QTcpSocket* stuck = _client;
        stuck->abort();
        _clientGone(stuck, QStringLiteral("sendMessage(): Customer display let go"));
        return false;
    }
    qCDebug(lcCustomerDisplayService).noquote()
        << QStringLiteral("sendMessage(): sending to customer display payload: ") + message.toString();
    return _client->write(bytes) == bytes.size();
}

void CustomerDisplayService::sendBasketUpdate(const UpdateBasketPayload& payload,
                                              CustomerDisplayState state) {
    sendMessage(CustomerDisplayMessage::basket(state, payload));
}

// The language comes from the argument and just autostart from the provider, so the message is
// right whether or not the provider already reports the new language. sendAutostartChange()
// mirrors this.
void CustomerDisplayService::sendLanguageChange(AppLanguage language) {
    sendMessage(CustomerDisplayMessage::status(language, _currentStatus().autostart));
}

void CustomerDisplayService::sendAutostartChange(bool autostart) {
    sendMessage(CustomerDisplayMessage::status(_currentStatus().language, autostart));
}

namespace {
struct BasketAction {
    const char* action;
    CustomerDisplayState state;
};

// Actions are matched by exact text, case included, and may share a state: cancelPayment leads
// back to the order view just as updateBasket does. The array size has to change along with the
// rows.
constexpr std::array<BasketAction, 5> basketActions{{
    {"updateBasket", CustomerDisplayState::displayOrderInfo},
    {"cancelPayment", CustomerDisplayState::displayOrderInfo},
    {"finishOrder", CustomerDisplayState::displayPaymentInfo},
    {"newOrder", CustomerDisplayState::displayStoreImages},
    {"startPayment", CustomerDisplayState::startPayment},
}};
} // namespace

// The result has three forms: `error` set for an unusable body; `message` set for a known action,
// such as newOrder, which gives displayStoreImages; or neither, when the payload is readable but
// the action is missing, not a string or unknown.
CustomerDisplayBasketPush readCustomerDisplayBasketPush(const QByteArray& body) {
    CustomerDisplayBasketPush push;
    // A payload nested deeper than any basket would overflow the stack when it is written out.
    if (vn_json::nestsDeeperThan(std::string_view(body.constData(), static_cast<size_t>(body.size())))) {
        push.error = QStringLiteral("body nests too deeply");
        return push;
    }
    // The parser checks the text as UTF-8 while it reads; malformed bytes fail the body.
    const vn_json::Json json = vn_json::Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // With exceptions turned off, the parser reports bad text as a discarded value.
    if (json.is_discarded()) {
        push.error = QStringLiteral("body is not JSON");
        return push;
    }
    if (!json.is_object()) {
        push.error = QStringLiteral("body is not a JSON object");
        return push;
    }
    const auto payloadEntry = json.find("payload");
    if (payloadEntry == json.end() || !payloadEntry->is_object()) {
        push.error = QStringLiteral("\"payload\" is missing or not an object");
        return push;
    }
    // Filled before the payload is checked, so the text is there even when the payload proves
    // unreadable. It is written anew from the parsed JSON, so spacing may differ from the body.
    push.payloadText = QString::fromStdString(vn_json::dumpJson(*payloadEntry));
    UpdateBasketPayload payload(*payloadEntry);
    if (!payload.valid()) {
        push.error = QStringLiteral("payload is not readable");
        return push;
    }
    const auto actionEntry = json.find("action");
    if (actionEntry == json.end() || !actionEntry->is_string())
        return push;
    const std::string& action = actionEntry->get_ref<const std::string&>();
    for (const BasketAction& known : basketActions) {
        if (action == known.action) {
            // The payload is moved away here, so the loop must end with this match.
            push.message = CustomerDisplayMessage::basket(known.state, std::move(payload));
            break;
        }
    }
    return push;
}

} // namespace vn_vedavodo
