/*
 * Maps each error kind to a short text; the results are string literals, so callers never free
 * them.
 */
#include "vn_zvt/decode_result.h"

namespace vn_zvt {

const char* decodeErrorKindName(DecodeErrorKind kind) {
    switch (kind) {
    case DecodeErrorKind::Truncated:
        return "truncated";
    case DecodeErrorKind::BadLength:
        return "bad length";
    case DecodeErrorKind::BadValue:
        return "bad value";
    case DecodeErrorKind::UnknownBmp:
        return "unknown BMP";
    case DecodeErrorKind::TagTooLong:
        return "tag too long";
    case DecodeErrorKind::UnsupportedMessage:
        return "unsupported message";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace vn_zvt
