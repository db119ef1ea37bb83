#pragma once

#include "core/entities/cash_guard_device.h"
#include "vn_json/vn_json_encodable.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace vn_vedavodo {

// The answer to the availability question; the enumerator's value is its index.
enum class CashGuardAvailability {
    available,     // 200 with the body exactly "true"
    unavailable,   // 200 with any other body
    serverOffline, // the server was not reached
    unknown,       // the server answered with another status than 200
};

// The outcome of a Web API call as the server reports it in "webStatus".
enum class CashGuardDeviceWebStatus { ok, wrongId, inProgress, wrongAmount, notSupported, unknown };

// The recycler's own state as the server reports it in "externalStatus".
enum class CashGuardDeviceExternalStatus {
    deviceFail,
    deviceReady,
    paymentOngoing,
    paymentSuccess,
    paymentFail,
    deviceLoggedOut,
    unknown,
};

// The summarized state of one device; a later member is a higher status.
enum class CashGuardDeviceStatus {
    unknown,
    serverOffline,
    deviceFail,
    deviceLoggedOut,
    deviceReady,
    paymentOngoing,
    paymentSuccess,
    paymentFail,
};

// Member names ("serverOffline") and text forms ("CashGuardAvailability.serverOffline";
// the external status as "DeviceLoggedOut").
QString name(CashGuardAvailability availability);
QString name(CashGuardDeviceWebStatus status);
QString name(CashGuardDeviceExternalStatus status);
QString name(CashGuardDeviceStatus status);
QString toString(CashGuardAvailability availability);
QString toString(CashGuardDeviceWebStatus status);
QString toString(CashGuardDeviceExternalStatus status);
QString toString(CashGuardDeviceStatus status);

// The codes on the wire; `unknown` is -1, and any code without a member reads as `unknown`.
int value(CashGuardDeviceWebStatus status);
int value(CashGuardDeviceExternalStatus status);
CashGuardDeviceWebStatus webStatusFromValue(std::int64_t code);
CashGuardDeviceExternalStatus externalStatusFromValue(std::int64_t code);

// 0 for `unknown` up to 7 for `paymentFail`.
int level(CashGuardDeviceStatus status);

// The server's status object for one device.
class CashGuardDeviceStatusResponse final : public vn_json::VnJsonEncodable {
public:
    explicit CashGuardDeviceStatusResponse(const vn_json::Json& json = vn_json::Json::object());

    // The transaction identifier goes out as "tId" although the server sends "tID".
    [[nodiscard]] vn_json::Json toJson() const override;
    // The external status alone, e.g. "PaymentOngoing".
    [[nodiscard]] QString toString() const;

    bool operator==(const CashGuardDeviceStatusResponse& other) const;

    CashGuardDeviceWebStatus webStatus = CashGuardDeviceWebStatus::ok;
    CashGuardDeviceExternalStatus externalStatus = CashGuardDeviceExternalStatus::deviceFail;
    std::int64_t changeDispensed = 0;
    std::int64_t insertedAmount = 0;
    std::int64_t errorCode = 0;
    QString tId;
};

size_t qHash(const CashGuardDeviceStatusResponse& response, size_t seed = 0);

// The result of one status poll of one device.
class CashGuardDeviceStatusData final {
public:
    CashGuardDeviceStatusData(CashGuardDevice device, CashGuardAvailability availability,
                              std::optional<CashGuardDeviceStatusResponse> response = std::nullopt);

    [[nodiscard]] bool serverIsOffline() const;
    [[nodiscard]] bool deviceIsOnline() const;
    [[nodiscard]] bool deviceIsOffline() const { return !deviceIsOnline(); }
    // Never `unknown`.
    [[nodiscard]] CashGuardDeviceStatus status() const;
    // The member name of `status()`, e.g. "paymentFail".
    [[nodiscard]] QString toString() const;

    bool operator==(const CashGuardDeviceStatusData& other) const;

    CashGuardDevice device;
    CashGuardAvailability availability;
    std::optional<CashGuardDeviceStatusResponse> response;
};

size_t qHash(const CashGuardDeviceStatusData& data, size_t seed = 0);

// The summary of all devices for the dashboard.
class CashGuardServiceStatus final {
public:
    CashGuardServiceStatus(int numDevices, QHash<QString, CashGuardDeviceStatus> deviceStatuses);

    // The status with the largest level; `unknown` for an empty map.
    [[nodiscard]] CashGuardDeviceStatus highestStatus() const;
    [[nodiscard]] QString toString() const;

    // Compares the device count and the highest status only.
    bool operator==(const CashGuardServiceStatus& other) const;

    int numDevices = 0;
    QHash<QString, CashGuardDeviceStatus> deviceStatuses;
};

size_t qHash(const CashGuardServiceStatus& status, size_t seed = 0);

} // namespace vn_vedavodo
