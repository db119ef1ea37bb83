#pragma once

// BMPs: the fields of a message, each an id byte and a value whose length the id fixes, or
// whose length comes first as LLVAR/LLLVAR, or (BMP 06) as a BER length. The order is free, and
// an unknown id cannot be stepped over: its length is unknown. So the table below is the reader.

#include "vn_zvt/decode_result.h"
#include "vn_zvt/field_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace vn_zvt {

enum class BmpLength {
    Fixed,
    LlVar,
    LllVar,
    Ber, // BMP 06, the TLV container
};

struct BmpDefinition {
    quint8 id = 0;
    BmpLength length = BmpLength::Fixed;
    quint8 fixedLength = 0; // bytes, for Fixed
    const char* name = "";
};

namespace bmp {
inline constexpr quint8 timeout = 0x01;
inline constexpr quint8 maxStatusInfos = 0x02;
inline constexpr quint8 serviceByte = 0x03;
inline constexpr quint8 amount = 0x04;
inline constexpr quint8 pumpNumber = 0x05;
inline constexpr quint8 tlv = 0x06;
inline constexpr quint8 trace = 0x0B;
inline constexpr quint8 time = 0x0C;
inline constexpr quint8 date = 0x0D;
inline constexpr quint8 expiry = 0x0E;
inline constexpr quint8 cardSequence = 0x17;
inline constexpr quint8 paymentType = 0x19;
inline constexpr quint8 pan = 0x22;
inline constexpr quint8 track2 = 0x23;
inline constexpr quint8 track3 = 0x24;
inline constexpr quint8 resultCode = 0x27;
inline constexpr quint8 terminalId = 0x29;
inline constexpr quint8 merchantNumber = 0x2A;
inline constexpr quint8 track1 = 0x2D;
inline constexpr quint8 syncChipData = 0x2E;
inline constexpr quint8 originalTrace = 0x37;
inline constexpr quint8 cvc = 0x3A;
inline constexpr quint8 aid = 0x3B;
inline constexpr quint8 additionalText = 0x3C;
inline constexpr quint8 password = 0x3D;
inline constexpr quint8 currency = 0x49;
inline constexpr quint8 singleTotals = 0x60;
inline constexpr quint8 receiptNumber = 0x87;
inline constexpr quint8 turnoverNumber = 0x88;
inline constexpr quint8 cardType = 0x8A;
inline constexpr quint8 cardName = 0x8B;
inline constexpr quint8 networkCardType = 0x8C;
inline constexpr quint8 additionalEcrData = 0x92;
inline constexpr quint8 geldkartePayments = 0x9A;
inline constexpr quint8 resultCodeAs = 0xA0;
inline constexpr quint8 chipData = 0xA7;
inline constexpr quint8 fullDate = 0xAA;
inline constexpr quint8 efInfo = 0xAF;
inline constexpr quint8 aidParameter = 0xBA;
inline constexpr quint8 cardOutput = 0xD2;
} // namespace bmp

// The definition of `id`, or nullptr for an id outside the table.
const BmpDefinition* findBmp(quint8 id);

struct BmpField {
    quint8 id = 0;
    QByteArray value; // without id and length; for 06 the TLV objects' bytes

    friend bool operator==(const BmpField&, const BmpField&) = default;
};

// The BMP at the cursor; on failure the cursor may have moved.
DecodeResult<BmpField> takeBmp(ByteCursor& cursor);

// BMPs up to the end of `bytes`, or up to the first one that cannot be read. What could not be
// read stays in `unread`, so a message with one odd field still gives every field before it.
struct BmpSequence {
    QList<BmpField> fields;
    QByteArray unread;
    std::optional<DecodeError> stop; // why `unread` is not empty; offset into `bytes`
};
BmpSequence readBmps(QByteArrayView bytes);

// The BMP's wire bytes. Nullopt when `value` does not fit the id's format.
std::optional<QByteArray> encodeBmp(quint8 id, QByteArrayView value);

} // namespace vn_zvt
