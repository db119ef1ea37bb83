#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>

namespace vn::test {

// Runs the event loop until `done` holds or the time is up; returns whether it held.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

// Runs the event loop for a fixed time, for tests that must show that nothing happens.
inline void spinFor(std::chrono::milliseconds duration) {
    QTest::qWait(static_cast<int>(duration.count()));
}

} // namespace vn::test
