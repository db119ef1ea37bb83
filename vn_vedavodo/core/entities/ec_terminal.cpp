/*
 * Reads and writes the settings of a card terminal and holds the rules that decide whether an
 * entry is usable and what its payments run over. checkEcTerminal() is the centre: valid() and
 * isReal() each run it afresh on the current fields, so nothing is cached and fields may be edited
 * freely between calls. The text checks for addresses and passwords stand apart from it, and
 * valid() does not call them. Identity, in the hash as in the equality, is the terminalId alone,
 * while dataHashCode() covers the contents.
 */
#include "core/entities/ec_terminal.h"

#include "vn_json/vn_json_impl.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

#include <optional>

namespace vn_vedavodo {

using vn_easyzvt::EasyZvtCom;
using vn_easyzvt::EasyZvtTyp;
using vn_json::Json;

// The driver and the character set are compared without regard to case, and any other text falls
// back to simulated and cp437: "ZVT" selects the ZVT client, "zvt2" does not. A serial port of
// blanks only is trimmed to empty, which means a search. Ranges are not checked here; that is left
// to checkEcTerminal().
EcTerminal::EcTerminal(const Json& json)
    : terminalId(vn_json::stringFromJson(json, "terminalId"))
    , name(vn_json::stringFromJson(json, "name"))
    , com(EasyZvtCom::fromValue(vn_json::stringFromJson(json, "com")))
    , comSpeed(vn_json::intFromJson(json, "comSpeed", 9600))
    , comStop(vn_json::intFromJson(json, "comStop", 1))
    , ip(vn_json::stringFromJson(json, "ip"))
    , port(vn_json::intFromJson(json, "port", 22000))
    , typ(EasyZvtTyp::fromValue(vn_json::intFromJson(json, "typ", 0)))
    , password(vn_json::stringFromJson(json, "password"))
    , kasseNr(vn_json::intFromJson(json, "kasseNr", 1))
    , kasseDruck(vn_json::boolFromJson(json, "kasseDruck", false))
    , driver(vn_json::stringFromJson(json, "driver").compare(QLatin1String("zvt"), Qt::CaseInsensitive) == 0
                 ? CardDriver::zvt
                 : CardDriver::simulated)
    , charset(
          vn_json::stringFromJson(json, "charset").compare(QLatin1String("latin1"), Qt::CaseInsensitive) == 0
              ? ReceiptCharset::latin1
              : ReceiptCharset::cp437)
    , serialPort(vn_json::stringFromJson(json, "serialPort").trimmed()) {}

// The password is left out, so whoever stores this form has to keep it separately. The last three
// members are written only when they differ from what the constructor assumes in their absence, so
// leaving them out loses nothing on reading.
Json EcTerminal::toJson() const {
    Json json = Json::object();
    json["terminalId"] = vn_json::toJsonString(terminalId);
    json["name"] = vn_json::toJsonString(name);
    json["com"] = vn_json::toJsonString(com.value());
    json["comSpeed"] = comSpeed;
    json["comStop"] = comStop;
    json["ip"] = vn_json::toJsonString(ip);
    json["port"] = port;
    json["typ"] = typ.value();
    json["kasseNr"] = kasseNr;
    json["kasseDruck"] = kasseDruck;
    if (driver == CardDriver::zvt)
        json["driver"] = "zvt";
    if (charset == ReceiptCharset::latin1)
        json["charset"] = "latin1";
    if (!serialPort.isEmpty())
        json["serialPort"] = vn_json::toJsonString(serialPort);
    return json;
}

namespace {

// The link a driver needs on a connection; none where the app has no such link.
std::optional<CardLink> cardLinkFor(CardDriver driver, const EasyZvtCom& com) {
    // The driver is asked first: a simulated terminal stays simulated on any connection. For ZVT,
    // every connection other than LAN counts as serial.
    if (driver == CardDriver::simulated)
        return CardLink::simulated;
    return com == EasyZvtCom::LAN ? CardLink::zvtNetwork : CardLink::zvtSerial;
}

} // namespace

// Only the fields of the chosen connection are checked; the flags of the other kind keep their
// initial true. A LAN terminal with a serial speed of 0 is therefore usable, and a COM terminal
// needs no address. Simulated terminals have to pass the same checks.
EcTerminalCheck checkEcTerminal(const EcTerminal& terminal) {
    EcTerminalCheck check;
    const std::optional<CardLink> link = cardLinkFor(terminal.driver, terminal.com);
    check.link = link.value_or(CardLink::simulated);
    check.driverWithoutLink = !link;
    check.registerNumberOk = terminal.kasseNr > 0;
    if (terminal.com == EasyZvtCom::LAN) {
        check.addressOk = !terminal.ip.trimmed().isEmpty();
        check.portOk = terminal.port >= 1 && terminal.port <= 65535;
    } else {
        check.serialSpeedOk = terminal.comSpeed > 0;
    }
    return check;
}

bool isTerminalAddress(const QString& text) {
    // (The address parser would overlook blanks around an address; a stored address has none.)
    if (text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    if (QHostAddress address; address.setAddress(text))
        return true;
    if (text.size() > 253)
        return false;
    // split() keeps empty parts, so "a..b" and a trailing dot as in "host." give an empty label
    // and are refused below.
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            // isLetterOrNumber() also accepts letters beyond ASCII such as "ü", so the limit of
            // 127 is needed to keep them out.
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
        }
    }
    // A last label of digits only makes the text a numeric address, and it did not parse as one.
    const QString& last = labels.constLast();
    return !std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c.isDigit(); });
}

// Compares with '0' to '9' because QChar::isDigit() also accepts the digits of other scripts. The
// password stays a text, so the leading zero of "012345" counts.
bool isZvtPassword(const QString& text) {
    return text.size() == 6 &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Usable as a sort comparison: an entry never comes before itself, since every step falls through
// on equality and the last one is a strict less-than.
bool listedBefore(const EcTerminal& a, const EcTerminal& b) {
    if (a.kasseNr != b.kasseNr)
        return a.kasseNr < b.kasseNr;
    if (const int byName = a.name.compare(b.name, Qt::CaseInsensitive); byName != 0)
        return byName < 0;
    // Reached when the names differ at most in case: "Bar" comes before "bar", whatever their
    // identifiers are.
    if (const int exact = a.name.compare(b.name); exact != 0)
        return exact < 0;
    return a.terminalId < b.terminalId;
}

// The problems come in a fixed order. A LAN terminal with register number 1, a blank address and
// port 0 gives "no address, port out of range".
QString EcTerminalCheck::problems() const {
    QStringList list;
    if (!registerNumberOk)
        list << QStringLiteral("no register number");
    if (!addressOk)
        list << QStringLiteral("no address");
    if (!portOk)
        list << QStringLiteral("port out of range");
    if (!serialSpeedOk)
        list << QStringLiteral("no serial speed");
    return list.join(QStringLiteral(", "));
}

bool EcTerminal::valid() const {
    return checkEcTerminal(*this).usable();
}

// Independent of valid(): a ZVT terminal without an address is real but not usable, so a caller
// that wants to charge a card needs both answers.
bool EcTerminal::isReal() const {
    return checkEcTerminal(*this).link != CardLink::simulated;
}

std::size_t EcTerminal::dataHashCode() const {
    // Order-sensitive: with a plain XOR, changing two fields at once (LAN to COM together with ZVT
    // to simulated) could give the hash of before, and the dialog took the change for none.
    return qHashMulti(0, terminalId, name, com, comSpeed, comStop, ip, port, typ, password, kasseNr,
                      kasseDruck, static_cast<int>(driver), static_cast<int>(charset), serialPort);
}

QString EcTerminal::toString() const {
    return QStringLiteral("EcTerminal{terminalId: ") + terminalId + QStringLiteral(", name: ") + name +
           QStringLiteral(", com: ") + com.toString() + QStringLiteral(", comSpeed: ") +
           QString::number(comSpeed) + QStringLiteral(", comStop: ") + QString::number(comStop) +
           QStringLiteral(", ip: ") + ip + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", typ: ") + typ.toString() + QStringLiteral(", password: ") +
           (password.isEmpty() ? QStringLiteral("empty") : QStringLiteral("set")) +
           QStringLiteral(", kasseNr: ") + QString::number(kasseNr) + QStringLiteral(", kasseDruck: ") +
           (kasseDruck ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", driver: ") +
           (isReal() ? QStringLiteral("zvt") : QStringLiteral("simulated")) + QStringLiteral(", charset: ") +
           (charset == ReceiptCharset::latin1 ? QStringLiteral("latin1") : QStringLiteral("cp437")) +
           QStringLiteral(", serialPort: ") + (serialPort.isEmpty() ? QStringLiteral("search") : serialPort) +
           QLatin1Char('}');
}

// Hashing any further field would break lookups, because terminals with the same terminalId are
// equal even when their settings differ.
std::size_t qHash(const EcTerminal& terminal, std::size_t seed) {
    return ::qHash(terminal.terminalId, seed);
}

} // namespace vn_vedavodo
