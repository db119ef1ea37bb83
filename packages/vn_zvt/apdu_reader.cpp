/*
 * Collects stream bytes in a buffer and cuts complete APDUs off its front. Each pass of feed()
 * reads a header, checks its length against the limit and then waits until all the data is there.
 * Whatever remains incomplete stays buffered for the next call, while a length over the limit
 * empties the buffer and blocks the reader until reset().
 */
#include "vn_zvt/apdu_reader.h"

#include <algorithm>

namespace vn_zvt {

namespace {

struct Header {
    qsizetype size = 0; // bytes of class, instruction and length field
    qsizetype dataLength = 0;
};

// The header at the start of `bytes`, or nullopt while its bytes have not all arrived.
std::optional<Header> readHeader(QByteArrayView bytes) {
    if (bytes.size() < 3)
        return std::nullopt;
    const quint8 first = quint8(bytes[2]);
    if (first != apdu_length::extendedMarker)
        return Header{3, first};
    if (bytes.size() < 5)
        return std::nullopt;
    // The casts to quint8 keep bytes from 0x80 up from turning negative where char is signed. FF
    // 2C 01 gives 0x2C + 0x01 * 256 = 300.
    return Header{5, qsizetype(quint8(bytes[3])) | (qsizetype(quint8(bytes[4])) << 8)};
}

} // namespace

ApduReader::ApduReader(qsizetype maxDataLength)
    : _maxDataLength(std::clamp<qsizetype>(maxDataLength, 0, apdu_length::maxData)) {}

FramedApdus ApduReader::feed(QByteArrayView chunk) {
    FramedApdus result;
    if (_failed) {
        result.error = FramingError::LengthTooLarge;
        return result;
    }
    _buffer.append(chunk.data(), chunk.size());
    qsizetype start = 0;
    while (true) {
        const QByteArrayView rest = QByteArrayView(_buffer).sliced(start);
        const std::optional<Header> header = readHeader(rest);
        if (!header)
            break;
        // Checked before waiting for the data, so an oversized length is refused as soon as its
        // header is complete.
        if (header->dataLength > _maxDataLength) {
            _failed = true;
            _buffer.clear();
            result.error = FramingError::LengthTooLarge;
            return result;
        }
        const qsizetype total = header->size + header->dataLength;
        if (rest.size() < total)
            break;
        // toByteArray() copies the data out, because `rest` only points into the buffer, which
        // changes below.
        result.apdus.append(Apdu{quint8(rest[0]), quint8(rest[1]),
                                 rest.sliced(header->size, header->dataLength).toByteArray()});
        start += total;
    }
    // Removed once after the loop, so the tail moves only once however many APDUs were cut.
    _buffer.remove(0, start);
    return result;
}

void ApduReader::reset() {
    _buffer.clear();
    _failed = false;
}

} // namespace vn_zvt
