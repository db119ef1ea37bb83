#pragma once

// Texts for the terminal's result codes (04 0F BMP 27, 06 1E) and intermediate status bytes
// (04 FF), in the app's seven languages. A text from the terminal itself (BMP 3C, the display text of a
// 04 FF) goes before these wherever there is one.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <span>

namespace vn_zvt {

enum class Language {
    German,
    English,
    French,
    Italian,
    Spanish,
    Dutch,
    Czech,
};

// German for a German or Swiss German UI language ("de", "de_CH", "de-AT", "gsw", "gsw_CH"),
// French, Italian, Spanish, Dutch or Czech for "fr", "it", "es", "nl", "cs" (any country),
// English for every other.
Language languageForUiCode(QStringView code);

struct ResultCodeText {
    quint8 code = 0;
    const char* german = ""; // UTF-8
    const char* english = "";
    const char* french = "";
    const char* italian = "";
    const char* spanish = "";
    const char* dutch = "";
    const char* czech = "";
};

// The named result codes, in code order. 01-63 are the card issuer's own codes and have one text
// for all (see resultCodeText).
std::span<const ResultCodeText> resultCodeTable();

// The text for a result code: the table's, or for 01-63 "declined by the card issuer" with the
// issuer's code in decimal (it travels as binary: 0x33 is the issuer's "51"), or "unknown"
// with the code in hex.
QString resultCodeText(quint8 code, Language language);

// "ZVT code 05": the terminal's result code byte in hex, to go after a reason so staff can look the
// code up whatever text the terminal gave.
QString resultCodeNote(quint8 code, Language language);

// The text for an intermediate status byte; 41-5D are 01-1D followed by "remove card". Empty
// for a byte without one of its own (FF: the text comes only in the message's TLV).
QString intermediateStatusText(quint8 status, Language language);

} // namespace vn_zvt
