/*
 * Describes the output record once, as a table, and builds its other operations on that. The
 * default constructor, equality and hash each walk the table and work through the accessors of its
 * rows, so they cover exactly the fields that have a row. The table is a function-local static,
 * built on the first call to `fields()` and shared by all records afterwards. `toString()` alone
 * bypasses it and reads three members directly.
 */
#include "vn_easyzvt/easyzvt_regoutput.h"

namespace vn_easyzvt {

using detail::valueField;
using Out = EasyZvtRegOutput;

// The "bmp" values: texts, empty by default, named like their fields.
#define VN_BMP(field) valueField(#field, #field, &Out::field, QString())

const std::vector<EasyZvtRegOutput::Field>& EasyZvtRegOutput::fields() {
    // A field without a row here would be left out of defaults, comparison and hash without any
    // compile error. No row may create an EasyZvtRegOutput, because its constructor calls this
    // function and would re-enter the initialisation of the static.
    static const std::vector<Field> table{
        valueField("START", "start", &Out::start, QString()),
        valueField("START_UPDATE", "startUpdate", &Out::startUpdate, QString()),
        valueField("Aktiv", "aktiv", &Out::aktiv, false),
        valueField("Ergebnis", "ergebnis", &Out::ergebnis, qint64(0)),
        valueField("ErgebnisText", "ergebnisText", &Out::ergebnisText, QString()),
        valueField("ErgebnisLang", "ergebnisLang", &Out::ergebnisLang, QString()),
        valueField("Autorisierungsergebnis", "autorisierungsergebnis", &Out::autorisierungsergebnis,
                   QString()),
        valueField("PAN", "pan", &Out::pan, QString()),
        valueField("Betrag", "betrag", &Out::betrag, qint64(0)),
        valueField("Kartentyp", "kartentyp", &Out::kartentyp, qint64(0)),
        valueField("KartentypLang", "kartentypLang", &Out::kartentypLang, QString()),
        valueField("BLZ", "blz", &Out::blz, QString()),
        valueField("Kontonummer", "kontonummer", &Out::kontonummer, QString()),
        valueField("Drucktext", "drucktext", &Out::drucktext, QString()),
        valueField("Drucktext2", "drucktext2", &Out::drucktext2, QString()),
        valueField("Haendlerbeleg", "haendlerbeleg", &Out::haendlerbeleg, QString()),
        valueField("BelegNr", "belegNr", &Out::belegNr, qint64(0)),
        valueField("Zahlart", "zahlart", &Out::zahlart, EasyZvtZahlart(EasyZvtZahlart::Offline)),
        valueField("Authentifizierung", "authentifizierung", &Out::authentifizierung,
                   EasyZvtAuthentifizierung(EasyZvtAuthentifizierung::Keine)),
        valueField("TID", "tid", &Out::tid, QString()),
        valueField("Geraetetyp", "geraetetyp", &Out::geraetetyp, QString()),
        valueField("Softwareversion", "softwareversion", &Out::softwareversion, QString()),
        valueField("RefNr", "refNr", &Out::refNr, QString()),
        valueField("AID", "aid", &Out::aid, QString()),
        valueField("Altersverifikation", "altersverifikation", &Out::altersverifikation,
                   EasyZvtAltersverifikation(EasyZvtAltersverifikation::MinAlterNichtErreicht)),
        VN_BMP(bmp00),
        VN_BMP(bmp0B),
        VN_BMP(bmp0C),
        VN_BMP(bmp0D),
        VN_BMP(bmp0E),
        VN_BMP(bmp17),
        VN_BMP(bmp19),
        VN_BMP(bmp22),
        VN_BMP(bmp29),
        VN_BMP(bmp3B),
        VN_BMP(bmp49),
        VN_BMP(bmp87),
        VN_BMP(bmp88),
        VN_BMP(bmp8A),
        VN_BMP(bmp8B),
        VN_BMP(bmp8C),
        VN_BMP(bmp92),
        VN_BMP(bmp9A),
        VN_BMP(bmpA0),
        VN_BMP(bmpAF),
        VN_BMP(bmpBA),
        VN_BMP(bmp2A),
        VN_BMP(bmp3C),
    };
    return table;
}

#undef VN_BMP

// Passes every default through its row's setter, on top of the members' own initialisers;
// `zahlart`, for example, starts as Offline.
EasyZvtRegOutput::EasyZvtRegOutput() {
    detail::applyDefaults(*this, fields());
}

QString EasyZvtRegOutput::toString() const {
    return QStringLiteral("EasyZvtRegOutput{ergebnis: ") + QString::number(ergebnis) +
           QStringLiteral(", betrag: ") + QString::number(betrag) + QStringLiteral(", belegNr: ") +
           QString::number(belegNr) + QLatin1Char('}');
}

bool operator==(const EasyZvtRegOutput& a, const EasyZvtRegOutput& b) {
    return detail::allEqual(a, b, EasyZvtRegOutput::fields());
}

// Equal records hash equal, but unequal ones can too: exclusive or ignores order, so swapping the
// texts of `tid` and `aid` leaves the result unchanged. A seed of 0 changes nothing.
std::size_t qHash(const EasyZvtRegOutput& output, std::size_t seed) {
    return detail::xorHash(output, EasyZvtRegOutput::fields()) ^ seed;
}

} // namespace vn_easyzvt
