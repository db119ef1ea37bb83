/*
 * Finds where each JSON object ends by counting nesting depth and tracking strings, without
 * parsing values. The whole state sits in members, so feed can stop after one byte and go on with
 * the next call.
 */
#include "display_monitor/json_object_splitter.h"

namespace display_monitor {

namespace {
bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

std::vector<QByteArray> JsonObjectSplitter::feed(QByteArrayView bytes) {
    std::vector<QByteArray> objects;
    for (const char c : bytes) {
        if (_depth == 0) {
            if (c == '{') {
                _depth = 1;
                _current = QByteArray(1, c);
            } else if (!isJsonSpace(c)) {
                ++_skipped;
            }
            continue;
        }
        _current.append(c);
        if (_inString) {
            // In "\\" the second backslash clears the flag, so the quote after it does end the
            // string.
            if (_escaped)
                _escaped = false;
            else if (c == '\\')
                _escaped = true;
            else if (c == '"')
                _inString = false;
            continue;
        }
        switch (c) {
        case '"':
            _inString = true;
            break;
        case '{':
        // Braces and brackets share one counter: {"a":[1]} runs 1, 2, 1, 0.
        case '[':
            ++_depth;
            break;
        case '}':
        case ']':
            if (--_depth == 0) {
                objects.push_back(_current);
                _current.clear();
            }
            break;
        default:
            break;
        }
    }
    return objects;
}

} // namespace display_monitor
