#include "core/entities/cash_guard_device.h"

#include "vn_json/vn_json_impl.h"

#include <QHash>

namespace vn_vedavodo {

CashGuardDevice::CashGuardDevice(const vn_json::Json& json)
    : id(vn_json::stringFromJson(json, "id"))
    , name(vn_json::stringFromJson(json, "name"))
    , cId(vn_json::stringFromJson(json, "cId")) {}

vn_json::Json CashGuardDevice::toJson() const {
    vn_json::Json json = vn_json::Json::object();
    json["id"] = vn_json::toJsonString(id);
    json["name"] = vn_json::toJsonString(name);
    json["cId"] = vn_json::toJsonString(cId);
    return json;
}

bool CashGuardDevice::valid() const {
    return !name.isEmpty() && !cId.isEmpty();
}

size_t CashGuardDevice::dataHashCode() const {
    // An order-aware combination: with a plain exclusive or, a name equal to the cId cancels out
    // and swapped fields look unchanged, so such an edit could not be saved.
    return qHashMulti(0, id, name, cId);
}

QString CashGuardDevice::toString() const {
    return QStringLiteral("CashGuardDevice{id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", cId: ") + cId + QLatin1Char('}');
}

size_t qHash(const CashGuardDevice& device, size_t seed) {
    return qHash(device.id, seed);
}

} // namespace vn_vedavodo
