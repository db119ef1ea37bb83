/*
 * Checks the coded enumerations and the two registry records through their own tables: values()
 * and info() for the enumerations, fields() for the records. The templates at the top walk these
 * tables, so a member or field added to one of them is covered without editing the templates. The
 * tests below pin literal codes, texts, positions and counts, which have to be updated by hand
 * when a table changes. Each test builds its own records and shares no state, so they can run in
 * any order.
 */
#include "vn_easyzvt/easyzvt_constants.h"
#include "vn_easyzvt/easyzvt_reginput.h"
#include "vn_easyzvt/easyzvt_regoutput.h"

#include <QSet>
#include <gtest/gtest.h>

#include <tuple>

using namespace vn_easyzvt;

namespace {

// Every member's code leads back to the member, and no two members share a code.
template <typename Enumeration> void expectCodesRoundTrip() {
    // fromValue answers an unknown code with a default member instead of an error, so a broken
    // lookup shows up here as a member that differs from the one asked for. The set catches
    // duplicates directly and works for integer and string codes alike, since its element type is
    // the enumeration's own Code.
    QSet<typename Enumeration::Code> seen;
    for (const Enumeration member : Enumeration::values()) {
        SCOPED_TRACE(member.toString().toStdString());
        EXPECT_EQ(Enumeration::fromValue(member.value()), member);
        EXPECT_FALSE(seen.contains(member.value()));
        seen.insert(member.value());
    }
}

// The parameter only carries the list of types: callers pass a null pointer, which is never
// dereferenced, and no tuple or enumeration object is built for it. The fold runs the check once
// per type, from left to right.
template <typename... Enumerations> void expectAllCodesRoundTrip(std::tuple<Enumerations...>*) {
    (expectCodesRoundTrip<Enumerations>(), ...);
}

// A value different from the field's default, of the same kind.
template <typename Record> QVariant otherValue(const EasyZvtValueField<Record>& field) {
    // The new value has to fit the kind, because it goes through the field's setter. A default of
    // 9600 becomes 9601, a text gets an "x" appended, a flag is inverted, and a coded field takes
    // the first code in its enumeration's table that is not the default. A new kind needs its own
    // case here.
    switch (field.kind) {
    case EasyZvtValueKind::String:
        return QString(field.defaultValue.toString() + QStringLiteral("x"));
    case EasyZvtValueKind::Integer:
        return QVariant::fromValue(field.defaultValue.toLongLong() + 1);
    case EasyZvtValueKind::Boolean:
        return !field.defaultValue.toBool();
    case EasyZvtValueKind::IntegerCode:
    case EasyZvtValueKind::StringCode:
        for (const QVariant& code : field.enumeration->codes) {
            if (code != field.defaultValue)
                return code;
        }
    }
    // Reached when a coded field's table offers no code besides the default; the caller then gets
    // an invalid QVariant.
    return {};
}

// Each value takes part in equality and the hash: changing any one makes the record differ.
template <typename Record> void expectEveryValueCounts() {
    const Record defaults;
    for (const auto& field : Record::fields()) {
        SCOPED_TRACE(field.valueName.toStdString());
        // Each pass starts again from the defaults, so a difference found below comes from this
        // one field and not from an earlier pass.
        Record changed = defaults;
        field.set(changed, otherValue(field));
        EXPECT_NE(field.get(changed), field.get(defaults));
        EXPECT_FALSE(changed == defaults);
        // Unequal records may share a hash in general, so this asks for more than a hash has to
        // promise. It is what reveals a field that was added to the record but left out of qHash.
        EXPECT_NE(qHash(changed), qHash(defaults));
    }
}

QStringList valueNames(const auto& fields) {
    QStringList names;
    // The table order is kept, since the record tests look up positions in the result.
    for (const auto& field : fields)
        names.append(field.valueName);
    return names;
}

} // namespace

TEST(easyzvt_values, enumerationLookupsFallBackToTheFirstMember) {
    // The results for 12 and 14 show that the lookup goes by code and not by position: the type
    // table has 12 entries, so its positions end at 11, yet both codes find their member.
    EXPECT_EQ(EasyZvtTyp::fromValue(7), EasyZvtTyp::Allgemein);
    EXPECT_EQ(EasyZvtTyp::fromValue(8), EasyZvtTyp::Allgemein);
    EXPECT_EQ(EasyZvtTyp::fromValue(9), EasyZvtTyp::Allgemein);
    EXPECT_EQ(EasyZvtTyp::fromValue(14), EasyZvtTyp::Ecr17);
    EXPECT_EQ(EasyZvtTyp::fromValue(12), EasyZvtTyp::MyPos);

    EXPECT_EQ(EasyZvtFunktion::fromValue(51), EasyZvtFunktion::DruckwiederholungHaendlerbeleg);
    EXPECT_EQ(EasyZvtFunktion::fromValue(52), EasyZvtFunktion::DruckwiederholungKundenbeleg);
    EXPECT_EQ(EasyZvtFunktion::fromValue(53), EasyZvtFunktion::DruckwiederholungTagesabschluss);
    // No function has the code 99, so the lookup gives Zahlung, which is also the value a new
    // input record starts with.
    EXPECT_EQ(EasyZvtFunktion::fromValue(99), EasyZvtFunktion::Zahlung);

    // String codes are compared exactly.
    EXPECT_EQ(EasyZvtCom::fromValue(QStringLiteral("COM")), EasyZvtCom::COM);
    EXPECT_EQ(EasyZvtCom::fromValue(QStringLiteral("com")), EasyZvtCom::LAN);
    EXPECT_EQ(EasyZvtCom::fromValue(QStringLiteral("lan")), EasyZvtCom::LAN);
    EXPECT_EQ(EasyZvtCom::fromValue(QString()), EasyZvtCom::LAN);
    EXPECT_EQ(EasyZvtSprache::fromValue(QStringLiteral("XX")), EasyZvtSprache::DE);
    // "EN" is a listed code, but the lower-case form does not match it and ends at DE just as the
    // unknown "XX" does.
    EXPECT_EQ(EasyZvtSprache::fromValue(QStringLiteral("en")), EasyZvtSprache::DE);
    EXPECT_EQ(EasyZvtWaehrung::fromValue(QStringLiteral("GBP")), EasyZvtWaehrung::EUR);
    EXPECT_EQ(EasyZvtZahlart::fromValue(QStringLiteral("70")), EasyZvtZahlart::PinZahlung);
    // Codes are text, so a leading zero counts: "07" belongs to Offline07, while "7" matches
    // nothing and gives Keine, whose code is "00".
    EXPECT_EQ(EasyZvtAuthentifizierung::fromValue(QStringLiteral("7")), EasyZvtAuthentifizierung::Keine);

    const EasyZvtDiag diag = EasyZvtDiag::fromValue(2);
    EXPECT_EQ(diag, EasyZvtDiag::ErweiterteDiagnose);
    // Reading the code back shows that the lookup kept the requested member.
    EXPECT_EQ(diag.value(), 2);
    EXPECT_EQ(diag.name(), QString());
}

TEST(easyzvt_values, everyCodeLeadsBackToItsMember) {
    // An enumeration is checked only if it is named in this tuple, so a new one has to be added
    // here by hand.
    expectAllCodesRoundTrip(
        static_cast<
            std::tuple<EasyZvtCom, EasyZvtTyp, EasyZvtFunktion, EasyZvtPin, EasyZvtDialog, EasyZvtDiag,
                       EasyZvtSprache, EasyZvtWaehrung, EasyZvtZahlart, EasyZvtAuthentifizierung,
                       EasyZvtAltersverifikation, EasyZvtWarenautomat, EasyZvtVerfahren>*>(nullptr));
}

TEST(easyzvt_values, membersCarryCodesDescriptionsAndTextForms) {
    struct Case {
        QString text;
        QVariant code;
        QString description;
        QString expectedText;
        QVariant expectedCode;
        QString expectedDescription;
    };
    // Brings members of different enumeration classes into one row type. The initialisation of
    // Case goes by position: the first three entries are what the member reports, the last three
    // what the test expects. Note that the arguments come as code, text, description, while Case
    // holds text, code, description. The literals contain umlauts, hence fromUtf8.
    const auto row = [](auto member, QVariant code, const char* text, const char* description) {
        return Case{member.toString(),
                    QVariant::fromValue(member.value()),
                    member.name(),
                    QString::fromUtf8(text),
                    code,
                    QString::fromUtf8(description)};
    };
    // Each constant is wrapped in its class so that `row` receives an object with toString, value
    // and name. Integer codes are written as qint64 and string codes as QString, so that the
    // expected QVariant holds the matching type.
    const Case cases[] = {
        row(EasyZvtTyp(EasyZvtTyp::Allgemein), qint64(0), "EasyZvtTyp.Allgemein",
            "Allgemein / automatische Erkennung"),
        row(EasyZvtTyp(EasyZvtTyp::IngenitoIct220), qint64(2), "EasyZvtTyp.IngenitoIct220",
            "Ingenico iCT220 und iCT250 (Software älter als 2015)"),
        row(EasyZvtCom(EasyZvtCom::COM), QStringLiteral("COM"), "EasyZvtCom.COM",
            "COM-Port, automatische Suche"),
        row(EasyZvtFunktion(EasyZvtFunktion::DruckwiederholungHaendlerbeleg), qint64(51),
            "EasyZvtFunktion.DruckwiederholungHaendlerbeleg", "Druckwiederholung Händlerbeleg"),
        row(EasyZvtPin(EasyZvtPin::TerminalEinstellung), qint64(0), "EasyZvtPin.TerminalEinstellung",
            "gemäß Terminal-Einstellung"),
        row(EasyZvtWaehrung(EasyZvtWaehrung::CHF), QStringLiteral("CHF"), "EasyZvtWaehrung.CHF", "CHF"),
        row(EasyZvtZahlart(EasyZvtZahlart::KarteGeprueft), QStringLiteral("50"),
            "EasyZvtZahlart.KarteGeprueft", "Karte im Terminal geprüft"),
        row(EasyZvtAuthentifizierung(EasyZvtAuthentifizierung::Offline07), QStringLiteral("07"),
            "EasyZvtAuthentifizierung.Offline07", "Online 07"),
        row(EasyZvtAltersverifikation(EasyZvtAltersverifikation::MinAlterErreicht), qint64(0),
            "EasyZvtAltersverifikation.MinAlterErreicht", "Mindestalter nicht erreicht"),
        row(EasyZvtWarenautomat(EasyZvtWarenautomat::WarenausgabeTeilweise), qint64(4),
            "EasyZvtWarenautomat.WarenausgabeTeilweise", "Warenausgabe nur teilweise erfolgt"),
        row(EasyZvtVerfahren(EasyZvtVerfahren::AliPay), qint64(2), "EasyZvtVerfahren.AliPay",
            "AliPay Barcode anzeigen"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedText.toStdString());
        EXPECT_EQ(c.text, c.expectedText);
        EXPECT_EQ(c.code, c.expectedCode);
        EXPECT_EQ(c.description, c.expectedDescription);
    }
}

TEST(easyzvt_values, listsKeepTheTableOrder) {
    // The reprint variants 51 to 53 stand between 5 and 6.
    QVariantList funktionCodes;
    for (const auto member : EasyZvtFunktion::values())
        funktionCodes.append(QVariant::fromValue(member.value()));
    // The members and the plain code list in info() are two views of one table and have to agree
    // entry by entry, including the order.
    EXPECT_EQ(funktionCodes, EasyZvtFunktion::info().codes);
    // Six entries from index 4 on: codes 4 and 5 stand at indexes 4 and 5, the reprints at 6 to 8,
    // and code 6 only at index 9. A code must therefore not be used as an index into this list.
    EXPECT_EQ(EasyZvtFunktion::info().codes.mid(4, 6),
              (QVariantList{qint64(4), qint64(5), qint64(51), qint64(52), qint64(53), qint64(6)}));
    EXPECT_EQ(
        EasyZvtSprache::info().codes,
        (QVariantList{QStringLiteral("DE"), QStringLiteral("EN"), QStringLiteral("FR"), QStringLiteral("ES"),
                      QStringLiteral("NL"), QStringLiteral("IT"), QStringLiteral("PL")}));
    EXPECT_TRUE(EasyZvtSprache::info().stringCodes);
    EXPECT_FALSE(EasyZvtTyp::info().stringCodes);
    EXPECT_EQ(EasyZvtTyp::values().size(), 12u);
    EXPECT_EQ(EasyZvtAuthentifizierung::values().size(), 8u);
}

TEST(easyzvt_values, inputRecordDefaultsAndOrder) {
    const EasyZvtRegInput input;
    // The text form shows three of the 38 values, so it cannot serve to compare two records.
    EXPECT_EQ(input.toString(),
              QStringLiteral("EasyZvtRegInput{funktion: EasyZvtFunktion.Zahlung, betrag: 0, test: false}"));
    EXPECT_EQ(input.protokollpfad, QStringLiteral("Dokumente\\ZLT\\ZVTLOG"));
    EXPECT_EQ(input.protokollpfad.count(QLatin1Char('\\')), 2);
    EXPECT_EQ(input.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(input.comSpeed, 9600);
    EXPECT_EQ(input.port, 22000);
    EXPECT_EQ(input.portKasse, 4102);
    EXPECT_EQ(input.breite, 24);
    EXPECT_TRUE(input.abmelden);
    EXPECT_TRUE(input.original);
    EXPECT_EQ(input.com, EasyZvtCom::LAN);
    EXPECT_EQ(input.verfahren, EasyZvtVerfahren::StandardKartenzahlung);

    const QStringList names = valueNames(EasyZvtRegInput::fields());
    // ASSERT ends the test here if the count is off, before first() and last() are called on a
    // list that might be empty.
    ASSERT_EQ(names.size(), 38);
    EXPECT_EQ(names.first(), QStringLiteral("Ausgabepfad"));
    // Positions count from zero, so Funktion is the twelfth value. A missing name would give -1
    // and fail as well.
    EXPECT_EQ(names.indexOf(QStringLiteral("Funktion")), 11);
    EXPECT_EQ(names.indexOf(QStringLiteral("Betrag")), 12);
    EXPECT_EQ(names.last(), QStringLiteral("Verfahren"));
}

TEST(easyzvt_values, outputRecordDefaultsAndOrder) {
    const EasyZvtRegOutput output;
    EXPECT_EQ(output.toString(), QStringLiteral("EasyZvtRegOutput{ergebnis: 0, betrag: 0, belegNr: 0}"));
    EXPECT_EQ(output.zahlart, EasyZvtZahlart::Offline);
    EXPECT_EQ(output.zahlart.value(), QStringLiteral("40"));
    EXPECT_EQ(output.authentifizierung, EasyZvtAuthentifizierung::Keine);
    EXPECT_EQ(output.authentifizierung.value(), QStringLiteral("00"));
    EXPECT_EQ(output.altersverifikation, EasyZvtAltersverifikation::MinAlterNichtErreicht);
    EXPECT_EQ(output.altersverifikation.value(), 1);
    EXPECT_EQ(output.altersverifikation.name(), QStringLiteral("Mindestalter erreicht"));

    const QStringList names = valueNames(EasyZvtRegOutput::fields());
    // With exactly 48 names, mid(46) below yields the last two and so pins the end of the table.
    ASSERT_EQ(names.size(), 48);
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("START"), QStringLiteral("START_UPDATE"),
                                            QStringLiteral("Aktiv")}));
    EXPECT_EQ(names.indexOf(QStringLiteral("BelegNr")), 16);
    EXPECT_EQ(names.indexOf(QStringLiteral("bmp00")), 25);
    EXPECT_EQ(names.mid(46), (QStringList{QStringLiteral("bmp2A"), QStringLiteral("bmp3C")}));
}

TEST(easyzvt_values, everyValueTakesPartInEqualityAndHash) {
    expectEveryValueCounts<EasyZvtRegInput>();
    expectEveryValueCounts<EasyZvtRegOutput>();
}

TEST(easyzvt_values, copiesAreIndependent) {
    EasyZvtRegInput source;
    // The source is moved away from its defaults first; otherwise a copyWith that returned a fresh
    // record would pass unnoticed.
    source.betrag = 1250;
    EasyZvtRegInput copy = EasyZvtRegInput::copyWith(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(qHash(copy), qHash(source));
    copy.ip = QStringLiteral("10.0.0.7");
    EXPECT_EQ(source.ip, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(copy == source);

    // Plain copying has to behave like copyWith: changing the new record makes the two unequal.
    EasyZvtRegInput other = source;
    other.test = true;
    EXPECT_FALSE(other == source);
}

TEST(easyzvt_values, tableSettersTakeCodes) {
    // The configuration page edits values through the table, coded values by their codes.
    EasyZvtRegInput input;
    // Finds a field by its value name, with exact case, and returns a copy of the table entry. An
    // unknown name yields a default-constructed Field, so the names used below have to match the
    // table.
    const auto field = [](const QString& name) {
        for (const auto& f : EasyZvtRegInput::fields()) {
            if (f.valueName == name)
                return f;
        }
        return EasyZvtRegInput::Field{};
    };
    field(QStringLiteral("Typ")).set(input, QVariant::fromValue(qint64(12)));
    field(QStringLiteral("Sprache")).set(input, QStringLiteral("EN"));
    // "GBP" is not a listed currency, so the field ends at EUR, the same result fromValue gives
    // for that code.
    field(QStringLiteral("Waehrung")).set(input, QStringLiteral("GBP"));
    field(QStringLiteral("Kassedruck")).set(input, true);
    field(QStringLiteral("Betrag")).set(input, QVariant::fromValue(qint64(9)));
    EXPECT_EQ(input.typ, EasyZvtTyp::MyPos);
    EXPECT_EQ(input.sprache, EasyZvtSprache::EN);
    EXPECT_EQ(input.waehrung, EasyZvtWaehrung::EUR);
    EXPECT_TRUE(input.kassedruck);
    EXPECT_EQ(input.betrag, 9);
    EXPECT_EQ(field(QStringLiteral("Typ")).kind, EasyZvtValueKind::IntegerCode);
    // Compares addresses, not contents: info() has to return a reference to the same object on
    // each call, and the field table has to point to that object.
    EXPECT_EQ(field(QStringLiteral("Typ")).enumeration, &EasyZvtTyp::info());
    EXPECT_EQ(field(QStringLiteral("COM")).kind, EasyZvtValueKind::StringCode);
    EXPECT_EQ(field(QStringLiteral("Abmelden")).kind, EasyZvtValueKind::Boolean);
    EXPECT_EQ(field(QStringLiteral("IP")).kind, EasyZvtValueKind::String);
}
