#include "vn_easyzvt/easyzvt_reginput.h"

namespace vn_easyzvt {

using detail::valueField;
using R = EasyZvtRegInput;

const std::vector<EasyZvtRegInput::Field>& EasyZvtRegInput::fields() {
    static const std::vector<Field> table{
        valueField("Ausgabepfad", "ausgabepfad", &R::ausgabepfad, QString()),
        valueField("COM", "com", &R::com, EasyZvtCom(EasyZvtCom::LAN)),
        valueField("ComSpeed", "comSpeed", &R::comSpeed, qint64(9600)),
        valueField("ComStop", "comStop", &R::comStop, qint64(1)),
        valueField("IP", "ip", &R::ip, QStringLiteral("127.0.0.1")),
        valueField("Port", "port", &R::port, qint64(22000)),
        valueField("PortKasse", "portKasse", &R::portKasse, qint64(4102)),
        valueField("Typ", "typ", &R::typ, EasyZvtTyp(EasyZvtTyp::Allgemein)),
        valueField("Passwort", "passwort", &R::passwort, QString()),
        valueField("KasseNr", "kasseNr", &R::kasseNr, qint64(0)),
        // Three path parts separated by single backslashes.
        valueField("Protokollpfad", "protokollpfad", &R::protokollpfad,
                   QStringLiteral("Dokumente\\ZLT\\ZVTLOG")),
        valueField("Funktion", "funktion", &R::funktion, EasyZvtFunktion(EasyZvtFunktion::Zahlung)),
        valueField("Betrag", "betrag", &R::betrag, qint64(0)),
        valueField("Kassedruck", "kassedruck", &R::kassedruck, false),
        valueField("Test", "test", &R::test, false),
        valueField("Kartennummer", "kartennummer", &R::kartennummer, QString()),
        valueField("Kartegueltig", "kartegueltig", &R::kartegueltig, QString()),
        valueField("KarteCVC", "karteCVC", &R::karteCVC, QString()),
        valueField("PIN", "pin", &R::pin, EasyZvtPin(EasyZvtPin::TerminalEinstellung)),
        valueField("Dialog", "dialog", &R::dialog, EasyZvtDialog(EasyZvtDialog::StandardDialog)),
        valueField("StornoBelegNr", "stornoBelegNr", &R::stornoBelegNr, qint64(0)),
        valueField("StornoBetrag", "stornoBetrag", &R::stornoBetrag, qint64(0)),
        valueField("Abmelden", "abmelden", &R::abmelden, true),
        valueField("Original", "original", &R::original, true),
        valueField("Diag", "diag", &R::diag, EasyZvtDiag(EasyZvtDiag::KeineDiagnose)),
        valueField("Eingabedatei", "eingabedatei", &R::eingabedatei, QString()),
        valueField("ReservierungBelegNr", "reservierungBelegNr", &R::reservierungBelegNr, qint64(0)),
        valueField("ReservierungRefNr", "reservierungRefNr", &R::reservierungRefNr, QString()),
        valueField("ReservierungAID", "reservierungAID", &R::reservierungAID, QString()),
        valueField("Sprache", "sprache", &R::sprache, EasyZvtSprache(EasyZvtSprache::DE)),
        valueField("Waehrung", "waehrung", &R::waehrung, EasyZvtWaehrung(EasyZvtWaehrung::EUR)),
        valueField("TrinkgeldBelegNr", "trinkgeldBelegNr", &R::trinkgeldBelegNr, qint64(0)),
        valueField("Alter", "alter", &R::alter, qint64(0)),
        valueField("Sperre", "sperre", &R::sperre, false),
        valueField("WWRef", "wwRef", &R::wwRef, QString()),
        valueField("Warenautomat", "warenautomat", &R::warenautomat,
                   EasyZvtWarenautomat(EasyZvtWarenautomat::KeinWarenautomat)),
        valueField("Breite", "breite", &R::breite, qint64(24)),
        valueField("Verfahren", "verfahren", &R::verfahren,
                   EasyZvtVerfahren(EasyZvtVerfahren::StandardKartenzahlung)),
    };
    return table;
}

EasyZvtRegInput::EasyZvtRegInput() {
    detail::applyDefaults(*this, fields());
}

QString EasyZvtRegInput::toString() const {
    return QStringLiteral("EasyZvtRegInput{funktion: ") + funktion.toString() + QStringLiteral(", betrag: ") +
           QString::number(betrag) + QStringLiteral(", test: ") +
           (test ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('}');
}

bool operator==(const EasyZvtRegInput& a, const EasyZvtRegInput& b) {
    return detail::allEqual(a, b, EasyZvtRegInput::fields());
}

std::size_t qHash(const EasyZvtRegInput& input, std::size_t seed) {
    return detail::xorHash(input, EasyZvtRegInput::fields()) ^ seed;
}

} // namespace vn_easyzvt
