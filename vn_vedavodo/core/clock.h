#pragma once

#include <QDateTime>

#include <cstdint>

namespace vn_vedavodo {

// Where the services take the time of day from: the transaction numbers, the creation times and
// the year of a terminal's receipt all come from one clock, which tests replace.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;

    // The computer's own clock.
    [[nodiscard]] static const Clock& system();
};

// The number the app gives a transaction's final status: the local time as yyyyMMddHHmmss.
[[nodiscard]] std::int64_t transactionNumber(const Clock& clock);

} // namespace vn_vedavodo
