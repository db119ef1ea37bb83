#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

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

// How deep received JSON may nest arrays and objects. Copying and writing a JSON value recurse
// once per level, so a value nested a hundred thousand levels deep (a few hundred kilobytes of
// "[") overflows the stack; nothing the system exchanges nests deeper than a dozen levels.
inline constexpr int maxNestingDepth = 128;
// Whether the JSON text nests arrays and objects deeper than `maxDepth`; brackets inside strings
// do not count. Check received text with it before parsing.
bool nestsDeeperThan(std::string_view text, int maxDepth = maxNestingDepth);

} // namespace vn_json
