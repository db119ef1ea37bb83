#include "vn_zvt/status_texts.h"

#include <algorithm>
#include <array>

namespace vn_zvt {

namespace {

constexpr std::array<ResultCodeText, 25> resultCodes = {{
    {0x00, "Erfolgreich", "Successful"},
    {0x64, "Karte nicht lesbar", "Card not readable"},
    {0x65, "Keine Kartendaten vorhanden", "No card data"},
    {0x66, "Verarbeitungsfehler", "Processing error"},
    {0x6A, "Umsatzspeicher voll", "Turnover file full"},
    {0x6B, "Funktion deaktiviert (Terminal nicht angemeldet)",
     "Function deactivated (terminal not registered)"},
    {0x6C, "Abbruch durch Zeitüberschreitung oder Abbruchtaste", "Aborted by time-out or the abort key"},
    {0x6F, "Falsche Währung", "Wrong currency"},
    {0x77, "Kassenschnitt nicht möglich", "End-of-day batch not possible"},
    {0x78, "Karte abgelaufen", "Card expired"},
    {0x79, "Karte noch nicht gültig", "Card not yet valid"},
    {0x7A, "Karte unbekannt", "Card unknown"},
    {0x7D, "Kommunikationsfehler", "Communication error"},
    {0x83, "Funktion nicht möglich", "Function not possible"},
    {0x9A, "ZVT-Protokollfehler", "ZVT protocol error"},
    {0x9C, "Bitte warten", "Please wait"},
    {0xA0, "Empfänger nicht bereit", "Receiver not ready"},
    {0xB4, "Bereits storniert", "Already reversed"},
    {0xB5, "Storno nicht möglich", "Reversal not possible"},
    {0xC3, "Höchstbetrag überschritten", "Maximum amount exceeded"},
    {0xC5, "Zahlungsart nicht unterstützt", "Payment method not supported"},
    {0xCC, "Drucker nicht bereit", "Printer not ready"},
    {0xDC, "Karte eingesteckt", "Card inserted"},
    {0xF0, "Kassenschnitt offen", "Open end-of-day batch"},
    {0xFF, "Systemfehler", "System error"},
}};

struct StatusText {
    quint8 status;
    const char* german;
    const char* english;
};

constexpr std::array<StatusText, 33> intermediateStatuses = {{
    {0x00, "Warte auf Betragsbestätigung", "Waiting for amount confirmation"},
    {0x01, "Bitte Anzeigen auf dem PIN-Pad beachten", "Please watch the PIN pad"},
    {0x02, "Bitte Anzeigen auf dem PIN-Pad beachten", "Please watch the PIN pad"},
    {0x03, "Vorgang nicht möglich", "Not accepted"},
    {0x04, "Warte auf Antwort vom Host", "Waiting for the host"},
    {0x05, "Sende Autostorno", "Sending auto-reversal"},
    {0x06, "Sende Nachbuchungen", "Sending post-bookings"},
    {0x07, "Karte nicht zugelassen", "Card not admitted"},
    {0x08, "Karte unbekannt", "Card unknown"},
    {0x09, "Karte abgelaufen", "Card expired"},
    {0x0A, "Karte einstecken", "Insert card"},
    {0x0B, "Bitte Karte entnehmen", "Please remove the card"},
    {0x0C, "Karte nicht lesbar", "Card not readable"},
    {0x0D, "Verarbeitungsfehler", "Processing error"},
    {0x0E, "Bitte warten", "Please wait"},
    {0x0F, "Automatischer Kassenschnitt", "Automatic end-of-day batch"},
    {0x10, "Karte ungültig", "Invalid card"},
    {0x11, "Guthabenanzeige", "Balance display"},
    {0x12, "Systemfehler", "System malfunction"},
    {0x13, "Zahlung nicht möglich", "Payment not possible"},
    {0x14, "Guthaben nicht ausreichend", "Credit not sufficient"},
    {0x15, "Geheimzahl falsch", "Incorrect PIN"},
    {0x16, "Limit nicht ausreichend", "Limit not sufficient"},
    {0x17, "Bitte warten", "Please wait"},
    {0x18, "Geheimzahl zu oft falsch", "PIN try limit exceeded"},
    {0x19, "Kartendaten falsch", "Card data incorrect"},
    {0x1A, "Servicemodus", "Service mode"},
    {0x1B, "Autorisiert, bitte tanken", "Approved, please fill up"},
    {0x1C, "Autorisiert, bitte Ware entnehmen", "Approved, please take the goods"},
    {0x1D, "Abgelehnt", "Declined"},
    {0xD2, "Verbindung wird aufgebaut", "Connecting"},
    {0xD3, "Verbindung aufgebaut", "Connected"},
    {0xE0, "Anwendungsauswahl", "Application selection"},
}};

QString pick(const char* german, const char* english, Language language) {
    return QString::fromUtf8(language == Language::German ? german : english);
}

QString hexCode(quint8 code) {
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Language languageForUiCode(QStringView code) {
    qsizetype end = 0;
    while (end < code.size() && code[end] != u'_' && code[end] != u'-')
        ++end;
    const QStringView language = code.left(end);
    if (language.compare(u"de", Qt::CaseInsensitive) == 0 ||
        language.compare(u"gsw", Qt::CaseInsensitive) == 0)
        return Language::German;
    return Language::English;
}

std::span<const ResultCodeText> resultCodeTable() {
    return resultCodes;
}

QString resultCodeText(quint8 code, Language language) {
    const auto found = std::find_if(resultCodes.begin(), resultCodes.end(),
                                    [code](const ResultCodeText& entry) { return entry.code == code; });
    if (found != resultCodes.end())
        return pick(found->german, found->english, language);
    if (code >= 0x01 && code <= 0x63) {
        const QString issuerCode = QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
        return language == Language::German
                   ? QStringLiteral("Abgelehnt vom Kartenherausgeber (Code %1)").arg(issuerCode)
                   : QStringLiteral("Declined by the card issuer (code %1)").arg(issuerCode);
    }
    return language == Language::German ? QStringLiteral("Unbekannter Fehler (Code %1)").arg(hexCode(code))
                                        : QStringLiteral("Unknown error (code %1)").arg(hexCode(code));
}

QString intermediateStatusText(quint8 status, Language language) {
    const bool removeCard = status >= 0x41 && status <= 0x5D;
    const quint8 base = removeCard ? quint8(status - 0x40) : status;
    const auto found = std::find_if(intermediateStatuses.begin(), intermediateStatuses.end(),
                                    [base](const StatusText& entry) { return entry.status == base; });
    if (found == intermediateStatuses.end())
        return {};
    QString text = pick(found->german, found->english, language);
    if (removeCard)
        text += language == Language::German ? QStringLiteral(", bitte Karte entnehmen")
                                             : QStringLiteral(", please remove the card");
    return text;
}

} // namespace vn_zvt
