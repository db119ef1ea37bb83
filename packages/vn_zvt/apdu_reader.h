#pragma once

// Cuts a TCP byte stream into APDUs. A read may hold part of an APDU, several APDUs, or both;
// the reader keeps only the incomplete tail between reads.
//
// Every three bytes form a valid header, so the stream itself cannot show garbage; what the
// reader can refuse is a length above its limit (by default the most the FF lo hi form can say,
// 65535 bytes; a caller may set less). Such a length means the stream is out of step or not
// ZVT at all, and no later byte can be trusted to start an APDU: the reader drops what it holds,
// reports LengthTooLarge, and stays failed (returning nothing, reporting the error again) until
// reset(). The caller closes the connection, as it would on any protocol error. So the reader
// never holds more than one incomplete APDU of at most maxDataLength + 5 bytes.

#include "vn_zvt/apdu.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vn_zvt {

enum class FramingError {
    LengthTooLarge,
};

struct FramedApdus {
    QList<Apdu> apdus;                 // complete APDUs in stream order, also those before an error
    std::optional<FramingError> error; // set once the reader has failed
};

class ApduReader final {
public:
    explicit ApduReader(qsizetype maxDataLength = apdu_length::maxData);

    // Takes the next read from the stream and gives back every APDU it completes.
    FramedApdus feed(QByteArrayView chunk);

    // Bytes held for an APDU not yet complete.
    qsizetype bufferedBytes() const { return _buffer.size(); }
    bool failed() const { return _failed; }
    // Forgets the held bytes and a failure, as for a new connection.
    void reset();

private:
    qsizetype _maxDataLength;
    QByteArray _buffer;
    bool _failed = false;
};

} // namespace vn_zvt
