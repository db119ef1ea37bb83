/*
 * Builds version-1 UUID text from a millisecond clock, a clock sequence and the caller's node
 * bytes. The generator remembers the last millisecond and step it used, and each call compares the
 * clock with them to decide between a fresh step count, the next step or a new sequence. That
 * state is changed without a lock, so calls on one generator must not overlap.
 */
#include "vn_uuid/uuid_v1_generator.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace vn_uuid {

namespace {
// Milliseconds from the Gregorian reform (1582-10-15) to the Unix epoch.
constexpr std::int64_t gregorianToUnixMillis = 12219292800000;
constexpr std::int64_t ticksPerMilli = 10000;
} // namespace

// An empty std::function would throw when called, so the system clock takes its place.
UuidV1Generator::UuidV1Generator(Clock clock)
    : _clock(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {}

QString UuidV1Generator::generate(const Node& node) {
    // Drawn once, at the first call: 0x4000 gives 0 to 16383, the range of 14 bits.
    if (!_clockSequence)
        _clockSequence = static_cast<std::uint16_t>(QRandomGenerator::system()->bounded(0x4000));

    std::int64_t millis = _clock();
    std::int64_t ticks = millis == _lastMillis ? _lastTicks + 1 : 0;
    if (millis < _lastMillis) // the clock ran backwards: a new sequence keeps identifiers apart
        _clockSequence = static_cast<std::uint16_t>((*_clockSequence + 1) & 0x3fff);
    // Steps 0 to 9999 fit into one millisecond; step 10000 becomes step 0 of the next. If the
    // clock still shows the old millisecond at the next call, that counts as running backwards and
    // advances the sequence.
    if (millis == _lastMillis && ticks >= ticksPerMilli) {
        // More than 10000 identifiers in one millisecond: borrow from the next one.
        millis = _lastMillis + 1;
        ticks = 0;
    }
    _lastMillis = millis;
    _lastTicks = ticks;

    const auto timestamp =
        static_cast<std::uint64_t>((millis + gregorianToUnixMillis) * ticksPerMilli + ticks);
    const auto timeLow = static_cast<std::uint32_t>(timestamp & 0xffffffffU);
    const auto timeMid = static_cast<std::uint16_t>((timestamp >> 32) & 0xffffU);
    // Keeps the top 12 timestamp bits and puts version 1 above them: 0x1ee becomes 0x11ee.
    const auto timeHigh = static_cast<std::uint16_t>(((timestamp >> 48) & 0x0fffU) | 0x1000U);
    const auto clockSeq = static_cast<std::uint16_t>((*_clockSequence & 0x3fffU) | 0x8000U);

    QString nodeText;
    for (const std::uint8_t byte : node)
        nodeText += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(timeLow, 8, 16, QLatin1Char('0'))
        .arg(timeMid, 4, 16, QLatin1Char('0'))
        .arg(timeHigh, 4, 16, QLatin1Char('0'))
        .arg(clockSeq, 4, 16, QLatin1Char('0'))
        .arg(nodeText);
}

} // namespace vn_uuid
