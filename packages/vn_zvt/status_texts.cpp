/*
 * Translates the terminal's one-byte codes into short messages in seven languages. Result codes
 * and intermediate statuses have separate tables, because the same byte means different things in
 * each: 0A is "Insert card" as a status but an issuer's refusal as a result. A lookup finds the
 * entry by its code, pick() selects the language, and the Phrases supply the wording around codes
 * that have no entry. resultCodeText() gives a text for every byte, while intermediateStatusText()
 * leaves unlisted ones empty. All data is constant, so no call depends on an earlier one.
 */
#include "vn_zvt/status_texts.h"

#include <algorithm>
#include <array>

namespace vn_zvt {

namespace {

// Each row holds the code and then German, English, French, Italian, Spanish, Dutch and Czech. The
// texts are matched by position alone, so two swapped ones would compile and show the wrong
// language. The array size has to grow with the rows: too small does not compile, too large leaves
// zeroed entries with null texts. Codes 01 to 63 are absent on purpose of the lookup, which words
// them through issuerDeclined.
constexpr std::array<ResultCodeText, 25> resultCodes = {{
    {0x00, "Erfolgreich", "Successful", "Réussi", "Riuscito", "Correcto", "Geslaagd", "Úspěšné"},
    {0x64, "Karte nicht lesbar", "Card not readable", "Carte illisible", "Carta non leggibile",
     "Tarjeta ilegible", "Kaart niet leesbaar", "Kartu nelze přečíst"},
    {0x65, "Keine Kartendaten vorhanden", "No card data", "Aucune donnée de carte", "Nessun dato della carta",
     "Sin datos de tarjeta", "Geen kaartgegevens", "Žádná data karty"},
    {0x66, "Verarbeitungsfehler", "Processing error", "Erreur de traitement", "Errore di elaborazione",
     "Error de procesamiento", "Verwerkingsfout", "Chyba zpracování"},
    {0x6A, "Umsatzspeicher voll", "Turnover file full", "Mémoire des transactions pleine",
     "Memoria transazioni piena", "Memoria de transacciones llena", "Transactiegeheugen vol",
     "Paměť transakcí je plná"},
    {0x6B, "Funktion deaktiviert (Terminal nicht angemeldet)",
     "Function deactivated (terminal not registered)", "Fonction désactivée (terminal non enregistré)",
     "Funzione disattivata (terminale non registrato)", "Función desactivada (terminal no registrado)",
     "Functie uitgeschakeld (terminal niet aangemeld)", "Funkce vypnuta (terminál není přihlášen)"},
    {0x6C, "Abbruch durch Zeitüberschreitung oder Abbruchtaste", "Aborted by time-out or the abort key",
     "Interrompu par dépassement de délai ou touche d’annulation",
     "Interrotto per timeout o con il tasto di annullamento",
     "Cancelado por tiempo agotado o con la tecla de cancelación", "Afgebroken door time-out of de stoptoets",
     "Přerušeno vypršením času nebo tlačítkem storno"},
    {0x6F, "Falsche Währung", "Wrong currency", "Devise incorrecte", "Valuta errata", "Moneda incorrecta",
     "Verkeerde valuta", "Nesprávná měna"},
    {0x77, "Kassenschnitt nicht möglich", "End-of-day batch not possible", "Clôture journalière impossible",
     "Chiusura giornaliera non possibile", "Cierre del día no posible", "Dagafsluiting niet mogelijk",
     "Denní uzávěrka není možná"},
    {0x78, "Karte abgelaufen", "Card expired", "Carte expirée", "Carta scaduta", "Tarjeta caducada",
     "Kaart verlopen", "Platnost karty vypršela"},
    {0x79, "Karte noch nicht gültig", "Card not yet valid", "Carte pas encore valide",
     "Carta non ancora valida", "Tarjeta aún no válida", "Kaart nog niet geldig", "Karta ještě není platná"},
    {0x7A, "Karte unbekannt", "Card unknown", "Carte inconnue", "Carta sconosciuta", "Tarjeta desconocida",
     "Kaart onbekend", "Neznámá karta"},
    {0x7D, "Kommunikationsfehler", "Communication error", "Erreur de communication",
     "Errore di comunicazione", "Error de comunicación", "Communicatiefout", "Chyba komunikace"},
    {0x83, "Funktion nicht möglich", "Function not possible", "Fonction impossible", "Funzione non possibile",
     "Función no posible", "Functie niet mogelijk", "Funkce není možná"},
    {0x9A, "ZVT-Protokollfehler", "ZVT protocol error", "Erreur du protocole ZVT",
     "Errore del protocollo ZVT", "Error del protocolo ZVT", "ZVT-protocolfout", "Chyba protokolu ZVT"},
    {0x9C, "Bitte warten", "Please wait", "Veuillez patienter", "Attendere prego", "Espere, por favor",
     "Even geduld", "Čekejte prosím"},
    {0xA0, "Empfänger nicht bereit", "Receiver not ready", "Destinataire pas prêt", "Destinatario non pronto",
     "Receptor no preparado", "Ontvanger niet gereed", "Příjemce není připraven"},
    {0xB4, "Bereits storniert", "Already reversed", "Déjà annulé", "Già stornato", "Ya anulado",
     "Al geannuleerd", "Již stornováno"},
    {0xB5, "Storno nicht möglich", "Reversal not possible", "Annulation impossible", "Storno non possibile",
     "Anulación no posible", "Annulering niet mogelijk", "Storno není možné"},
    {0xC3, "Höchstbetrag überschritten", "Maximum amount exceeded", "Montant maximal dépassé",
     "Importo massimo superato", "Importe máximo superado", "Maximumbedrag overschreden",
     "Překročena maximální částka"},
    {0xC5, "Zahlungsart nicht unterstützt", "Payment method not supported",
     "Moyen de paiement non pris en charge", "Metodo di pagamento non supportato",
     "Método de pago no admitido", "Betaalmethode niet ondersteund", "Způsob platby není podporován"},
    {0xCC, "Drucker nicht bereit", "Printer not ready", "Imprimante pas prête", "Stampante non pronta",
     "Impresora no preparada", "Printer niet gereed", "Tiskárna není připravena"},
    {0xDC, "Karte eingesteckt", "Card inserted", "Carte insérée", "Carta inserita", "Tarjeta insertada",
     "Kaart ingestoken", "Karta vložena"},
    {0xF0, "Kassenschnitt offen", "Open end-of-day batch", "Clôture journalière en attente",
     "Chiusura giornaliera in sospeso", "Cierre del día pendiente", "Dagafsluiting openstaand",
     "Otevřená denní uzávěrka"},
    {0xFF, "Systemfehler", "System error", "Erreur système", "Errore di sistema", "Error del sistema",
     "Systeemfout", "Systémová chyba"},
}};

// Has the same language members as ResultCodeText and Phrases, under the same names, which is what
// lets pick() work on all three.
struct StatusText {
    quint8 status;
    const char* german;
    const char* english;
    const char* french;
    const char* italian;
    const char* spanish;
    const char* dutch;
    const char* czech;
};

// Holds the base statuses only. The variants 41 to 5D, which also ask for the card to be removed,
// are derived from rows 01 to 1D by intermediateStatusText(), so a new text in one of those rows
// changes its variant too. Some statuses share a wording, such as 01 and 02 or 0E and 17; each
// still needs its own row because the search is for an exact match.
constexpr std::array<StatusText, 33> intermediateStatuses = {{
    {0x00, "Warte auf Betragsbestätigung", "Waiting for amount confirmation",
     "Attente de confirmation du montant", "In attesa di conferma dell’importo",
     "Esperando la confirmación del importe", "Wachten op bevestiging van het bedrag",
     "Čeká se na potvrzení částky"},
    {0x01, "Bitte Anzeigen auf dem PIN-Pad beachten", "Please watch the PIN pad",
     "Veuillez suivre les indications du clavier PIN", "Seguire le indicazioni sul PIN pad",
     "Siga las indicaciones del teclado PIN", "Let op de aanwijzingen op de PIN-pad",
     "Sledujte pokyny na PIN klávesnici"},
    {0x02, "Bitte Anzeigen auf dem PIN-Pad beachten", "Please watch the PIN pad",
     "Veuillez suivre les indications du clavier PIN", "Seguire le indicazioni sul PIN pad",
     "Siga las indicaciones del teclado PIN", "Let op de aanwijzingen op de PIN-pad",
     "Sledujte pokyny na PIN klávesnici"},
    {0x03, "Vorgang nicht möglich", "Not accepted", "Opération impossible", "Operazione non possibile",
     "Operación no posible", "Handeling niet mogelijk", "Operace není možná"},
    {0x04, "Warte auf Antwort vom Host", "Waiting for the host", "Attente de la réponse du serveur",
     "In attesa della risposta dell’host", "Esperando la respuesta del host",
     "Wachten op antwoord van de host", "Čeká se na odpověď hostitele"},
    {0x05, "Sende Autostorno", "Sending auto-reversal", "Envoi de l’annulation automatique",
     "Invio storno automatico", "Enviando anulación automática", "Automatische annulering wordt verzonden",
     "Odesílá se automatické storno"},
    {0x06, "Sende Nachbuchungen", "Sending post-bookings", "Envoi des transactions différées",
     "Invio delle registrazioni posticipate", "Enviando transacciones pendientes",
     "Nagekomen boekingen worden verzonden", "Odesílají se dodatečné transakce"},
    {0x07, "Karte nicht zugelassen", "Card not admitted", "Carte non acceptée", "Carta non ammessa",
     "Tarjeta no admitida", "Kaart niet toegelaten", "Karta není přijímána"},
    {0x08, "Karte unbekannt", "Card unknown", "Carte inconnue", "Carta sconosciuta", "Tarjeta desconocida",
     "Kaart onbekend", "Neznámá karta"},
    {0x09, "Karte abgelaufen", "Card expired", "Carte expirée", "Carta scaduta", "Tarjeta caducada",
     "Kaart verlopen", "Platnost karty vypršela"},
    {0x0A, "Karte einstecken", "Insert card", "Insérez la carte", "Inserire la carta",
     "Introduzca la tarjeta", "Kaart invoeren", "Vložte kartu"},
    {0x0B, "Bitte Karte entnehmen", "Please remove the card", "Veuillez retirer la carte",
     "Rimuovere la carta", "Retire la tarjeta", "Verwijder de kaart", "Vyjměte kartu"},
    {0x0C, "Karte nicht lesbar", "Card not readable", "Carte illisible", "Carta non leggibile",
     "Tarjeta ilegible", "Kaart niet leesbaar", "Kartu nelze přečíst"},
    {0x0D, "Verarbeitungsfehler", "Processing error", "Erreur de traitement", "Errore di elaborazione",
     "Error de procesamiento", "Verwerkingsfout", "Chyba zpracování"},
    {0x0E, "Bitte warten", "Please wait", "Veuillez patienter", "Attendere prego", "Espere, por favor",
     "Even geduld", "Čekejte prosím"},
    {0x0F, "Automatischer Kassenschnitt", "Automatic end-of-day batch", "Clôture journalière automatique",
     "Chiusura giornaliera automatica", "Cierre del día automático", "Automatische dagafsluiting",
     "Automatická denní uzávěrka"},
    {0x10, "Karte ungültig", "Invalid card", "Carte non valide", "Carta non valida", "Tarjeta no válida",
     "Ongeldige kaart", "Neplatná karta"},
    {0x11, "Guthabenanzeige", "Balance display", "Affichage du solde", "Visualizzazione del saldo",
     "Consulta de saldo", "Saldoweergave", "Zobrazení zůstatku"},
    {0x12, "Systemfehler", "System malfunction", "Dysfonctionnement du système",
     "Malfunzionamento del sistema", "Fallo del sistema", "Systeemstoring", "Porucha systému"},
    {0x13, "Zahlung nicht möglich", "Payment not possible", "Paiement impossible", "Pagamento non possibile",
     "Pago no posible", "Betaling niet mogelijk", "Platba není možná"},
    {0x14, "Guthaben nicht ausreichend", "Credit not sufficient", "Solde insuffisant",
     "Credito insufficiente", "Saldo insuficiente", "Onvoldoende saldo", "Nedostatečný zůstatek"},
    {0x15, "Geheimzahl falsch", "Incorrect PIN", "Code PIN incorrect", "PIN errato", "PIN incorrecto",
     "Onjuiste pincode", "Nesprávný PIN"},
    {0x16, "Limit nicht ausreichend", "Limit not sufficient", "Plafond insuffisant", "Limite insufficiente",
     "Límite insuficiente", "Limiet niet toereikend", "Nedostatečný limit"},
    {0x17, "Bitte warten", "Please wait", "Veuillez patienter", "Attendere prego", "Espere, por favor",
     "Even geduld", "Čekejte prosím"},
    {0x18, "Geheimzahl zu oft falsch", "PIN try limit exceeded", "Nombre d’essais du code PIN dépassé",
     "Numero di tentativi PIN superato", "Superado el número de intentos de PIN",
     "Te vaak een onjuiste pincode", "Překročen počet pokusů o PIN"},
    {0x19, "Kartendaten falsch", "Card data incorrect", "Données de carte incorrectes",
     "Dati della carta errati", "Datos de tarjeta incorrectos", "Kaartgegevens onjuist",
     "Nesprávná data karty"},
    {0x1A, "Servicemodus", "Service mode", "Mode service", "Modalità di servizio", "Modo de servicio",
     "Servicemodus", "Servisní režim"},
    {0x1B, "Autorisiert, bitte tanken", "Approved, please fill up", "Autorisé, veuillez faire le plein",
     "Autorizzato, fare rifornimento", "Autorizado, puede repostar", "Goedgekeurd, u kunt tanken",
     "Autorizováno, můžete tankovat"},
    {0x1C, "Autorisiert, bitte Ware entnehmen", "Approved, please take the goods",
     "Autorisé, veuillez prendre la marchandise", "Autorizzato, ritirare la merce",
     "Autorizado, retire la mercancía", "Goedgekeurd, neem de goederen mee", "Autorizováno, odeberte zboží"},
    {0x1D, "Abgelehnt", "Declined", "Refusé", "Rifiutato", "Rechazado", "Geweigerd", "Zamítnuto"},
    {0xD2, "Verbindung wird aufgebaut", "Connecting", "Connexion en cours", "Connessione in corso",
     "Conectando", "Verbinding wordt gemaakt", "Navazuje se spojení"},
    {0xD3, "Verbindung aufgebaut", "Connected", "Connecté", "Connesso", "Conectado", "Verbonden", "Spojeno"},
    {0xE0, "Anwendungsauswahl", "Application selection", "Sélection de l’application",
     "Selezione dell’applicazione", "Selección de aplicación", "Applicatiekeuze", "Výběr aplikace"},
}};

// A template because the three entry types have no common base, only equally named members. The
// texts are read as UTF-8, so the literals have to be compiled as UTF-8 for the accents to come
// out right.
template <typename Entry> QString pick(const Entry& entry, Language language) {
    switch (language) {
    case Language::German:
        return QString::fromUtf8(entry.german);
    case Language::French:
        return QString::fromUtf8(entry.french);
    case Language::Italian:
        return QString::fromUtf8(entry.italian);
    case Language::Spanish:
        return QString::fromUtf8(entry.spanish);
    case Language::Dutch:
        return QString::fromUtf8(entry.dutch);
    case Language::Czech:
        return QString::fromUtf8(entry.czech);
    // English leaves the switch and shares the return below with any value outside the
    // enumeration, so the function always has a text to give. A new language needs a case here and
    // a column in each table; without the case it would silently appear in English.
    case Language::English:
        break;
    }
    return QString::fromUtf8(entry.english);
}

// The texts the tables do not hold, each with its "%1" where the code goes.
struct Phrases {
    // The constants below are initialised by position, so this order has to match theirs.
    const char* german;
    const char* english;
    const char* french;
    const char* italian;
    const char* spanish;
    const char* dutch;
    const char* czech;
};

// Used for result codes 01 to 63, with the code filled in as a decimal number.
constexpr Phrases issuerDeclined{"Abgelehnt vom Kartenherausgeber (Code %1)",
                                 "Declined by the card issuer (code %1)",
                                 "Refusé par l’émetteur de la carte (code %1)",
                                 "Rifiutato dall’emittente della carta (codice %1)",
                                 "Rechazado por el emisor de la tarjeta (código %1)",
                                 "Geweigerd door de kaartuitgever (code %1)",
                                 "Zamítnuto vydavatelem karty (kód %1)"};
// The last resort for a result code that is neither in the table nor in the issuer's range; here
// the code is filled in as hexadecimal.
constexpr Phrases unknownError{"Unbekannter Fehler (Code %1)",  "Unknown error (code %1)",
                               "Erreur inconnue (code %1)",     "Errore sconosciuto (codice %1)",
                               "Error desconocido (código %1)", "Onbekende fout (code %1)",
                               "Neznámá chyba (kód %1)"};
// Has no "%1": it is appended to a finished status text as it stands, which is why each version
// begins with a comma and a space and goes on in lower case.
constexpr Phrases removeCardSuffix{
    ", bitte Karte entnehmen", ", please remove the card", ", veuillez retirer la carte",
    ", rimuovere la carta",    ", retire la tarjeta",      ", verwijder de kaart",
    ", vyjměte kartu"};
// A short note with the bare code, filled in as hexadecimal whatever the range, so it also fits
// codes whose message shows no number.
constexpr Phrases zvtCode{"ZVT-Code %1",   "ZVT code %1", "code ZVT %1", "codice ZVT %1",
                          "código ZVT %1", "ZVT-code %1", "kód ZVT %1"};

// Always two digits: 5 gives "05" and 0xAB gives "AB". arg() writes hexadecimal letters in lower
// case, and toUpper() is applied here, before the code enters a phrase, so that the phrase keeps
// its own case.
QString hexCode(quint8 code) {
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Accepts a bare language code or one with a region or script after it, in either spelling: "de",
// "de_AT" and "de-CH" all give German. Upper and lower case are treated alike.
Language languageForUiCode(QStringView code) {
    qsizetype end = 0;
    // Stops at the first separator, or at the end if there is none. For "nl_BE" end becomes 2 and
    // "nl" is compared; for an empty code it stays 0 and the result is English.
    while (end < code.size() && code[end] != u'_' && code[end] != u'-')
        ++end;
    const QStringView language = code.left(end);
    // The whole part before the separator has to match, not just its beginning, so "den" is not
    // taken for German. Swiss German has the three-letter code gsw and gets the German texts.
    if (language.compare(u"de", Qt::CaseInsensitive) == 0 ||
        language.compare(u"gsw", Qt::CaseInsensitive) == 0)
        return Language::German;
    // One row for each remaining language that has its own texts. English needs none, since it is
    // what an unmatched code falls back to.
    const struct {
        const char16_t* code;
        Language language;
    } others[] = {{u"fr", Language::French},
                  {u"it", Language::Italian},
                  {u"es", Language::Spanish},
                  {u"nl", Language::Dutch},
                  {u"cs", Language::Czech}};
    for (const auto& other : others)
        if (language.compare(QStringView(other.code), Qt::CaseInsensitive) == 0)
            return other.language;
    // Also the answer for languages without a translation, such as "pl".
    return Language::English;
}

// A read-only view of the table itself, not a copy; it stays valid as long as the program runs. It
// lists only the codes with a text of their own, not the ranges that resultCodeText() words by
// rule.
std::span<const ResultCodeText> resultCodeTable() {
    return resultCodes;
}

// Tries three sources in turn: the table, the issuer's range, then the unknown-error phrase. The
// result is therefore never empty, and SessionResult::resultText() can rely on it once there is a
// result code.
QString resultCodeText(quint8 code, Language language) {
    // A linear search: the rows need no particular order, but each code should occur once, as the
    // first match wins.
    const auto found = std::find_if(resultCodes.begin(), resultCodes.end(),
                                    [code](const ResultCodeText& entry) { return entry.code == code; });
    if (found != resultCodes.end())
        return pick(*found, language);
    // 01 to 63 hexadecimal is 1 to 99 decimal, which always fits the two digits. The code is shown
    // in decimal here: 0x05 gives "05" and 0x33 gives "51", while resultCodeNote() shows the same
    // 0x33 as "33". 00 is not in the range, because it means success and has its own row.
    if (code >= 0x01 && code <= 0x63)
        return pick(issuerDeclined, language).arg(code, 2, 10, QLatin1Char('0'));
    // For example, 0x67 has no row and lies above 0x63, so it reads "Unknown error (code 67)".
    return pick(unknownError, language).arg(hexCode(code));
}

// An empty result means the status has no text here, so the caller can tell it from a known one.
// No substitute wording is made up, unlike for result codes.
QString intermediateStatusText(quint8 status, Language language) {
    // The range mirrors rows 01 to 1D, shifted up by 0x40. 0x40 itself is left out, so status 00
    // has no variant with the card request, and 0x5E and above are looked up as they are.
    const bool removeCard = status >= 0x41 && status <= 0x5D;
    // 0x4C becomes 0x0C, so the English text is "Card not readable, please remove the card". The
    // subtraction is done in int, hence the cast back to quint8 for the comparison with the table.
    const quint8 base = removeCard ? quint8(status - 0x40) : status;
    const auto found = std::find_if(intermediateStatuses.begin(), intermediateStatuses.end(),
                                    [base](const StatusText& entry) { return entry.status == base; });
    // Cannot happen for 0x41 to 0x5D, since every base from 01 to 1D has a row; it is the way out
    // for values such as 0x20, 0x40 or 0xD4.
    if (found == intermediateStatuses.end())
        return {};
    QString text = pick(*found, language);
    // Added after the lookup and in the same language, so that the suffix never stands alone when
    // a status is unknown.
    if (removeCard)
        text += pick(removeCardSuffix, language);
    return text;
}

// No table is consulted, so this works for every byte, including 00 and codes without a text: 0x6C
// gives "ZVT code 6C" in English and "ZVT-Code 6C" in German.
QString resultCodeNote(quint8 code, Language language) {
    return pick(zvtCode, language).arg(hexCode(code));
}

} // namespace vn_zvt
