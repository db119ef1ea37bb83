#pragma once

// The terminal's receipts: Print Line 06 D1 (one line each) and Print Text Block 06 D3 (a whole
// receipt in TLV). Text is in the terminal's character set; a text block may name its own.

#include "vn_zvt/decode_result.h"
#include "vn_zvt/text_codec.h"
#include "vn_zvt/tlv.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vn_zvt {

namespace receipt_type {
inline constexpr quint8 merchant = 0x01;
inline constexpr quint8 customer = 0x02;
inline constexpr quint8 administration = 0x03;
} // namespace receipt_type

// 06 D1: attribute byte and text. Attribute 00 normal, 0n indented, 1n double height, 2n double
// width, 4n centred, FF line feeds (the text is their count), 1xxx xxxx other than 80 and FF:
// the last line of a receipt. Some terminals put a TLV container after the text (06 04 1F 07 01
// <receipt type>); it is found as a BMP 06 that ends the data exactly, and the text stops there.
struct PrintLine {
    quint8 attribute = 0;
    QString text;
    std::optional<int> lineFeeds;      // attribute FF
    std::optional<quint8> receiptType; // TLV 1F07 after the text
    QList<TlvObject> tlv;

    bool lastLine() const { return (attribute & 0x80) && attribute != 0x80 && attribute != 0xFF; }
};

DecodeResult<PrintLine> decodePrintLine(QByteArrayView data, Charset charset = Charset::Cp437);

struct PrintTextLine {
    QString text;
    std::optional<quint8> attribute; // from a 09 before the line

    friend bool operator==(const PrintTextLine&, const PrintTextLine&) = default;
};

// 06 D3: BMP 06 holding [1F07 receipt type] [1F37 receipt information] [14 charset] and the lines
// in 25 { [09 attribute] 07 line ... 09 81 }. Tags it does not know are skipped.
struct PrintTextBlock {
    std::optional<quint8> receiptType;
    std::optional<quint8> receiptInformation; // 01 positive, 02 signature line, 04 negative, 80 mandatory
    std::optional<Charset> charset;           // as named by tag 14
    QList<PrintTextLine> lines;
    // Closed by an attribute with bit 8 set after the last line: 09 01 81 as documented, 09 01 FF
    // from Feig terminals.
    bool ended = false;
    QList<TlvObject> tlv;
};

// Fails when the data holds no readable TLV container.
DecodeResult<PrintTextBlock> decodePrintTextBlock(QByteArrayView data, Charset charset = Charset::Cp437);

} // namespace vn_zvt
