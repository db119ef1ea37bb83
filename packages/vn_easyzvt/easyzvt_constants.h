/*
 * Turns compile-time tables into small value types that convert between a member, its code and its
 * display text. A traits struct in `detail` pairs an unscoped enum with a table of one row per
 * member; `EasyZvtEnumeration` inherits it and stores only the member, whose number is the row
 * index for code and texts. The way back, from a code to a member, is a scan of the table in
 * `fromValue`. `info()` copies a table into plain Qt lists for callers that don't know the type. A
 * new member needs its enum entry, its row and a larger array size together.
 */
#pragma once

// The enumerations of easyZVT's coded values: each member has the code easyZVT uses (`value`) and
// the description staff see (`name`). `fromValue` falls back to the first member for unknown codes.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vn_easyzvt {

// One row of an enumeration's table: the member, its name in text forms, its code and description.
// `Code` is `std::int64_t` for integer codes and `const char*` for string codes; texts are UTF-8.
template <typename Member, typename Code> struct EasyZvtEnumEntry {
    // Doubles as the row number, which `tableFollowsMembers` checks.
    Member member;
    const char* memberName;
    // Independent of the row number: in `EasyZvtTyp`, row 9 (`MyPos`) has code 12.
    Code code;
    // May be an empty text, as in the `EasyZvtDiag` table, so a page showing it needs another
    // label there, such as the member name.
    const char* description;
};

// An enumeration seen without its type, for pages that offer the members of any coded value.
struct EasyZvtEnumerationInfo {
    // The three lists below are parallel: position i in each of them belongs to the same member.
    QString enumName;
    // Tells which type the variants in `codes` hold: `QString` when true, `qint64` when false.
    bool stringCodes = false;
    QStringList memberNames;  // in list order
    QVariantList codes;       // `qint64` or `QString`, in list order
    QStringList descriptions; // in list order
};

// Whether row i of `table` holds the member with the number i.
template <typename Table> constexpr bool tableFollowsMembers(const Table& table) {
    // Walks the rows, not the enum. A row left out while the array size is raised is caught: the
    // missing last element is zero-initialized, so its member is 0 instead of i. The number of
    // enum members itself is not compared, so a member added at the end must get its row by hand.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].member) != i)
            return false;
    }
    // An empty table passes as well.
    return true;
}

// An enumeration over the table in `Traits`: `Traits` declares `Member` (an unscoped enum whose
// members follow the table order), `enumName` and `table`. The members are reachable through the
// enumeration itself, e.g. `EasyZvtTyp::MyPos`.
template <typename Traits> class EasyZvtEnumeration final : public Traits {
public:
    using Member = typename Traits::Member;
    using Entry = typename decltype(Traits::table)::value_type;
    using RawCode = decltype(Entry::code);
    // Decided by the type of the `code` column alone: `std::int64_t` gives false, `const char*`
    // gives true. It selects the `Code` type below and the branch in `codeOf`.
    static constexpr bool stringCodes = !std::is_integral_v<RawCode>;
    // The code type: `qint64` or `QString`.
    using Code = std::conditional_t<stringCodes, QString, qint64>;
    // Number of rows; it also fixes the size of the array that `values()` returns.
    static constexpr std::size_t count = Traits::table.size();

    // Deliberately usable without `explicit`: a bare enumerator such as `EasyZvtTyp::MyPos`
    // converts implicitly where the enumeration is expected. Without an argument the first row's
    // member is taken, the same one `fromValue` falls back to, so moving another member to the top
    // of a table changes both defaults.
    constexpr EasyZvtEnumeration(Member member = Traits::table[0].member)
        : _member(member) {}

    // All members in list order.
    [[nodiscard]] static const std::array<EasyZvtEnumeration, count>& values() {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid. The language guarantees that concurrent first calls initialize it once.
        static const std::array<EasyZvtEnumeration, count> all = [] {
            // The braces first fill the array with default members, which needs the argumentless
            // form of the constructor; the loop then overwrites them.
            std::array<EasyZvtEnumeration, count> list{};
            for (std::size_t i = 0; i < count; ++i)
                list[i] = EasyZvtEnumeration(Traits::table[i].member);
            return list;
        }();
        return all;
    }

    // The member with exactly this code (string codes are case-sensitive), else the first member.
    [[nodiscard]] static EasyZvtEnumeration fromValue(const Code& code) {
        // Compares codes, not row numbers, since the two can differ. For `EasyZvtTyp`, code 10
        // matches in row 7 and gives `SixTermTimApi`, while code 7 matches no row and ends in the
        // fallback `Allgemein`. Should two rows share a code, the upper one wins.
        for (const Entry& entry : Traits::table) {
            if (codeOf(entry) == code)
                return EasyZvtEnumeration(entry.member);
        }
        // The caller can't tell this fallback from a real match: for `EasyZvtZahlart`, both "40"
        // and an unlisted "99" give `Offline`. Whoever must detect unknown codes has to compare
        // `value()` of the result with the code passed in.
        return EasyZvtEnumeration(Traits::table[0].member);
    }

    // The plain enum value, which is what a `switch` over the members needs.
    [[nodiscard]] constexpr Member member() const { return _member; }
    // Position in the list, not the code: `EasyZvtTyp::MyPos` has index 9 and value 12. Store or
    // send `value()`, and use the index only for positions in `values()` or the lists of `info()`.
    [[nodiscard]] constexpr int index() const { return static_cast<int>(_member); }
    // The inverse of `fromValue` as long as the codes in the table are distinct.
    [[nodiscard]] Code value() const { return codeOf(entry()); }
    // Decoded as UTF-8 because descriptions contain umlauts, as in "gemäß Terminal-Einstellung".
    [[nodiscard]] QString name() const { return QString::fromUtf8(entry().description); }
    [[nodiscard]] QString memberName() const { return QString::fromUtf8(entry().memberName); }
    // "EnumName.Member", e.g. "EasyZvtTyp.Allgemein".
    [[nodiscard]] QString toString() const {
        return QString::fromUtf8(Traits::enumName) + QLatin1Char('.') + memberName();
    }

    // Gives the same object on later calls, so callers may keep the reference or a pointer to it.
    [[nodiscard]] static const EasyZvtEnumerationInfo& info() {
        static const EasyZvtEnumerationInfo described = [] {
            EasyZvtEnumerationInfo result;
            result.enumName = QString::fromUtf8(Traits::enumName);
            result.stringCodes = stringCodes;
            // Filling the lists from one pass over `values()` is what keeps them parallel and in
            // row order.
            for (const EasyZvtEnumeration& member : values()) {
                result.memberNames.append(member.memberName());
                // The variant holds exactly `qint64` or `QString`, as `Code` says, so a reader can
                // pass it back to `fromValue` after unpacking that type.
                result.codes.append(QVariant::fromValue(member.value()));
                result.descriptions.append(member.name());
            }
            return result;
        }();
        return described;
    }

    // Takes both sides by value so that an enumerator on either side converts: `typ ==
    // EasyZvtTyp::MyPos` compiles without a cast.
    friend constexpr bool operator==(EasyZvtEnumeration a, EasyZvtEnumeration b) {
        return a._member == b._member;
    }
    // Hashes the member number, the same thing equality compares, so equal values get equal hashes
    // for the same seed, as `QHash` requires.
    friend std::size_t qHash(EasyZvtEnumeration e, std::size_t seed = 0) {
        return ::qHash(static_cast<int>(e._member), seed);
    }

private:
    // Guards the indexing in `entry()`: if two rows were swapped, a member would silently get the
    // other one's code and texts. With this check the build stops as soon as the enumeration is
    // instantiated.
    static_assert(tableFollowsMembers(Traits::table), "the table must list the members in declaration order");

    // `if constexpr` drops the branch that doesn't fit the code type; with a plain `if` both would
    // have to compile, and `fromUtf8` doesn't take an integer. String codes become a new `QString`
    // on each call.
    static Code codeOf(const Entry& entry) {
        if constexpr (stringCodes)
            return QString::fromUtf8(entry.code);
        else
            return static_cast<qint64>(entry.code);
    }
    // Looks up the row directly by the member number and without a range check. The member must
    // therefore be a declared one; an integer cast to `Member` from outside would read beyond the
    // table.
    [[nodiscard]] const Entry& entry() const { return Traits::table[static_cast<std::size_t>(_member)]; }

    // The only state of an object; code and texts are fetched from the table when asked for.
    // Copies are as cheap as copying the enum.
    Member _member;
};

namespace detail {

// String codes, so `value()` gives "LAN" or "COM" as a `QString`.
struct EasyZvtComTraits {
    // The enums are unscoped but nested in their struct, so equal names in two enumerations, such
    // as `Online` or `PinZahlung`, don't clash.
    enum Member { LAN, COM };
    static constexpr const char* enumName = "EasyZvtCom";
    // The outer braces belong to `std::array`, the inner ones to the built-in array inside it.
    static constexpr std::array<EasyZvtEnumEntry<Member, const char*>, 2> table{{
        {LAN, "LAN", "LAN", "Netzwerk"},
        {COM, "COM", "COM", "COM-Port, automatische Suche"},
    }};
};

// The codes 7, 8 and 9 are not used.
struct EasyZvtTypTraits {
    // Number and code agree up to `PaxSlowReconnect` (6); from `SixTermTimApi` on the code is the
    // number plus 3.
    enum Member {
        Allgemein,
        IcbBia,
        IngenitoIct220,
        IcpZelos,
        Clover,
        CcvBaseS800,
        PaxSlowReconnect,
        SixTermTimApi,
        CcvSchweizOpiEp2,
        MyPos,
        TimServer,
        Ecr17,
    };
    static constexpr const char* enumName = "EasyZvtTyp";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 12> table{{
        {Allgemein, "Allgemein", 0, "Allgemein / automatische Erkennung"},
        {IcbBia, "IcbBia", 1, "ICPBIA mit Shutter"},
        {IngenitoIct220, "IngenitoIct220", 2, "Ingenico iCT220 und iCT250 (Software älter als 2015)"},
        {IcpZelos, "IcpZelos", 3, "ICP Zelos"},
        {Clover, "Clover", 4, "Clover"},
        {CcvBaseS800, "CcvBaseS800", 5, "CCV Base S800 seriell (über COM-Port) angeschlossen"},
        {PaxSlowReconnect, "PaxSlowReconnect", 6, "PAX Terminal mit langsamen Reconnect"},
        {SixTermTimApi, "SixTermTimApi", 10,
         "SIX-Terminal mit TIM-API-Protokoll (nur in EasyZVT-Version 1.x)"},
        {CcvSchweizOpiEp2, "CcvSchweizOpiEp2", 11,
         "CCV (Schweiz)-Terminal mit OPI/EP2-Protokoll(nur in EasyZVT-Version 1.x)"},
        {MyPos, "MyPos", 12, "myPOS (nur in EasyZVT-Version 2.x)"},
        {TimServer, "TimServer", 13, "SIX-Terminal mit TIM Server"},
        {Ecr17, "Ecr17", 14, "ECR17-Protokoll (nur Italien)"},
    }};
};

// The three reprint variants (51, 52, 53) stand between 5 and 6.
struct EasyZvtFunktionTraits {
    // The reprint members take the numbers 6 to 8, which shifts the later ones: `TaxFree` has
    // number 9 but code 6, and `ReadCard` number 16 but code 13. Casting a code to the enum would
    // thus pick another function; go through `fromValue`.
    enum Member {
        Zahlung,
        Diagnose,
        Kassenschnitt,
        StornoEC,
        GutschriftCC,
        Druckwiederholung,
        DruckwiederholungHaendlerbeleg,
        DruckwiederholungKundenbeleg,
        DruckwiederholungTagesabschluss,
        TaxFree,
        KontostandsabfrageAVS,
        Reservierung,
        ReservierungBuchen,
        ReservierungStorno,
        Trinkgeld,
        Sprachauswahl,
        ReadCard,
    };
    static constexpr const char* enumName = "EasyZvtFunktion";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 17> table{{
        {Zahlung, "Zahlung", 0, "Zahlung / Autorisierung"},
        {Diagnose, "Diagnose", 1, "Diagnose"},
        {Kassenschnitt, "Kassenschnitt", 2, "Kassenschnitt"},
        {StornoEC, "StornoEC", 3, "Storno der letzten EC-Kartenzahlung"},
        {GutschriftCC, "GutschriftCC", 4, "Gutschrift auf Kreditkarte"},
        {Druckwiederholung, "Druckwiederholung", 5, "Druckwiederholung letzter Beleg"},
        {DruckwiederholungHaendlerbeleg, "DruckwiederholungHaendlerbeleg", 51,
         "Druckwiederholung Händlerbeleg"},
        {DruckwiederholungKundenbeleg, "DruckwiederholungKundenbeleg", 52, "Druckwiederholung Kundenbeleg"},
        {DruckwiederholungTagesabschluss, "DruckwiederholungTagesabschluss", 53,
         "Druckwiederholung Tagesabschluss"},
        {TaxFree, "TaxFree", 6, "TaxFree"},
        {KontostandsabfrageAVS, "KontostandsabfrageAVS", 7, "Kontostandsabfrage AVS Gutscheinkarte"},
        {Reservierung, "Reservierung", 8, "Reservierung"},
        {ReservierungBuchen, "ReservierungBuchen", 9, "Reservierung buchen"},
        {ReservierungStorno, "ReservierungStorno", 10, "Reservierung stornieren"},
        {Trinkgeld, "Trinkgeld", 11, "Trinkgeld"},
        {Sprachauswahl, "Sprachauswahl", 12, "Sprachauswahl"},
        {ReadCard, "ReadCard", 13, "ReadCard (Magnetstreifen von Kundenkarten auslesen)"},
    }};
};

// An unknown code leaves the choice to the terminal, because `TerminalEinstellung` stands first.
struct EasyZvtPinTraits {
    enum Member {
        TerminalEinstellung,
        Geldkartenzahlung,
        UnterschriftszahlungOnline,
        PinZahlung,
        OfflineLastschriftELV
    };
    static constexpr const char* enumName = "EasyZvtPin";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 5> table{{
        {TerminalEinstellung, "TerminalEinstellung", 0, "gemäß Terminal-Einstellung"},
        {Geldkartenzahlung, "Geldkartenzahlung", 1, "Geldkartenzahlung"},
        {UnterschriftszahlungOnline, "UnterschriftszahlungOnline", 2, "Unterschriftszahlung Online"},
        {PinZahlung, "PinZahlung", 3, "PIN-Zahlung"},
        {OfflineLastschriftELV, "OfflineLastschriftELV", 4, "offline Lastschrift ELV"},
    }};
};

// Codes equal the member numbers here, yet conversions still go through the table.
struct EasyZvtDialogTraits {
    enum Member { StandardDialog, NurStatusanzeige, OhneLogo, OhneDialog };
    static constexpr const char* enumName = "EasyZvtDialog";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 4> table{{
        {StandardDialog, "StandardDialog", 0, "Standard-Dialog"},
        {NurStatusanzeige, "NurStatusanzeige", 1, "Nur Statusanzeige"},
        {OhneLogo, "OhneLogo", 2, "Ohne Logo"},
        {OhneDialog, "OhneDialog", 3, "Ohne Dialog"},
    }};
};

// easyZVT documents no descriptions for these members.
struct EasyZvtDiagTraits {
    enum Member { KeineDiagnose, NetzwerkDiagnose, ErweiterteDiagnose };
    static constexpr const char* enumName = "EasyZvtDiag";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 3> table{{
        {KeineDiagnose, "KeineDiagnose", 0, ""},
        {NetzwerkDiagnose, "NetzwerkDiagnose", 1, ""},
        {ErweiterteDiagnose, "ErweiterteDiagnose", 2, ""},
    }};
};

struct EasyZvtSpracheTraits {
    // `DE` stands first and so is the fallback. As the comparison is case-sensitive, "en" doesn't
    // match "EN" and yields `DE`.
    enum Member { DE, EN, FR, ES, NL, IT, PL };
    static constexpr const char* enumName = "EasyZvtSprache";
    static constexpr std::array<EasyZvtEnumEntry<Member, const char*>, 7> table{{
        {DE, "DE", "DE", "DE"},
        {EN, "EN", "EN", "EN"},
        {FR, "FR", "FR", "FR"},
        {ES, "ES", "ES", "ES"},
        {NL, "NL", "NL", "NL"},
        {IT, "IT", "IT", "IT"},
        {PL, "PL", "PL", "PL"},
    }};
};

struct EasyZvtWaehrungTraits {
    // An unlisted currency code such as "USD" comes back as `EUR`, so check the code beforehand
    // where the currency matters.
    enum Member { EUR, CHF, PLN };
    static constexpr const char* enumName = "EasyZvtWaehrung";
    static constexpr std::array<EasyZvtEnumEntry<Member, const char*>, 3> table{{
        {EUR, "EUR", "EUR", "EUR"},
        {CHF, "CHF", "CHF", "CHF"},
        {PLN, "PLN", "PLN", "PLN"},
    }};
};

struct EasyZvtZahlartTraits {
    // `PinZahlung` here has the text code "70" and is unrelated in type to
    // `EasyZvtPin::PinZahlung` with the integer code 3.
    enum Member { Offline, KarteGeprueft, Online, PinZahlung };
    static constexpr const char* enumName = "EasyZvtZahlart";
    static constexpr std::array<EasyZvtEnumEntry<Member, const char*>, 4> table{{
        {Offline, "Offline", "40", "Offline"},
        {KarteGeprueft, "KarteGeprueft", "50", "Karte im Terminal geprüft"},
        {Online, "Online", "60", "Online"},
        {PinZahlung, "PinZahlung", "70", "PIN-Zahlung"},
    }};
};

// Code "07" is described as "Online 07", unlike "Offline 03" to "Offline 06".
struct EasyZvtAuthentifizierungTraits {
    // The codes are texts with a leading zero: "03" gives `Offline03`, whereas "3" matches no row
    // and gives `Keine`. Don't pass them through a number on the way.
    enum Member { Keine, Unterschrift, Online, Offline03, Offline04, Offline05, Offline06, Offline07 };
    static constexpr const char* enumName = "EasyZvtAuthentifizierung";
    static constexpr std::array<EasyZvtEnumEntry<Member, const char*>, 8> table{{
        {Keine, "Keine", "00", "keine"},
        {Unterschrift, "Unterschrift", "01", "Unterschrift"},
        {Online, "Online", "02", "Online"},
        {Offline03, "Offline03", "03", "Offline 03"},
        {Offline04, "Offline04", "04", "Offline 04"},
        {Offline05, "Offline05", "05", "Offline 05"},
        {Offline06, "Offline06", "06", "Offline 06"},
        {Offline07, "Offline07", "07", "Online 07"},
    }};
};

// easyZVT describes codes 0 and 1 crosswise to the member names; the pages show the descriptions.
struct EasyZvtAltersverifikationTraits {
    // An unknown code falls back to code 0, whose description is "Mindestalter nicht erreicht".
    enum Member { MinAlterErreicht, MinAlterNichtErreicht, KarteUngeeignet, TerminalUngeeignet };
    static constexpr const char* enumName = "EasyZvtAltersverifikation";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 4> table{{
        {MinAlterErreicht, "MinAlterErreicht", 0, "Mindestalter nicht erreicht"},
        {MinAlterNichtErreicht, "MinAlterNichtErreicht", 1, "Mindestalter erreicht"},
        {KarteUngeeignet, "KarteUngeeignet", 2, "Karte ist nicht für Altersverifikation geeignet"},
        {TerminalUngeeignet, "TerminalUngeeignet", 3, "Terminal ist nicht für Altersverifikation geeignet"},
    }};
};

struct EasyZvtWarenautomatTraits {
    // Mixes two kinds of state in one value: 0 and 1 say whether a machine is connected, 2 to 4
    // how the dispensing went.
    enum Member {
        KeinWarenautomat,
        Warenautomat,
        WarenausgabeErfolgreich,
        WarenausgabeFehlgeschlagen,
        WarenausgabeTeilweise,
    };
    static constexpr const char* enumName = "EasyZvtWarenautomat";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 5> table{{
        {KeinWarenautomat, "KeinWarenautomat", 0, "Kein Warenautomat angeschlossen"},
        {Warenautomat, "Warenautomat", 1, "Warenautomat angeschlossen"},
        {WarenausgabeErfolgreich, "WarenausgabeErfolgreich", 2, "Warenausgabe war erfolgreich"},
        {WarenausgabeFehlgeschlagen, "WarenausgabeFehlgeschlagen", 3, "Warenausgabe ist fehlgeschlagen"},
        {WarenausgabeTeilweise, "WarenausgabeTeilweise", 4, "Warenausgabe nur teilweise erfolgt"},
    }};
};

struct EasyZvtVerfahrenTraits {
    // `StandardKartenzahlung` stands first, so a default-constructed value and an unknown code
    // both mean an ordinary card payment.
    enum Member { StandardKartenzahlung, Barzahlung, AliPay };
    static constexpr const char* enumName = "EasyZvtVerfahren";
    static constexpr std::array<EasyZvtEnumEntry<Member, std::int64_t>, 3> table{{
        {StandardKartenzahlung, "StandardKartenzahlung", 0, "Standard-Kartenzahlung"},
        {Barzahlung, "Barzahlung", 1, "Erfassung der Zahlung als Barzahlung"},
        {AliPay, "AliPay", 2, "AliPay Barcode anzeigen"},
    }};
};

} // namespace detail

using EasyZvtCom = EasyZvtEnumeration<detail::EasyZvtComTraits>;
using EasyZvtTyp = EasyZvtEnumeration<detail::EasyZvtTypTraits>;
using EasyZvtFunktion = EasyZvtEnumeration<detail::EasyZvtFunktionTraits>;
using EasyZvtPin = EasyZvtEnumeration<detail::EasyZvtPinTraits>;
using EasyZvtDialog = EasyZvtEnumeration<detail::EasyZvtDialogTraits>;
using EasyZvtDiag = EasyZvtEnumeration<detail::EasyZvtDiagTraits>;
using EasyZvtSprache = EasyZvtEnumeration<detail::EasyZvtSpracheTraits>;
using EasyZvtWaehrung = EasyZvtEnumeration<detail::EasyZvtWaehrungTraits>;
using EasyZvtZahlart = EasyZvtEnumeration<detail::EasyZvtZahlartTraits>;
using EasyZvtAuthentifizierung = EasyZvtEnumeration<detail::EasyZvtAuthentifizierungTraits>;
using EasyZvtAltersverifikation = EasyZvtEnumeration<detail::EasyZvtAltersverifikationTraits>;
using EasyZvtWarenautomat = EasyZvtEnumeration<detail::EasyZvtWarenautomatTraits>;
using EasyZvtVerfahren = EasyZvtEnumeration<detail::EasyZvtVerfahrenTraits>;

} // namespace vn_easyzvt
