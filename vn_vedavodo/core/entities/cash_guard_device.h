#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QString>

namespace vn_vedavodo {

// A cash recycler as staff configured it: a local name bound to the identifier the CashGuard
// server knows the machine by. `id` is the app's own identifier, given on the first save; the
// POS addresses the device by it.
class CashGuardDevice final : public vn_json::VnJsonEncodable {
public:
    explicit CashGuardDevice(const vn_json::Json& json = vn_json::Json::object());

    [[nodiscard]] vn_json::Json toJson() const override;
    // Name and cId are both filled in; the id plays no part.
    [[nodiscard]] bool valid() const;
    // Changes with any of the three fields; the form dialog compares it to see an edit.
    [[nodiscard]] size_t dataHashCode() const;
    [[nodiscard]] QString toString() const;

    // Two devices are the same device when their ids are equal.
    bool operator==(const CashGuardDevice& other) const { return id == other.id; }

    QString id;
    QString name;
    QString cId;
};

size_t qHash(const CashGuardDevice& device, size_t seed = 0);

} // namespace vn_vedavodo
