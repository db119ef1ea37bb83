#pragma once

// BER-TLV as the terminal sends it inside BMP 06: tags of one byte, or more when the low five bits
// of the first are all set (1F 07, 1F 2B, continued while bit 8 is set); lengths 00-7F, 81 nn,
// 82 hi lo (big-endian), 83 and 84 likewise. A constructed tag (bit 6 of the first byte) holds
// further objects. Every object is read whatever its tag, so a reader skips the tags it does
// not know by not asking for them.

#include "vn_zvt/decode_result.h"
#include "vn_zvt/field_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

namespace vn_zvt {

struct TlvObject {
    quint32 tag = 0; // the tag bytes read as one big-endian number: 1F 07 is 0x1F07
    QByteArray value;
    QList<TlvObject> children; // objects inside a constructed tag

    bool constructed() const;

    friend bool operator==(const TlvObject&, const TlvObject&) = default;
};

namespace tlv_limits {
inline constexpr int maxTagBytes = 4;
inline constexpr int maxDepth = 8; // constructed in constructed ...
} // namespace tlv_limits

// All objects in `bytes`, which must hold whole objects and nothing else.
DecodeResult<QList<TlvObject>> decodeTlv(QByteArrayView bytes);

// The first object with `tag` in `objects` or, depth first, inside them; nullptr if none.
const TlvObject* findTlv(const QList<TlvObject>& objects, quint32 tag);

// A BER length (00-7F, 81 nn, 82 hi lo, 83 .., 84 ..) at the cursor; on failure the cursor has moved.
DecodeResult<qsizetype> takeBerLength(ByteCursor& cursor);

// One object: its tag bytes, the shortest BER length, the value.
// The tags the terminal's messages use, as read by `TlvObject::tag`.
namespace tlv_tag {
inline constexpr quint32 textLine = 0x07;             // one line of a display text or a receipt
inline constexpr quint32 lineAttribute = 0x09;        // the attribute of the next receipt line
inline constexpr quint32 charset = 0x14;              // the character set the terminal uses
inline constexpr quint32 displayText = 0x24;          // 04 FF: the lines of the terminal's display
inline constexpr quint32 receiptLines = 0x25;         // 06 D3: the lines of a receipt
inline constexpr quint32 receiptType = 0x1F07;        // customer, merchant, administration
inline constexpr quint32 extendedResultCode = 0x1F16; // 06 1E
inline constexpr quint32 resultText = 0x1F17;         // 06 1E: the terminal's text for its result
inline constexpr quint32 receiptInformation = 0x1F37;
} // namespace tlv_tag

QByteArray encodeTlv(quint32 tag, QByteArrayView value);
// The length alone in its shortest BER form.
QByteArray encodeBerLength(qsizetype length);

} // namespace vn_zvt
