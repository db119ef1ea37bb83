/*
 * Reads the CashGuard server's connection data from JSON with a default for each field, writes it
 * back and checks whether it can be used. Reading does not reject anything, so callers ask valid()
 * before they rely on the values.
 */
#include "core/entities/cash_guard_config.h"

#include "vn_json/vn_json_impl.h"

#include <QHash>

namespace vn_vedavodo {

namespace {
const QString defaultServer = QStringLiteral("localhost");
const QString defaultPath = QStringLiteral("/CashGuardWebAPI");
const QString defaultUsername = QStringLiteral("user");
// The constructor sets the port in every case, so this value decides and not the initializer in
// the header.
constexpr std::int64_t defaultPort = 81;
} // namespace

CashGuardConfig::CashGuardConfig(const vn_json::Json& json)
    : server(vn_json::stringFromJson(json, "server", defaultServer))
    , port(vn_json::intFromJson(json, "port", defaultPort))
    , path(vn_json::stringFromJson(json, "path", defaultPath))
    , username(vn_json::stringFromJson(json, "username", defaultUsername)) {}

vn_json::Json CashGuardConfig::toJson() const {
    vn_json::Json json = vn_json::Json::object();
    json["server"] = vn_json::toJsonString(server);
    json["port"] = port;
    json["path"] = vn_json::toJsonString(path);
    json["username"] = vn_json::toJsonString(username);
    return json;
}

// An empty path or user name is accepted; only the server and the port decide.
bool CashGuardConfig::valid() const {
    return !server.isEmpty() && port >= 1 && port <= 65535;
}

QString CashGuardConfig::endpointUrl() const {
    return QStringLiteral("http://") + server + QLatin1Char(':') + QString::number(port) + path;
}

QString CashGuardConfig::toString() const {
    return QStringLiteral("CashGuardConfig{server: ") + server + QStringLiteral(", port: ") +
           QString::number(port) + QStringLiteral(", path: ") + path + QStringLiteral(", username: ") +
           username + QLatin1Char('}');
}

bool CashGuardConfig::operator==(const CashGuardConfig& other) const {
    return server == other.server && port == other.port && path == other.path && username == other.username;
}

size_t qHash(const CashGuardConfig& config, size_t seed) {
    // The configuration dialog compares this hash to see an edit, so equal texts in two fields
    // must not cancel out as they would under a plain exclusive or.
    return qHashMulti(seed, config.server, config.port, config.path, config.username);
}

} // namespace vn_vedavodo
