#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vn_uuid {

// RFC 4122 version-1 identifiers: a 60-bit count of 100-nanosecond steps since 15 October
// 1582, a 14-bit clock sequence (random at first use, advanced when the clock runs backwards)
// and a counter that tells identifiers of the same millisecond apart.
class UuidV1Generator final {
public:
    using Node = std::array<std::uint8_t, 6>;
    using Clock = std::function<std::int64_t()>; // milliseconds since the Unix epoch

    explicit UuidV1Generator(Clock clock = {});

    [[nodiscard]] QString generate(const Node& node);

private:
    Clock _clock;
    std::optional<std::uint16_t> _clockSequence;
    std::int64_t _lastMillis = 0;
    std::int64_t _lastTicks = 0; // 100 ns steps within the millisecond
};

} // namespace vn_uuid
