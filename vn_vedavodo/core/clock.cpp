/*
 * Supplies the computer's local time and packs a clock's reading into a transaction number.
 */
#include "core/clock.h"

namespace vn_vedavodo {

namespace {

class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

std::int64_t transactionNumber(const Clock& clock) {
    // Fourteen digits overflow a 32-bit integer, hence toLongLong().
    return clock.now().toString(QStringLiteral("yyyyMMddHHmmss")).toLongLong();
}

} // namespace vn_vedavodo
