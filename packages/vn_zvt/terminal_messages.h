#pragma once

// The terminal's short messages: the response to a command (80 00 / 84 xx), Intermediate Status
// 04 FF, Completion 06 0F and Abort 06 1E. Each decoder reads the APDU's data.

#include "vn_zvt/bmp.h"
#include "vn_zvt/bmp_values.h"
#include "vn_zvt/decode_result.h"
#include "vn_zvt/ecr_values.h"
#include "vn_zvt/status_texts.h"
#include "vn_zvt/text_codec.h"
#include "vn_zvt/tlv.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace vn_zvt {

// 80 00 (positive), 84 00 (also positive), 84 xx (refused, xx the error id, e.g. 83 "not
// supported", 9A protocol error).
struct Response {
    quint8 ccrc = 0x80;
    quint8 aprc = 0x00;
    QByteArray data;

    bool positive() const { return aprc == 0x00; }
    std::optional<quint8> errorId() const;
};

// 04 FF: status byte, then (when the terminal sends TLV) a time-out byte and a TLV container whose
// tag 24 holds the display text, one tag 07 per line.
struct IntermediateStatus {
    quint8 status = 0;
    std::optional<int> timeoutMinutes; // the new waiting time for the completion, BCD
    QStringList displayLines;
    QList<TlvObject> tlv;
    Unparsed unparsed;

    // The terminal's display text if it sent one, else the text of the status byte.
    QString text(Language language) const;
};

DecodeResult<IntermediateStatus> decodeIntermediateStatus(QByteArrayView data,
                                                          Charset charset = Charset::Cp437);

// 06 0F: mastership back to the cash register. Empty after a transaction; after a registration
// status byte, terminal id and currency; as the answer to a status enquiry a software version
// (LLLVAR without BMP id) and the terminal status byte, both without BMP id.
struct Completion {
    std::optional<QString> softwareVersion;
    std::optional<quint8> terminalStatus; // 00 ready, 51 initialisation required, DC card inserted ...
    std::optional<quint8> resultCode;     // 27
    std::optional<quint8> statusByte;     // 19 after a registration
    std::optional<QString> terminalId;    // 29
    std::optional<CurrencyCode> currency; // 49
    std::optional<QTime> time;            // 0C
    std::optional<QDate> date;            // AA
    QList<TlvObject> tlv;                 // 06
    QList<BmpField> fields;
    Unparsed unparsed;

    // The character set the terminal agreed to (TLV tag 14), if it named one.
    std::optional<Charset> charset() const;
};

Completion decodeCompletion(QByteArrayView data, Charset charset = Charset::Cp437);

// 06 1E: the running command failed. The result code comes first; the currency follows without
// BMP id only after 6F; then BMPs. Real terminals send BMPs here beyond the documented TLV (Feig:
// 87 FF FF), so whatever follows is read as far as it goes and kept.
struct Abort {
    std::optional<quint8> resultCode;
    std::optional<CurrencyCode> currency;
    std::optional<int> receiptNumber;       // 87
    std::optional<QByteArray> extendedCode; // TLV 1F16
    std::optional<QString> extendedText;    // TLV 1F17
    QList<TlvObject> tlv;
    QList<BmpField> fields;
    Unparsed unparsed;
};

Abort decodeAbort(QByteArrayView data, Charset charset = Charset::Cp437);

} // namespace vn_zvt
