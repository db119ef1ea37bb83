/*
 * Converts the start and status records between JSON, C++ values and log text, and decides which
 * requests carry enough data to be processed. Reading does not reject unfamiliar words: an unknown
 * type becomes unknown, which valid() refuses, and an unknown status becomes error. The name
 * functions and the reading functions must agree letter for letter, or records already written
 * would read back as unknown or error. Status responses are built by factories that copy the id of
 * the status request, so that the answer carries the id that was asked for.
 */
#include "core/entities/transaction_records.h"

#include "vn_json/vn_json_impl.h"

#include <QHash>

namespace vn_vedavodo {

using vn_json::intFromJson;
using vn_json::Json;
using vn_json::stringFromJson;
using vn_json::toJsonString;

// The comparison is case-sensitive, so "Payment" and an empty string both give unknown. The text
// "unknown" needs no branch of its own, because it ends at the same result.
TransactionType transactionTypeFromString(const QString& text) {
    if (text == QLatin1String("refund"))
        return TransactionType::refund;
    if (text == QLatin1String("payment"))
        return TransactionType::payment;
    if (text == QLatin1String("reprint"))
        return TransactionType::reprint;
    return TransactionType::unknown;
}

// The switch has no default label, so compilers that check enum switches can point out a member
// added later. The return after it also covers a value outside the enum.
QString transactionTypeName(TransactionType type) {
    switch (type) {
    case TransactionType::payment:
        return QStringLiteral("payment");
    case TransactionType::refund:
        return QStringLiteral("refund");
    case TransactionType::reprint:
        return QStringLiteral("reprint");
    case TransactionType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString transactionTypeLongName(TransactionType type) {
    return QStringLiteral("TransactionType.") + transactionTypeName(type);
}

QString transactionStartStatusName(TransactionStartStatus status) {
    return status == TransactionStartStatus::success ? QStringLiteral("success") : QStringLiteral("error");
}

// Error is the fallback after the switch, so a value outside the enum is never reported as success
// or pending.
QString transactionStatusName(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::pending:
        return QStringLiteral("pending");
    case TransactionStatus::success:
        return QStringLiteral("success");
    case TransactionStatus::cancel:
        return QStringLiteral("cancel");
    case TransactionStatus::error:
        break;
    }
    return QStringLiteral("error");
}

// --- TransactionStartRequest

TransactionStartRequest::TransactionStartRequest(const Json& json)
    : id(stringFromJson(json, "id"))
    , terminalId(stringFromJson(json, "terminalId"))
    , price(intFromJson(json, "price"))
    , type(transactionTypeFromString(stringFromJson(json, "type")))
    , cashPoint(intFromJson(json, "cashPoint"))
    , transactionId(intFromJson(json, "transactionId")) {}

// Each type needs different fields. A refund needs an id and a price above 0 but no terminal id,
// so one of 500 passes without a terminal and one of 0 does not. A reprint is judged by cashPoint
// alone: id, terminal and price may be empty or 0.
bool TransactionStartRequest::valid() const {
    switch (type) {
    case TransactionType::payment:
        return !id.isEmpty() && !terminalId.isEmpty() && price != 0;
    case TransactionType::refund:
        return !id.isEmpty() && price > 0;
    case TransactionType::reprint:
        return cashPoint > 0;
    case TransactionType::unknown:
        break;
    }
    return false;
}

Json TransactionStartRequest::toJson() const {
    return Json{{"id", toJsonString(id)}, {"terminalId", toJsonString(terminalId)},
                {"price", price},         {"type", toJsonString(transactionTypeName(type))},
                {"cashPoint", cashPoint}, {"transactionId", transactionId}};
}

// The numbers are turned into strings first so that one arg() call can fill all markers in a
// single pass. With chained calls, an id containing "%2" would be taken for a marker and shift the
// later values.
QString TransactionStartRequest::toString() const {
    return QStringLiteral(
               "TransactionStartRequest{id: %1, terminalId: %2, price: %3, type: %4, cashPoint: %5, "
               "transactionId: %6}")
        .arg(id, terminalId, QString::number(price), transactionTypeName(type), QString::number(cashPoint),
             QString::number(transactionId));
}

// Hashes the same six fields that operator== compares, since equal requests must have equal
// hashes. A field may be left out here, but none may be hashed that the comparison ignores. The
// leading :: is needed because the qHash functions of this namespace hide Qt's overloads for plain
// integers.
size_t qHash(const TransactionStartRequest& r, size_t seed) {
    return ::qHash(r.id, seed) ^ ::qHash(r.terminalId, seed) ^ ::qHash(static_cast<qint64>(r.price), seed) ^
           ::qHash(static_cast<int>(r.type), seed) ^ ::qHash(static_cast<qint64>(r.cashPoint), seed) ^
           ::qHash(static_cast<qint64>(r.transactionId), seed);
}

// --- TransactionStartResponse

TransactionStartResponse::TransactionStartResponse(QString id, TransactionStartStatus status, QString message)
    : id(std::move(id))
    , status(status)
    , message(std::move(message)) {}

Json TransactionStartResponse::toJson() const {
    return Json{{"id", toJsonString(id)},
                {"status", toJsonString(transactionStartStatusName(status))},
                {"message", toJsonString(message)}};
}

QString TransactionStartResponse::toString() const {
    return QStringLiteral("TransactionStartResponse{id: %1, status: %2, message: %3}")
        .arg(id, transactionStartStatusName(status), message);
}

// --- TransactionStatusRequest

TransactionStatusRequest::TransactionStatusRequest(const Json& json, const QString& terminalId)
    : id(stringFromJson(json, "id"))
    , terminalId(terminalId)
    , type(transactionTypeFromString(stringFromJson(json, "type")))
    , transactionId(intFromJson(json, "transactionId")) {}

// A payment or refund is asked for by its id, so an empty one is refused. A reprint passes without
// an id, and the terminal id is not checked for any type.
bool TransactionStatusRequest::valid() const {
    switch (type) {
    case TransactionType::payment:
    case TransactionType::refund:
        return !id.isEmpty();
    case TransactionType::reprint:
        return true;
    case TransactionType::unknown:
        break;
    }
    return false;
}

// The terminal id is written here although the constructor does not read it from JSON, so whoever
// reads this text back must supply the device separately.
Json TransactionStatusRequest::toJson() const {
    return Json{{"id", toJsonString(id)},
                {"terminalId", toJsonString(terminalId)},
                {"type", toJsonString(transactionTypeName(type))},
                {"transactionId", transactionId}};
}

QString TransactionStatusRequest::toString() const {
    return QStringLiteral("TransactionStatusRequest{id: %1, terminalId: %2, type: %3, transactionId: %4}")
        .arg(id, terminalId, transactionTypeName(type), QString::number(transactionId));
}

// Covers the four fields that operator== compares, under the same rule as the hash of the start
// request.
size_t qHash(const TransactionStatusRequest& r, size_t seed) {
    return ::qHash(r.id, seed) ^ ::qHash(r.terminalId, seed) ^ ::qHash(static_cast<int>(r.type), seed) ^
           ::qHash(static_cast<qint64>(r.transactionId), seed);
}

// --- TransactionStatusResponse

namespace {
// Reads the status without failing on bad input: a body that is no object, a missing key and a
// value such as 1 all give error. The type has to be tested before get_ref, which needs an actual
// string.
TransactionStatus statusFromJson(const Json& json) {
    const auto entry = json.is_object() ? json.find("status") : json.end();
    if (!json.is_object() || entry == json.end() || !entry->is_string())
        return TransactionStatus::error;
    const std::string& text = entry->get_ref<const std::string&>();
    if (text == "pending")
        return TransactionStatus::pending;
    if (text == "success")
        return TransactionStatus::success;
    if (text == "cancel")
        return TransactionStatus::cancel;
    // Unfamiliar text, "Success" with a capital included, counts as error, so an outcome that
    // cannot be read never passes for a completed payment or one still running.
    return TransactionStatus::error;
}
} // namespace

// A record without "canPrint" reads as true, the same value the member has by default, so a
// missing key does not turn printing off.
TransactionStatusResponse::TransactionStatusResponse(const Json& json)
    : id(stringFromJson(json, "id"))
    , status(statusFromJson(json))
    , transactionId(intFromJson(json, "transactionId"))
    , message(stringFromJson(json, "message"))
    , kasseDruck(vn_json::boolFromJson(json, "kasseDruck"))
    , canPrint(vn_json::boolFromJson(json, "canPrint", true))
    , drucktext(stringFromJson(json, "drucktext"))
    , drucktext2(stringFromJson(json, "drucktext2"))
    , haendlerbeleg(stringFromJson(json, "haendlerbeleg")) {}

// Takes only the id from the request. The transaction id stays 0 and the texts stay empty, but
// status must be set, because a new response starts as error.
TransactionStatusResponse TransactionStatusResponse::pending(const TransactionStatusRequest& request) {
    TransactionStatusResponse response;
    response.id = request.id;
    response.status = TransactionStatus::pending;
    return response;
}

// The transaction id comes from the caller, not from request.transactionId. Message and print
// texts are left empty; the fields are public, so the caller can fill them afterwards.
TransactionStatusResponse TransactionStatusResponse::success(const TransactionStatusRequest& request,
                                                             std::int64_t transactionId) {
    TransactionStatusResponse response;
    response.id = request.id;
    response.status = TransactionStatus::success;
    response.transactionId = transactionId;
    return response;
}

TransactionStatusResponse TransactionStatusResponse::error(const TransactionStatusRequest& request,
                                                           std::int64_t transactionId,
                                                           const QString& message) {
    TransactionStatusResponse response;
    response.id = request.id;
    response.status = TransactionStatus::error;
    response.transactionId = transactionId;
    response.message = message;
    return response;
}

// Answers a later query with a result already held: the copy takes the new request's id and keeps
// status, transaction id and texts, while the original is untouched. A result stored under "a" and
// asked for as "b" goes out as "b". Since operator== compares ids only, that copy does not equal
// its source.
TransactionStatusResponse
TransactionStatusResponse::withNewStatusRequest(const TransactionStatusResponse& response,
                                                const TransactionStatusRequest& request) {
    TransactionStatusResponse copy = response;
    copy.id = request.id;
    return copy;
}

// Writes all nine fields, including empty texts and false flags, so a reader finds the same keys
// for every status.
Json TransactionStatusResponse::toJson() const {
    return Json{{"id", toJsonString(id)},
                {"status", toJsonString(transactionStatusName(status))},
                {"transactionId", transactionId},
                {"message", toJsonString(message)},
                {"kasseDruck", kasseDruck},
                {"canPrint", canPrint},
                {"drucktext", toJsonString(drucktext)},
                {"drucktext2", toJsonString(drucktext2)},
                {"haendlerbeleg", toJsonString(haendlerbeleg)}};
}

// Leaves out the two print flags and the texts drucktext, drucktext2 and haendlerbeleg; those
// appear only in the JSON form.
QString TransactionStatusResponse::toString() const {
    return QStringLiteral("TransactionStatusResponse{id: %1, status: %2, transactionId: %3, "
                          "message: %4}")
        .arg(id, transactionStatusName(status), QString::number(transactionId), message);
}

} // namespace vn_vedavodo
