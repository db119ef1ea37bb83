/*
 * Turns an APDU into its wire bytes, choosing the one-byte or three-byte length form by data size.
 */
#include "vn_zvt/apdu.h"

namespace vn_zvt {

std::optional<QByteArray> encodeApdu(const Apdu& apdu) {
    const qsizetype size = apdu.data.size();
    if (size > apdu_length::maxData)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(apdu_length::maxHeader + size);
    bytes.append(char(apdu.classByte));
    bytes.append(char(apdu.instrByte));
    if (size <= apdu_length::maxShort) {
        bytes.append(char(size));
    } else {
        // 300 bytes of data (0x012C) give the length field FF 2C 01.
        bytes.append(char(apdu_length::extendedMarker));
        bytes.append(char(size & 0xFF));
        bytes.append(char((size >> 8) & 0xFF));
    }
    bytes.append(apdu.data);
    return bytes;
}

QByteArray encodeShortApdu(quint8 classByte, quint8 instrByte, QByteArrayView data) {
    // The caller must keep to this limit; Q_ASSERT checks it only in builds with assertions
    // enabled.
    Q_ASSERT(data.size() <= apdu_length::maxShort);
    return *encodeApdu(Apdu{classByte, instrByte, data.toByteArray()});
}

} // namespace vn_zvt
