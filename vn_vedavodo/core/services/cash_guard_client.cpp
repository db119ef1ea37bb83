// The CashGuard Web API client of CashGuardService: one POST per call, Basic authentication,
// a JSON body naming the recycler, and short text answers.
#include "core/logging/log_categories.h"
#include "core/services/cash_guard_service.h"

#include "vn_json/vn_json_impl.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

namespace vn_vedavodo {

namespace {

// Set on a reply that we aborted because it did not connect in time.
constexpr const char* connectTimedOutProperty = "vnConnectTimedOut";
// Set on a reply that we aborted because its answer did not come in time.
constexpr const char* answerTimedOutProperty = "vnAnswerTimedOut";

// Failures of the transport or of the HTTP protocol: the server counts as not reached. Errors
// of the other ranges come with an HTTP status and are answers.
bool serverNotReached(QNetworkReply::NetworkError error) {
    // Connection refused is 1 and gives true, while a 404 arrives as 203 and gives false. abort()
    // leaves the cancel code 5, which gives true as well, so a caller that aborts on a time limit
    // must look at its own marks first.
    const int code = static_cast<int>(error);
    return (code >= 1 && code <= 199) || (code >= 301 && code <= 399);
}

// http://server:port followed by the configured path and the endpoint; a "?" in that text starts
// the query, a "#" starts a fragment, which is dropped.
QUrl requestUrl(const CashGuardConfig& config, const QString& endpoint) {
    // Path and endpoint are joined as plain text, with nothing put between them. With the path
    // "/api?shop=1" the endpoint "/loginCG" ends up in the query: path "/api", query
    // "shop=1/loginCG".
    QString target = config.path + endpoint;
    if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash >= 0)
        target.truncate(hash);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(config.server);
    url.setPort(static_cast<int>(config.port));
    if (const qsizetype question = target.indexOf(QLatin1Char('?')); question >= 0) {
        // TolerantMode keeps percent sequences as configured; the default mode of setPath() would
        // take "%20" literally and send "%2520".
        url.setPath(target.left(question), QUrl::TolerantMode);
        url.setQuery(target.mid(question + 1), QUrl::TolerantMode);
    } else {
        url.setPath(target, QUrl::TolerantMode);
    }
    return url;
}

// The server's status object; nothing when the body is not UTF-8 or not a JSON object.
std::optional<CashGuardDeviceStatusResponse> statusResponseFromBody(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    const vn_json::Json json = vn_json::Json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return CashGuardDeviceStatusResponse(json);
}

// Ties a callback to the life of `context`, or of `fallback` when no context is given: once that
// object is destroyed, the call does nothing. An empty `done` is allowed and skipped too.
template <typename T>
CashGuardService::Done<T> guarded(QObject* context, QObject* fallback, CashGuardService::Done<T> done) {
    return [guard = QPointer<QObject>(context ? context : fallback), done = std::move(done)](T value) {
        if (guard && done)
            done(value);
    };
}

} // namespace

// Ends in one call of `done`, made later from the event loop, as long as the service lives. Each
// path sets or clears _serverProblem before that call, so `done` can read the reason for its own
// result. A default _ServerResponse means offline; just the last path, with an HTTP status in
// hand, builds one that is not.
void CashGuardService::_performServerRequest(const CashGuardDevice& device, const QString& endpoint,
                                             const QString& password, const vn_json::Json& params,
                                             std::function<void(const _ServerResponse&)> done) {
    const CashGuardConfig config = _config;
    if (config.port < 1 || config.port > 65535) {
        qCWarning(lcCashGuardService).noquote()
            << QStringLiteral("_performServerRequest(): the configured port ") +
                   QString::number(config.port) + QStringLiteral(" is not usable");
        _serverProblem = CashGuardServerProblem{config.endpointUrl(),
                                                CashGuardServerProblem::Kind::portUnusable, QString(), 0};
        // Queued, so that `done` runs after this method has returned, just as it does with a real
        // reply; with the service as context the call is dropped when the service goes first.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(_ServerResponse()); }, Qt::QueuedConnection);
        return;
    }
    const QUrl url = requestUrl(config, endpoint);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    // Sent along unasked, so no 401 round trip comes first. User "a" with password "b" gives
    // "Basic YTpi".
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Basic ") +
                             (config.username + QLatin1Char(':') + password).toUtf8().toBase64());
    // Redirects are not followed: a 302 ends the call as an answer with that status, which the
    // handler below records as Kind::httpStatus and the callers treat as not 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    vn_json::Json body = vn_json::Json::object();
    body["cID"] = vn_json::toJsonString(device.cId);
    for (const auto& [name, value] : params.items())
        body[name] = value;

    QNetworkReply* reply = _network->post(request, QByteArray::fromStdString(vn_json::dumpJson(body)));

    // The time limit covers connecting only: it ends once the request has gone out.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->setTimerType(Qt::PreciseTimer);
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connect(connectTimer, &QTimer::timeout, reply, [reply] {
        // Marked before abort(), because abort() can emit finished() before it returns and the
        // handler below tells the cases apart by this mark.
        reply->setProperty(connectTimedOutProperty, true);
        reply->abort();
    });
    connectTimer->start(_timings.connectTimeout);

    // The answer has a limit of its own, from the post to the end of the answer.
    auto* answerTimer = new QTimer(reply);
    answerTimer->setSingleShot(true);
    connect(answerTimer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(answerTimedOutProperty, true);
        reply->abort();
    });
    // Runs beside the connect timer from the same moment: with the defaults a server that takes no
    // connection is given up after 3000 ms, one that takes the request and stays silent after
    // 30000 ms.
    answerTimer->start(_timings.answerTimeout);

    // The address is captured now, because persistConfig() may replace _config before the answer
    // comes and the problem must name the server that was asked.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, address = config.endpointUrl(), done = std::move(done)] {
            reply->deleteLater();
            const QString target = reply->url().toString();
            using Kind = CashGuardServerProblem::Kind;
            // The two marks are checked before the error code: an aborted reply carries the cancel
            // code 5, which serverNotReached() accepts, and a timeout would be reported as
            // Kind::notReached.
            if (reply->property(connectTimedOutProperty).toBool()) {
                qCWarning(lcCashGuardService).noquote()
                    << QStringLiteral("_performServerRequest(): no connection to ") + target +
                           QStringLiteral(" within ") + QString::number(_timings.connectTimeout.count()) +
                           QStringLiteral(" ms");
                _serverProblem = CashGuardServerProblem{address, Kind::noConnectionInTime, QString(), 0};
                done(_ServerResponse());
                return;
            }
            if (reply->property(answerTimedOutProperty).toBool()) {
                qCWarning(lcCashGuardService).noquote()
                    << QStringLiteral("_performServerRequest(): no answer from ") + target +
                           QStringLiteral(" within ") + QString::number(_timings.answerTimeout.count()) +
                           QStringLiteral(" ms");
                _serverProblem = CashGuardServerProblem{address, Kind::noAnswerInTime, QString(), 0};
                done(_ServerResponse());
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A 404 or 500 passes this check, since its error lies outside the transport ranges
            // and it has a status. A reply without a status is no answer, whatever its error code.
            if (serverNotReached(reply->error()) || !status.isValid()) {
                qCWarning(lcCashGuardService).noquote()
                    << QStringLiteral("_performServerRequest(): server not reached at ") + target +
                           QStringLiteral(": ") + reply->errorString();
                _serverProblem = CashGuardServerProblem{address, Kind::notReached, reply->errorString(), 0};
                done(_ServerResponse());
                return;
            }
            // One record serves the calls for all devices: the call that ends last decides what
            // serverProblem() returns, and a 200 for one device clears the failure of another.
            if (status.toInt() == 200)
                _serverProblem.reset();
            else
                _serverProblem = CashGuardServerProblem{address, Kind::httpStatus, QString(), status.toInt()};
            done(_ServerResponse{status.toInt(), reply->readAll(), false});
        });
}

void CashGuardService::requestDeviceAvailability(const CashGuardDevice& device, const QString& password,
                                                 QObject* context, Done<CashGuardAvailability> done) {
    _performServerRequest(device, QStringLiteral("/isAvailableCG"), password, vn_json::Json::object(),
                          [done = guarded(context, this, std::move(done))](const _ServerResponse& response) {
                              // Offline is tested first, since such a response has the status 0
                              // and would pass for unknown. The body must be exactly "true":
                              // "TRUE", or "true" with a line break, counts as unavailable.
                              if (response.offline)
                                  done(CashGuardAvailability::serverOffline);
                              else if (response.statusCode != 200)
                                  done(CashGuardAvailability::unknown);
                              else if (response.body == "true")
                                  done(CashGuardAvailability::available);
                              else
                                  done(CashGuardAvailability::unavailable);
                          });
}

QFuture<CashGuardAvailability> CashGuardService::deviceAvailability(const CashGuardDevice& device,
                                                                    const QString& password) {
    return _futureOf<CashGuardAvailability>([&](Done<CashGuardAvailability> done) {
        requestDeviceAvailability(device, password, this, std::move(done));
    });
}

// The first caller for a device sends the question, later ones just join its list. If the polling
// asks and a payment asks before the answer, the list grows from 1 to 2, one question goes out,
// and both get the same data. The question runs with the device and password of the first caller.
void CashGuardService::requestDeviceStatus(const CashGuardDevice& device, const QString& password,
                                           QObject* context, Done<const CashGuardDeviceStatusData&> done) {
    // A recycler may show a result in one answer only: whoever asked, that answer must reach
    // everyone who follows the device, and two questions at once could each take one of two
    // different answers.
    const QString key = device.id + QLatin1Char('\n') + device.cId;
    // The reference holds until the hash is next changed, so it must not be used after
    // _askDeviceStatus() below. A device saved with a new cID gets a list of its own.
    std::vector<Done<const CashGuardDeviceStatusData&>>& waiters = _statusWaiters[key];
    waiters.push_back(guarded(context, this, std::move(done)));
    if (waiters.size() > 1)
        return;
    _askDeviceStatus(device, password, [this, key](const CashGuardDeviceStatusData& data) {
        // The list is taken out before anyone is told: a slot or waiter that asks again then
        // starts a new question instead of joining a list that has been answered.
        const std::vector<Done<const CashGuardDeviceStatusData&>> answered = _statusWaiters.take(key);
        emit deviceStatusPublished(data);
        for (const auto& waiter : answered)
            waiter(data);
    });
}

// Asks in two steps, availability first and then the status, and calls `answer` in each branch. A
// branch that did not would leave the entry in _statusWaiters, and later questions for the device
// would join it and wait for good.
void CashGuardService::_askDeviceStatus(const CashGuardDevice& device, const QString& password,
                                        std::function<void(const CashGuardDeviceStatusData&)> answer) {
    requestDeviceAvailability(
        device, password, this, [this, device, password, answer](CashGuardAvailability availability) {
            if (availability == CashGuardAvailability::serverOffline ||
                availability == CashGuardAvailability::unknown) {
                answer(CashGuardDeviceStatusData(device, availability));
                return;
            }
            _performServerRequest(
                device, QStringLiteral("/askStatusCG"), password, vn_json::Json::object(),
                [device, availability, answer](const _ServerResponse& response) {
                    if (response.offline || response.statusCode != 200) {
                        answer(CashGuardDeviceStatusData(device, availability));
                        return;
                    }
                    std::optional<CashGuardDeviceStatusResponse> status =
                        statusResponseFromBody(response.body);
                    if (!status) {
                        // Counted as a status without response: the device shows as offline and
                        // the polling and a running payment go on asking.
                        qCWarning(lcCashGuardService).noquote()
                            << QStringLiteral("_askDeviceStatus(): the status answer for cID ") + device.cId +
                                   QStringLiteral(" is not a UTF-8 JSON object, taken as no answer");
                    }
                    answer(CashGuardDeviceStatusData(device, availability, std::move(status)));
                });
        });
}

QFuture<CashGuardDeviceStatusData> CashGuardService::deviceStatus(const CashGuardDevice& device,
                                                                  const QString& password) {
    return _futureOf<CashGuardDeviceStatusData>([&](Done<const CashGuardDeviceStatusData&> done) {
        requestDeviceStatus(device, password, this, std::move(done));
    });
}

// Shared by login, logout and balance due. A false covers offline, another status and another body
// alike; serverProblem() tells the first two apart, and after a 200 with another body it is empty.
void CashGuardService::_requestAndAnswerZero(const QString& operation, const CashGuardDevice& device,
                                             const QString& endpoint, const QString& password,
                                             const vn_json::Json& params, std::chrono::milliseconds pollAfter,
                                             QObject* context, Done<bool> done) {
    _performServerRequest(device, endpoint, password, params,
                          [this, operation, pollAfter,
                           done = guarded(context, this, std::move(done))](const _ServerResponse& response) {
                              // Provoked whether or not the server accepted, and the delay counts
                              // from the answer, not from the request.
                              provokeDeviceStatusUpdate(pollAfter);
                              const bool accepted =
                                  !response.offline && response.statusCode == 200 && response.body == "0";
                              if (!accepted && !response.offline) {
                                  qCDebug(lcCashGuardService).noquote()
                                      << operation + QStringLiteral("(): not accepted, HTTP status ") +
                                             QString::number(response.statusCode);
                              }
                              done(accepted);
                          });
}

void CashGuardService::requestLoginCG(const CashGuardDevice& device, const QString& password,
                                      QObject* context, Done<bool> done) {
    _requestAndAnswerZero(QStringLiteral("requestLoginCG"), device, QStringLiteral("/loginCG"), password,
                          vn_json::Json::object(), std::chrono::milliseconds::zero(), context,
                          std::move(done));
}

void CashGuardService::requestLogoutCG(const CashGuardDevice& device, const QString& password,
                                       QObject* context, Done<bool> done) {
    _requestAndAnswerZero(QStringLiteral("requestLogoutCG"), device, QStringLiteral("/logoutCG"), password,
                          vn_json::Json::object(), std::chrono::milliseconds::zero(), context,
                          std::move(done));
}

void CashGuardService::requestBalanceDueCG(const CashGuardDevice& device, const QString& password,
                                           const QString& tID, std::int64_t amount, QObject* context,
                                           Done<bool> done) {
    vn_json::Json params = vn_json::Json::object();
    params["tID"] = vn_json::toJsonString(tID);
    params["amount"] = amount;
    // When no tick runs, this restarts the poll timer: with the default delay a poll due in 2000
    // ms comes after 500 ms, and one due in 100 ms is put off to 500 ms.
    _requestAndAnswerZero(QStringLiteral("requestBalanceDueCG"), device, QStringLiteral("/balanceDueCG"),
                          password, params, _timings.balanceDuePollDelay, context, std::move(done));
}

QFuture<bool> CashGuardService::balanceDue(const CashGuardDevice& device, const QString& password,
                                           const QString& tID, std::int64_t amount) {
    // False does not tell whether the recycler got the request: a call ended by the answer limit
    // gives false too.
    return _futureOf<bool>(
        [&](Done<bool> done) { requestBalanceDueCG(device, password, tID, amount, this, std::move(done)); });
}

} // namespace vn_vedavodo
