#pragma once

#include "vn_easyzvt/easyzvt_constants.h"
#include "vn_easyzvt/easyzvt_value_field.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace vn_easyzvt {

// One complete set of easyZVT's input values. Mutable: pages and the card payment edit copies
// field by field. `fields()` lists the values in easyZVT's order, which is also the write order.
class EasyZvtRegInput final {
public:
    using Field = EasyZvtValueField<EasyZvtRegInput>;

    // Every value at its default.
    EasyZvtRegInput();

    // The 38 values in order, with names, kinds, defaults and accessors.
    [[nodiscard]] static const std::vector<Field>& fields();

    // An independent record with every value taken from `source`.
    [[nodiscard]] static EasyZvtRegInput copyWith(const EasyZvtRegInput& source) { return source; }

    // "EasyZvtRegInput{funktion: EasyZvtFunktion.Zahlung, betrag: 0, test: false}".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const EasyZvtRegInput& a, const EasyZvtRegInput& b);

    QString ausgabepfad;
    EasyZvtCom com;
    qint64 comSpeed = 0;
    qint64 comStop = 0;
    QString ip;
    qint64 port = 0;
    qint64 portKasse = 0;
    EasyZvtTyp typ;
    QString passwort;
    qint64 kasseNr = 0;
    QString protokollpfad;
    EasyZvtFunktion funktion;
    qint64 betrag = 0;
    bool kassedruck = false;
    bool test = false;
    QString kartennummer;
    QString kartegueltig;
    QString karteCVC;
    EasyZvtPin pin;
    EasyZvtDialog dialog;
    qint64 stornoBelegNr = 0;
    qint64 stornoBetrag = 0;
    bool abmelden = false;
    bool original = false;
    EasyZvtDiag diag;
    QString eingabedatei;
    qint64 reservierungBelegNr = 0;
    QString reservierungRefNr;
    QString reservierungAID;
    EasyZvtSprache sprache;
    EasyZvtWaehrung waehrung;
    qint64 trinkgeldBelegNr = 0;
    qint64 alter = 0;
    bool sperre = false;
    QString wwRef;
    EasyZvtWarenautomat warenautomat;
    qint64 breite = 0;
    EasyZvtVerfahren verfahren;
};

// The hashes of all values combined by exclusive or.
std::size_t qHash(const EasyZvtRegInput& input, std::size_t seed = 0);

} // namespace vn_easyzvt
