/*
 * Turns the CashGuard server's numeric codes into enum members and reduces the result of a poll to
 * one status per device, then to one for the whole service. A response is read from JSON, and
 * CashGuardDeviceStatusData combines it with the availability answer, where an unreachable server
 * outweighs whatever the response says. CashGuardServiceStatus then picks the highest device
 * status by enum order. Names, wire codes and ranking all rest on the order of the enumerators, so
 * moving one can change more than its text.
 */
#include "core/entities/cash_guard_status.h"

#include "vn_json/vn_json_impl.h"

#include <array>

namespace vn_vedavodo {

namespace {

template <typename Enum, std::size_t N>
QString memberName(Enum member, const std::array<const char*, N>& names) {
    // A negative enum value wraps to a huge index here, so the single comparison below catches
    // values off both ends; they give an empty text.
    const auto index = static_cast<std::size_t>(member);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

// Each table lists its names in the order of its enum, because memberName() uses the member's
// value as the index. A new member needs its name at the same position and a larger array size.
constexpr std::array<const char*, 4> availabilityNames{"available", "unavailable", "serverOffline",
                                                       "unknown"};
constexpr std::array<const char*, 6> webStatusNames{"ok",          "wrongId",      "inProgress",
                                                    "wrongAmount", "notSupported", "unknown"};
constexpr std::array<const char*, 7> externalStatusNames{"deviceFail",     "deviceReady", "paymentOngoing",
                                                         "paymentSuccess", "paymentFail", "deviceLoggedOut",
                                                         "unknown"};
constexpr std::array<const char*, 8> deviceStatusNames{"unknown",         "serverOffline", "deviceFail",
                                                       "deviceLoggedOut", "deviceReady",   "paymentOngoing",
                                                       "paymentSuccess",  "paymentFail"};

} // namespace

QString name(CashGuardAvailability availability) {
    return memberName(availability, availabilityNames);
}

QString name(CashGuardDeviceWebStatus status) {
    return memberName(status, webStatusNames);
}

QString name(CashGuardDeviceExternalStatus status) {
    return memberName(status, externalStatusNames);
}

QString name(CashGuardDeviceStatus status) {
    return memberName(status, deviceStatusNames);
}

QString toString(CashGuardAvailability availability) {
    return QStringLiteral("CashGuardAvailability.") + name(availability);
}

QString toString(CashGuardDeviceWebStatus status) {
    return QStringLiteral("CashGuardDeviceWebStatus.") + name(status);
}

QString toString(CashGuardDeviceExternalStatus status) {
    QString text = name(status);
    // The name is empty for a value outside the enum, and then there is no first character to
    // change.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString toString(CashGuardDeviceStatus status) {
    return QStringLiteral("CashGuardDeviceStatus.") + name(status);
}

// `unknown` is the last member and has the index 5, which is no code of the server's, so it is
// written as -1; the other members are their own codes.
int value(CashGuardDeviceWebStatus status) {
    return status == CashGuardDeviceWebStatus::unknown ? -1 : static_cast<int>(status);
}

int value(CashGuardDeviceExternalStatus status) {
    return status == CashGuardDeviceExternalStatus::unknown ? -1 : static_cast<int>(status);
}

// Relies on `unknown` being the last member: its index 5 is the first code refused. Code 4 gives
// notSupported, while 5, 99 and -1 all give `unknown`. The check comes before the cast, on the
// full 64-bit value, so a huge code cannot be cut down to a valid one.
CashGuardDeviceWebStatus webStatusFromValue(std::int64_t code) {
    if (code >= 0 && code < static_cast<std::int64_t>(CashGuardDeviceWebStatus::unknown))
        return static_cast<CashGuardDeviceWebStatus>(code);
    return CashGuardDeviceWebStatus::unknown;
}

// Works like webStatusFromValue(), with `unknown` at index 6: code 5 is deviceLoggedOut, and 6 or
// -1 is `unknown`.
CashGuardDeviceExternalStatus externalStatusFromValue(std::int64_t code) {
    if (code >= 0 && code < static_cast<std::int64_t>(CashGuardDeviceExternalStatus::unknown))
        return static_cast<CashGuardDeviceExternalStatus>(code);
    return CashGuardDeviceExternalStatus::unknown;
}

// The enum order is the ranking that highestStatus() uses, so a new status has to be inserted
// where it should rank.
int level(CashGuardDeviceStatus status) {
    return static_cast<int>(status);
}

// --- CashGuardDeviceStatusResponse

CashGuardDeviceStatusResponse::CashGuardDeviceStatusResponse(const vn_json::Json& json)
    : webStatus(webStatusFromValue(vn_json::intFromJson(json, "webStatus")))
    , externalStatus(externalStatusFromValue(vn_json::intFromJson(json, "externalStatus")))
    , changeDispensed(vn_json::intFromJson(json, "changeDispensed"))
    , insertedAmount(vn_json::intFromJson(json, "insertedAmount"))
    , errorCode(vn_json::intFromJson(json, "errorCode"))
    , tId(vn_json::stringFromJson(json, "tID")) {}

// A code without a member is not kept: a 9 from the server was read as `unknown` and goes out as
// -1, which reads back as `unknown`.
vn_json::Json CashGuardDeviceStatusResponse::toJson() const {
    vn_json::Json json = vn_json::Json::object();
    json["webStatus"] = value(webStatus);
    json["externalStatus"] = value(externalStatus);
    json["changeDispensed"] = changeDispensed;
    json["insertedAmount"] = insertedAmount;
    json["errorCode"] = errorCode;
    json["tId"] = vn_json::toJsonString(tId);
    return json;
}

QString CashGuardDeviceStatusResponse::toString() const {
    return vn_vedavodo::toString(externalStatus);
}

bool CashGuardDeviceStatusResponse::operator==(const CashGuardDeviceStatusResponse& other) const {
    return webStatus == other.webStatus && externalStatus == other.externalStatus &&
           changeDispensed == other.changeDispensed && insertedAmount == other.insertedAmount &&
           errorCode == other.errorCode && tId == other.tId;
}

// Covers the same fields as operator==, so equal responses hash alike. The integers need the
// global `::qHash`, because the overloads of this namespace hide it and argument-dependent lookup
// does not find it for built-in types; for a QString it does.
size_t qHash(const CashGuardDeviceStatusResponse& response, size_t seed) {
    return ::qHash(static_cast<int>(response.webStatus), seed) ^
           ::qHash(static_cast<int>(response.externalStatus), seed) ^
           ::qHash(response.changeDispensed, seed) ^ ::qHash(response.insertedAmount, seed) ^
           ::qHash(response.errorCode, seed) ^ qHash(response.tId, seed);
}

// --- CashGuardDeviceStatusData

CashGuardDeviceStatusData::CashGuardDeviceStatusData(CashGuardDevice device,
                                                     CashGuardAvailability availability,
                                                     std::optional<CashGuardDeviceStatusResponse> response)
    : device(std::move(device))
    , availability(availability)
    , response(std::move(response)) {}

// `unavailable` does not count as offline, since the server did answer; the state of the device
// then comes from the response.
bool CashGuardDeviceStatusData::serverIsOffline() const {
    return availability == CashGuardAvailability::serverOffline ||
           availability == CashGuardAvailability::unknown;
}

// Without a response the device counts as offline, even when the server is available.
bool CashGuardDeviceStatusData::deviceIsOnline() const {
    return !serverIsOffline() && response &&
           response->externalStatus != CashGuardDeviceExternalStatus::deviceFail;
}

// The order of the checks matters: an offline server is reported first, even if a response is
// present, and only then is the device looked at.
CashGuardDeviceStatus CashGuardDeviceStatusData::status() const {
    if (serverIsOffline())
        return CashGuardDeviceStatus::serverOffline;
    if (deviceIsOffline())
        return CashGuardDeviceStatus::deviceFail;
    // The response is present from here on, because deviceIsOffline() is true without one. The
    // members are matched one by one since the two enums are numbered differently: deviceReady is
    // 1 on the wire but 4 in the summary, so a cast would give the wrong status.
    switch (response->externalStatus) {
    case CashGuardDeviceExternalStatus::deviceReady:
        return CashGuardDeviceStatus::deviceReady;
    case CashGuardDeviceExternalStatus::paymentOngoing:
        return CashGuardDeviceStatus::paymentOngoing;
    case CashGuardDeviceExternalStatus::paymentSuccess:
        return CashGuardDeviceStatus::paymentSuccess;
    case CashGuardDeviceExternalStatus::paymentFail:
        return CashGuardDeviceStatus::paymentFail;
    case CashGuardDeviceExternalStatus::deviceLoggedOut:
        return CashGuardDeviceStatus::deviceLoggedOut;
    // deviceFail has already returned above and is listed so that the switch names every member.
    // An `unknown` external status does get here and is reported as deviceFail, although
    // deviceIsOnline() is true for it.
    case CashGuardDeviceExternalStatus::deviceFail:
    case CashGuardDeviceExternalStatus::unknown:
        break;
    }
    return CashGuardDeviceStatus::deviceFail;
}

QString CashGuardDeviceStatusData::toString() const {
    return name(status());
}

// Devices compare by id alone, so renaming a device does not make two results differ.
bool CashGuardDeviceStatusData::operator==(const CashGuardDeviceStatusData& other) const {
    return device == other.device && availability == other.availability && response == other.response;
}

// Uses only the device's id, as the equality of devices does; a missing response adds 0.
size_t qHash(const CashGuardDeviceStatusData& data, size_t seed) {
    return qHash(data.device.id, seed) ^ ::qHash(static_cast<int>(data.availability), seed) ^
           (data.response ? qHash(*data.response, seed) : 0);
}

// --- CashGuardServiceStatus

CashGuardServiceStatus::CashGuardServiceStatus(int numDevices,
                                               QHash<QString, CashGuardDeviceStatus> deviceStatuses)
    : numDevices(numDevices)
    , deviceStatuses(std::move(deviceStatuses)) {}

// Starts from `unknown`, the lowest level, which is also the answer for an empty map. With one
// device at deviceFail (2) and another at deviceReady (4) the result is deviceReady. Equal levels
// are the same status, so the unordered iteration of the hash does not affect the result.
CashGuardDeviceStatus CashGuardServiceStatus::highestStatus() const {
    CashGuardDeviceStatus highest = CashGuardDeviceStatus::unknown;
    for (const CashGuardDeviceStatus status : deviceStatuses) {
        if (level(status) > level(highest))
            highest = status;
    }
    return highest;
}

QString CashGuardServiceStatus::toString() const {
    return QStringLiteral("CashGuardServiceStatus{numDevices: ") + QString::number(numDevices) +
           QStringLiteral(", highestStatus: ") + vn_vedavodo::toString(highestStatus()) + QLatin1Char('}');
}

// Two summaries are equal even if different devices hold the highest status, so a change below the
// highest one goes unnoticed here.
bool CashGuardServiceStatus::operator==(const CashGuardServiceStatus& other) const {
    return numDevices == other.numDevices && highestStatus() == other.highestStatus();
}

// Built from the same two values as operator==; hashing the map itself would give equal summaries
// different hashes.
size_t qHash(const CashGuardServiceStatus& status, size_t seed) {
    return ::qHash(status.numDevices, seed) ^ ::qHash(static_cast<int>(status.highestStatus()), seed);
}

} // namespace vn_vedavodo
