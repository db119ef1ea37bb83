/*
 * Reads and writes a transaction and its ZVT data as JSON, and decides whether a transaction is
 * valid, which device it belongs to and how it sorts. Reading is lenient: a nested part that is
 * missing or has the wrong shape becomes an empty optional, or a default start request, and
 * valid() then judges the result. The constructors and the toJson() methods share their key names,
 * so a key must change on both sides together.
 */
#include "core/entities/transaction.h"

#include "vn_json/vn_json_impl.h"

namespace vn_vedavodo {

using vn_json::Json;

namespace {
// Hands Record's constructor objects only: a "zvt" of 5 or null gives nullopt, while {} still
// gives a record, one built from an empty object.
template <typename Record> std::optional<Record> optionalObject(const Json& json, const char* key) {
    const auto entry = json.find(key);
    if (entry == json.end() || entry->is_null() || !entry->is_object())
        return std::nullopt;
    return Record(*entry);
}
} // namespace

ZvtRecord::ZvtRecord(const Json& json)
    : receiptNumber(vn_json::intOrNullFromJson(json, "receiptNumber"))
    , trace(vn_json::intOrNullFromJson(json, "trace"))
    , terminalId(vn_json::stringFromJson(json, "terminalId"))
    , maskedPan(vn_json::stringFromJson(json, "maskedPan"))
    , cardType(vn_json::stringFromJson(json, "cardType"))
    , aid(vn_json::stringFromJson(json, "aid"))
    , dateTime(vn_json::stringFromJson(json, "dateTime")) {
    // The range is checked before the cast to int, so a large number cannot be cut down to one
    // that looks like a real code. 255 is kept; 256 and -1 leave resultCode empty.
    if (const auto code = vn_json::intOrNullFromJson(json, "resultCode"); code && *code >= 0 && *code <= 0xFF)
        resultCode = static_cast<int>(*code);
    outcomeUnknown = vn_json::boolFromJson(json, "outcomeUnknown");
    notice = vn_json::stringFromJson(json, "notice");
}

Json ZvtRecord::toJson() const {
    Json json = Json::object();
    if (receiptNumber)
        json["receiptNumber"] = *receiptNumber;
    if (trace)
        json["trace"] = *trace;
    const auto text = [&json](const char* key, const QString& value) {
        if (!value.isEmpty())
            json[key] = vn_json::toJsonString(value);
    };
    text("terminalId", terminalId);
    text("maskedPan", maskedPan);
    text("cardType", cardType);
    text("aid", aid);
    text("dateTime", dateTime);
    // Tests whether a code exists, not its value, so code 0 is written and stays distinct from "no
    // result yet".
    if (resultCode)
        json["resultCode"] = *resultCode;
    if (outcomeUnknown)
        json["outcomeUnknown"] = true;
    text("notice", notice);
    return json;
}

// The text carries no offset, so whoever reads it must take it as local time: 11:30 UTC is written
// as 12:30 in a zone one hour ahead. An invalid time gives an empty string.
QString isoLocalDateTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Transaction::Transaction(const Json& json)
    : transactionId(vn_json::stringFromJson(json, "transactionId"))
    , timeCreated(vn_json::dateTimeFromJson(json, "timeCreated"))
    , terminal(optionalObject<EcTerminal>(json, "terminal"))
    , cashGuardDevice(optionalObject<CashGuardDevice>(json, "cashGuardDevice"))
    , startRequest(
          optionalObject<TransactionStartRequest>(json, "startRequest").value_or(TransactionStartRequest()))
    , finalStatusResponse(optionalObject<TransactionStatusResponse>(json, "finalStatusResponse"))
    , test(vn_json::boolFromJson(json, "test"))
    , simulated(vn_json::boolFromJson(json, "simulated"))
    , insertedAmount(vn_json::intOrNullFromJson(json, "insertedAmount"))
    , changeDispensed(vn_json::intOrNullFromJson(json, "changeDispensed"))
    , zvt(optionalObject<ZvtRecord>(json, "zvt")) {}

// A terminal takes precedence: when one is set, the CashGuard device is not consulted, even if the
// terminal is invalid. A start request that could not be read has type unknown and fails here too.
bool Transaction::valid() const {
    const bool deviceValid = terminal ? terminal->valid() : cashGuardDevice && cashGuardDevice->valid();
    return !transactionId.isEmpty() && deviceValid && startRequest.valid();
}

QString Transaction::deviceId() const {
    if (terminal)
        return terminal->terminalId;
    return cashGuardDevice ? cashGuardDevice->id : QString();
}

// Both device keys are written even when unset, as null, which optionalObject reads back as
// nullopt.
Json Transaction::toJson() const {
    Json json{{"transactionId", vn_json::toJsonString(transactionId)},
              {"timeCreated", vn_json::toJsonString(isoLocalDateTime(timeCreated))},
              {"startRequest", startRequest.toJson()},
              {"terminal", terminal ? terminal->toJson() : Json()},
              {"cashGuardDevice", cashGuardDevice ? cashGuardDevice->toJson() : Json()}};
    if (finalStatusResponse)
        json["finalStatusResponse"] = finalStatusResponse->toJson();
    // Written only when set, so files of earlier versions and of sales stay as they were.
    if (test)
        json["test"] = true;
    if (simulated)
        json["simulated"] = true;
    // An amount of 0 is written as well, since 0 cents and "not known" are different facts.
    if (insertedAmount)
        json["insertedAmount"] = *insertedAmount;
    if (changeDispensed)
        json["changeDispensed"] = *changeDispensed;
    if (zvt)
        json["zvt"] = zvt->toJson();
    return json;
}

QString Transaction::toString() const {
    return QStringLiteral("Transaction{transactionId: %1, timeCreated: %2, deviceId: %3, startRequest: %4, "
                          "finalStatusResponse: %5}")
        .arg(transactionId, isoLocalDateTime(timeCreated), deviceId(), startRequest.toString(),
             finalStatusResponse ? finalStatusResponse->toString() : QStringLiteral("null"));
}

// Strict comparisons keep a transaction from sorting before itself, as std::sort requires. The
// identifier makes the order of two transactions from the same millisecond independent of their
// input order.
bool Transaction::newerFirst(const Transaction& a, const Transaction& b) {
    if (a.timeCreated != b.timeCreated)
        return a.timeCreated > b.timeCreated;
    return a.transactionId < b.transactionId;
}

} // namespace vn_vedavodo
