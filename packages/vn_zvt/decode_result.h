#pragma once

// What a decoder gives back: the value, or the reason and the byte offset where reading stopped.
// Nothing in this package throws; every failure is one of these values.

#include <QtGlobal>

#include <utility>
#include <variant>

namespace vn_zvt {

enum class DecodeErrorKind {
    Truncated,          // the bytes end before the field does
    BadLength,          // a length field that is not a length (LLVAR digit, BER form, FF form)
    BadValue,           // a field whose content breaks its format (BCD nibble, fixed value)
    UnknownBmp,         // a BMP id outside the table: its length is unknown, so reading stops
    TagTooLong,         // a BER tag of more than four bytes
    UnsupportedMessage, // a class/instruction pair this package does not read
};

struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::Truncated;
    qsizetype offset = 0; // into the bytes given to the decoder
    quint8 detail = 0;    // the BMP id for UnknownBmp, the instruction for UnsupportedMessage

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

const char* decodeErrorKindName(DecodeErrorKind kind);

template <typename T> class DecodeResult final {
public:
    DecodeResult(T value)
        : _value(std::move(value)) {}
    DecodeResult(DecodeError error)
        : _value(error) {}

    bool ok() const { return std::holds_alternative<T>(_value); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<T>(_value); }
    T& value() & { return std::get<T>(_value); }
    T&& value() && { return std::get<T>(std::move(_value)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const DecodeError& error() const { return std::get<DecodeError>(_value); }

private:
    std::variant<T, DecodeError> _value;
};

} // namespace vn_zvt
