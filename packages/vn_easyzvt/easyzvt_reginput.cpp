/*
 * Describes the input record by one table and derives the rest from it: construction, equality and
 * hashing all pass `fields()` to shared helpers in `detail`. A row ties an easyZVT value name to a
 * member of the record and its default. A member without a row would be skipped by all three, so
 * two records differing only there would count as equal.
 */
#include "vn_easyzvt/easyzvt_reginput.h"

namespace vn_easyzvt {

using detail::valueField;
using In = EasyZvtRegInput;

// The row order is part of the contract, since `VnEasyzvt::updateRegInput` writes changed values
// in easyZVT's order; don't sort the rows.
const std::vector<EasyZvtRegInput::Field>& EasyZvtRegInput::fields() {
    // A local static is built on first use, so a record constructed during the initialization of
    // another global still finds the table ready. Defaults spell out their type, as in
    // `qint64(9600)` or `EasyZvtCom(EasyZvtCom::LAN)`, because the bare literal would be an `int`
    // and the bare enumerator the plain enum.
    static const std::vector<Field> table{
        valueField("Ausgabepfad", "ausgabepfad", &In::ausgabepfad, QString()),
        valueField("COM", "com", &In::com, EasyZvtCom(EasyZvtCom::LAN)),
        valueField("ComSpeed", "comSpeed", &In::comSpeed, qint64(9600)),
        valueField("ComStop", "comStop", &In::comStop, qint64(1)),
        valueField("IP", "ip", &In::ip, QStringLiteral("127.0.0.1")),
        valueField("Port", "port", &In::port, qint64(22000)),
        valueField("PortKasse", "portKasse", &In::portKasse, qint64(4102)),
        valueField("Typ", "typ", &In::typ, EasyZvtTyp(EasyZvtTyp::Allgemein)),
        valueField("Passwort", "passwort", &In::passwort, QString()),
        valueField("KasseNr", "kasseNr", &In::kasseNr, qint64(0)),
        // Three path parts separated by single backslashes.
        valueField("Protokollpfad", "protokollpfad", &In::protokollpfad,
                   QStringLiteral("Dokumente\\ZLT\\ZVTLOG")),
        valueField("Funktion", "funktion", &In::funktion, EasyZvtFunktion(EasyZvtFunktion::Zahlung)),
        valueField("Betrag", "betrag", &In::betrag, qint64(0)),
        valueField("Kassedruck", "kassedruck", &In::kassedruck, false),
        valueField("Test", "test", &In::test, false),
        valueField("Kartennummer", "kartennummer", &In::kartennummer, QString()),
        valueField("Kartegueltig", "kartegueltig", &In::kartegueltig, QString()),
        valueField("KarteCVC", "karteCVC", &In::karteCVC, QString()),
        valueField("PIN", "pin", &In::pin, EasyZvtPin(EasyZvtPin::TerminalEinstellung)),
        valueField("Dialog", "dialog", &In::dialog, EasyZvtDialog(EasyZvtDialog::StandardDialog)),
        valueField("StornoBelegNr", "stornoBelegNr", &In::stornoBelegNr, qint64(0)),
        valueField("StornoBetrag", "stornoBetrag", &In::stornoBetrag, qint64(0)),
        valueField("Abmelden", "abmelden", &In::abmelden, true),
        valueField("Original", "original", &In::original, true),
        valueField("Diag", "diag", &In::diag, EasyZvtDiag(EasyZvtDiag::KeineDiagnose)),
        valueField("Eingabedatei", "eingabedatei", &In::eingabedatei, QString()),
        valueField("ReservierungBelegNr", "reservierungBelegNr", &In::reservierungBelegNr, qint64(0)),
        valueField("ReservierungRefNr", "reservierungRefNr", &In::reservierungRefNr, QString()),
        valueField("ReservierungAID", "reservierungAID", &In::reservierungAID, QString()),
        valueField("Sprache", "sprache", &In::sprache, EasyZvtSprache(EasyZvtSprache::DE)),
        valueField("Waehrung", "waehrung", &In::waehrung, EasyZvtWaehrung(EasyZvtWaehrung::EUR)),
        valueField("TrinkgeldBelegNr", "trinkgeldBelegNr", &In::trinkgeldBelegNr, qint64(0)),
        valueField("Alter", "alter", &In::alter, qint64(0)),
        valueField("Sperre", "sperre", &In::sperre, false),
        valueField("WWRef", "wwRef", &In::wwRef, QString()),
        valueField("Warenautomat", "warenautomat", &In::warenautomat,
                   EasyZvtWarenautomat(EasyZvtWarenautomat::KeinWarenautomat)),
        valueField("Breite", "breite", &In::breite, qint64(24)),
        valueField("Verfahren", "verfahren", &In::verfahren,
                   EasyZvtVerfahren(EasyZvtVerfahren::StandardKartenzahlung)),
    };
    // The table lives until the program ends, so callers may hold the reference.
    return table;
}

EasyZvtRegInput::EasyZvtRegInput() {
    // A new record thus starts with the table's defaults, for example port 22000 and `abmelden`
    // true, not with zeros throughout.
    detail::applyDefaults(*this, fields());
}

QString EasyZvtRegInput::toString() const {
    // Shows just three values; `passwort`, `kartennummer` and `karteCVC` are among those left out,
    // so keep them out when extending it. A default record reads "EasyZvtRegInput{funktion:
    // EasyZvtFunktion.Zahlung, betrag: 0, test: false}".
    return QStringLiteral("EasyZvtRegInput{funktion: ") + funktion.toString() + QStringLiteral(", betrag: ") +
           QString::number(betrag) + QStringLiteral(", test: ") +
           (test ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('}');
}

bool operator==(const EasyZvtRegInput& a, const EasyZvtRegInput& b) {
    // Decides whether a record counts as different, on which the `changed()` signal of `VnEasyzvt`
    // depends.
    return detail::allEqual(a, b, EasyZvtRegInput::fields());
}

std::size_t qHash(const EasyZvtRegInput& input, std::size_t seed) {
    // Uses the same rows as equality, so equal records hash alike. The seed is mixed in last; a
    // seed of 0 leaves the hash as it is.
    return detail::xorHash(input, EasyZvtRegInput::fields()) ^ seed;
}

} // namespace vn_easyzvt
