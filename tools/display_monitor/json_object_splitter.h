#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace display_monitor {

// Cuts a byte stream of JSON objects written back to back into single objects. An object may
// arrive in several pieces and one piece may hold several objects; braces and brackets inside
// strings do not count. The objects are returned as received, unparsed.
class JsonObjectSplitter final {
public:
    // The objects that the new bytes complete, in order.
    [[nodiscard]] std::vector<QByteArray> feed(QByteArrayView bytes);

    // True while an object has begun but not ended.
    [[nodiscard]] bool midObject() const { return _depth > 0; }
    // Bytes between objects that were neither white space nor the start of an object.
    [[nodiscard]] qsizetype skippedBytes() const { return _skipped; }

private:
    QByteArray _current;
    int _depth = 0;
    bool _inString = false;
    bool _escaped = false;
    qsizetype _skipped = 0;
};

} // namespace display_monitor
