#pragma once

#include <nlohmann/json.hpp>

namespace vn_json {

// Every JSON record of the app is an ordered object: members are written in the order the
// record sets them, which is also the order peers and stored files expect.
using Json = nlohmann::ordered_json;

// A record that can write itself as a JSON object.
class VnJsonEncodable {
public:
    virtual ~VnJsonEncodable() = default;
    [[nodiscard]] virtual Json toJson() const = 0;
    // Records compare by their own fields; the interface adds nothing to compare.
    bool operator==(const VnJsonEncodable&) const = default;

protected:
    VnJsonEncodable() = default;
    VnJsonEncodable(const VnJsonEncodable&) = default;
    VnJsonEncodable& operator=(const VnJsonEncodable&) = default;
};

// Compact UTF-8 text of a JSON value; bytes that are not UTF-8 are replaced, never thrown on.
std::string dumpJson(const Json& json);

} // namespace vn_json
