#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vn_vedavodo {

// Where the CashGuard Web API server is reached and as whom. The password is not part of it:
// it lives in the secure store only.
class CashGuardConfig final : public vn_json::VnJsonEncodable {
public:
    // Any JSON value gives a configuration; absent or unusable members take their defaults.
    explicit CashGuardConfig(const vn_json::Json& json = vn_json::Json::object());

    [[nodiscard]] vn_json::Json toJson() const override;
    // The server is named and the port lies in 1…65535.
    [[nodiscard]] bool valid() const;
    // "http://server:port/path", for display only; requests build their address from the fields.
    [[nodiscard]] QString endpointUrl() const;
    [[nodiscard]] QString toString() const;

    bool operator==(const CashGuardConfig& other) const;

    QString server;
    std::int64_t port = 81;
    QString path;
    QString username;
};

size_t qHash(const CashGuardConfig& config, size_t seed = 0);

// What the configuration dialog gives back: the edited configuration and, when the password
// field was edited, the new password.
struct CashGuardConfigWithPassword {
    CashGuardConfig config;
    std::optional<QString> password;
};

} // namespace vn_vedavodo
