#pragma once

// The POS's request paths, apart from the HTTP server that carries them, so that they can be
// driven (and fuzzed) with plain values.

#include "core/services/http_service.h"

#include <QByteArray>

#include <optional>

class QHttpServerRequest;

namespace vn_vedavodo {

struct PosHttpRequest {
    QByteArray method;      // upper case, e.g. "POST"
    QByteArray target;      // path and query as received, for the log
    QByteArray encodedPath; // the path with its percent-encoding intact
    std::optional<qint64> contentLength;
    QByteArray body;
};

struct PosHttpAnswer {
    bool accepted = false; // 200, else 406
    QByteArray body;
};

PosHttpRequest posHttpRequestFrom(const QHttpServerRequest& request);
PosHttpAnswer answerPosRequest(const PosHttpRequest& request, const PosRequestHandlers& handlers);
inline PosHttpAnswer answerPosRequest(const QHttpServerRequest& request, const PosRequestHandlers& handlers) {
    return answerPosRequest(posHttpRequestFrom(request), handlers);
}

// The path's segments, each percent-decoded; "/a/b/" has three, the last empty.
QStringList pathSegments(const QByteArray& encodedPath);
// A request body as a JSON object: UTF-8 when the bytes are valid UTF-8, else one character per
// byte (Latin-1); anything that is not a JSON object gives an empty object (logged).
vn_json::Json requestBodyToJson(const QByteArray& body);

} // namespace vn_vedavodo
