#pragma once

// Text from the terminal in its character set. The default set is code page 437; a terminal may
// use ISO 8859-1 (Feig cVEND does by default) or, after registration asked for it, UTF-8. Bytes
// 00-7F read as ASCII in every set: the control bytes keep their control meaning (CR separates
// lines in additional text), not the CP437 pictures.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn_zvt {

enum class Charset {
    Cp437,
    Latin1,
    Utf8,
};

// The character set a charset byte names (TLV tag 14 / 27): FF CP437, 01 ISO 8859-1, FE UTF-8.
std::optional<Charset> charsetFromCode(quint8 code);

QString decodeText(QByteArrayView bytes, Charset charset);

// `text` without control characters: 00-1F but '\n', 7F, and the C1 controls 80-9F that ISO
// 8859-1 and UTF-8 text can carry. A terminal's NUL, ESC or BEL must not reach a receipt printer,
// a log line or the screen.
QString withoutControlCharacters(QString text);

} // namespace vn_zvt
