#pragma once

#include "vn_easyzvt/easyzvt_constants.h"
#include "vn_easyzvt/easyzvt_value_field.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace vn_easyzvt {

// One complete set of easyZVT's output values, replaced as a whole on every read.
// `fields()` lists the values in easyZVT's order; the "bmp" values are not sorted ("bmp2A" and
// "bmp3C" come last).
class EasyZvtRegOutput final {
public:
    using Field = EasyZvtValueField<EasyZvtRegOutput>;

    // Every value at its default.
    EasyZvtRegOutput();

    // The 48 values in order, with names, kinds, defaults and accessors.
    [[nodiscard]] static const std::vector<Field>& fields();

    // "EasyZvtRegOutput{ergebnis: 0, betrag: 0, belegNr: 0}".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const EasyZvtRegOutput& a, const EasyZvtRegOutput& b);

    QString start;
    QString startUpdate;
    bool aktiv = false;
    qint64 ergebnis = 0;
    QString ergebnisText;
    QString ergebnisLang;
    QString autorisierungsergebnis;
    QString pan;
    qint64 betrag = 0;
    qint64 kartentyp = 0;
    QString kartentypLang;
    QString blz;
    QString kontonummer;
    QString drucktext;
    QString drucktext2;
    QString haendlerbeleg;
    qint64 belegNr = 0;
    EasyZvtZahlart zahlart;
    EasyZvtAuthentifizierung authentifizierung;
    QString tid;
    QString geraetetyp;
    QString softwareversion;
    QString refNr;
    QString aid;
    EasyZvtAltersverifikation altersverifikation;
    QString bmp00;
    QString bmp0B;
    QString bmp0C;
    QString bmp0D;
    QString bmp0E;
    QString bmp17;
    QString bmp19;
    QString bmp22;
    QString bmp29;
    QString bmp3B;
    QString bmp49;
    QString bmp87;
    QString bmp88;
    QString bmp8A;
    QString bmp8B;
    QString bmp8C;
    QString bmp92;
    QString bmp9A;
    QString bmpA0;
    QString bmpAF;
    QString bmpBA;
    QString bmp2A;
    QString bmp3C;
};

// The hashes of all values combined by exclusive or.
std::size_t qHash(const EasyZvtRegOutput& output, std::size_t seed = 0);

} // namespace vn_easyzvt
