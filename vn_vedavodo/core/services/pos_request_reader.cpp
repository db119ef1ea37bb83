/*
 * Turns a POS request into an accept-or-refuse answer. The Qt request is first copied into a plain
 * record, whose path is then split and decoded so that its two segments pick the call. Start and
 * status bodies become JSON, then typed requests for the supplied handlers, and the records these
 * return go back as JSON text. Nothing is kept between calls, and a request that fits no branch
 * gets the default answer, a refusal.
 */
#include "core/services/pos_request_reader.h"

#include "core/logging/log_categories.h"

#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>

namespace vn_vedavodo {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QByteArrayLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QByteArrayLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QByteArrayLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QByteArrayLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QByteArrayLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QByteArrayLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QByteArrayLiteral("PATCH");
    case QHttpServerRequest::Method::Connect:
        return QByteArrayLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace:
        return QByteArrayLiteral("TRACE");
    default:
        return QByteArrayLiteral("UNKNOWN");
    }
}

QByteArray jsonBytes(const vn_json::VnJsonEncodable& record) {
    const std::string text = vn_json::dumpJson(record.toJson());
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Goes by the declared Content-Length, not by the bytes in `body`: a header that is absent, not a
// number, zero or negative counts as no body.
bool hasBody(const PosHttpRequest& request) {
    return request.contentLength.has_value() && *request.contentLength >= 1;
}

} // namespace

PosHttpRequest posHttpRequestFrom(const QHttpServerRequest& request) {
    PosHttpRequest plain;
    plain.method = methodName(request.method());
    const QUrl url = request.url();
    plain.encodedPath = url.path(QUrl::FullyEncoded).toUtf8();
    plain.target = plain.encodedPath;
    if (url.hasQuery())
        plain.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // A value that does not parse leaves the length as it was, so with repeated headers the last
    // readable one wins.
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.trimmed().toLongLong(&ok);
            if (ok)
                plain.contentLength = length;
        }
    }
    plain.body = request.body();
    return plain;
}

// Splits before decoding, so an encoded slash stays inside its segment: "/a%2Fb/c" gives "a/b" and
// "c", not three parts.
QStringList pathSegments(const QByteArray& encodedPath) {
    QByteArray path = encodedPath;
    if (path.startsWith('/'))
        path.remove(0, 1);
    // Splitting an empty array would give one empty segment, so "/" and an empty path return early
    // with none.
    if (path.isEmpty())
        return {};
    QStringList segments;
    for (const QByteArray& segment : path.split('/'))
        segments.append(QUrl::fromPercentEncoding(segment));
    return segments;
}

vn_json::Json requestBodyToJson(const QByteArray& body) {
    // A body nested deeper than any POS request would overflow the stack when it is copied.
    if (vn_json::nestsDeeperThan(std::string_view(body.constData(), static_cast<size_t>(body.size())))) {
        qWarning().noquote() << "requestBodyToJson(): catched exception on jsonDecode(): "
                             << QStringLiteral("FormatException: body nests too deeply");
        return vn_json::Json::object();
    }
    // Stateless makes a sequence cut off at the end of the body an error too, instead of holding
    // it for a next chunk. A lone byte E9 is thus read as Latin-1 "é" and reaches the parser as
    // the UTF-8 bytes C3 A9.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (utf8.hasError())
        text = QString::fromLatin1(body);
    const std::string bytes = text.toStdString();
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // and so falls through to the warning.
    vn_json::Json json = vn_json::Json::parse(bytes, nullptr, false);
    if (json.is_object())
        return json;
    qWarning().noquote() << "requestBodyToJson(): catched exception on jsonDecode(): "
                         << (json.is_discarded() ? QStringLiteral("FormatException: body is not JSON")
                                                 : QStringLiteral("body is not a JSON object"));
    return vn_json::Json::object();
}

PosHttpAnswer answerPosRequest(const PosHttpRequest& request, const PosRequestHandlers& handlers) {
    qCDebug(lcHttpService).noquote() << QStringLiteral("answerPosRequest(): ") +
                                            QString::fromUtf8(request.target);
    const QStringList segments = pathSegments(request.encodedPath);
    const bool options = request.method == "OPTIONS";
    // A trailing slash adds an empty third segment, so "/T1/transaction_start/" is refused. GET is
    // refused for every path, `server_status` included.
    if (segments.size() != 2 || !(options || request.method == "POST"))
        return {};
    const QString& first = segments.at(0);
    const QString& last = segments.at(1);

    // Tested before the basket path, so the first segment can be any text here, even
    // "customer_display"; it is taken as the terminal id.
    if (last == QLatin1String("transaction_start")) {
        // Preflights are accepted ahead of the body check because they normally carry no body.
        if (options) {
            qCDebug(lcHttpService).noquote() << "answerPosRequest(): Transaction-START OPTIONS";
            return {true, {}};
        }
        if (!hasBody(request))
            return {};
        vn_json::Json json = requestBodyToJson(request.body);
        // The path decides the terminal: a `terminalId` in the body is overwritten. The assignment
        // relies on requestBodyToJson() returning an object even for unreadable input.
        json["terminalId"] = first.toStdString();
        const TransactionStartRequest start(json);
        qCDebug(lcHttpService).noquote()
            << QStringLiteral("answerPosRequest(): Transaction-START request: ") + start.toString();
        // Calling an empty std::function would throw, so an unset handler leads to a refusal, as
        // an invalid request does.
        if (!start.valid() || !handlers.startTransaction)
            return {};
        return {true, jsonBytes(handlers.startTransaction(start))};
    }
    if (last == QLatin1String("transaction_status")) {
        if (options) {
            qCDebug(lcHttpService).noquote() << "answerPosRequest(): Transaction-STATUS OPTIONS";
            return {true, {}};
        }
        if (!hasBody(request))
            return {};
        const TransactionStatusRequest status(requestBodyToJson(request.body), first);
        qCDebug(lcHttpService).noquote()
            << QStringLiteral("answerPosRequest(): Transaction-STATUS request: ") + status.toString();
        if (!status.valid() || !handlers.transactionStatus)
            return {};
        return {true, jsonBytes(handlers.transactionStatus(status))};
    }
    if (first == QLatin1String("customer_display") && last == QLatin1String("updateBasket")) {
        if (options) {
            qCDebug(lcHttpService).noquote() << "answerPosRequest(): updateBasket OPTIONS";
            return {true, {}};
        }
        // The raw body goes to the handler without a length or JSON check here, so judging it is
        // the handler's task. The answer's body is empty either way.
        return {handlers.updateBasket && handlers.updateBasket(request.body), {}};
    }
    if (last == QLatin1String("server_status"))
        return {true, QByteArrayLiteral("server ok")};
    return {};
}

} // namespace vn_vedavodo
