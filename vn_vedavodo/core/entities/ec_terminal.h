#pragma once

#include "vn_easyzvt/easyzvt_constants.h"
#include "vn_json/vn_json_encodable.h"

#include <QString>

#include <cstddef>

namespace vn_vedavodo {

// How a terminal's card payments run: simulated (no card is charged, the result alternates), or
// through the app's own ZVT client over the network or a serial port.
enum class CardDriver { simulated, zvt };
// How the terminal encodes its receipt text: code page 437 (most terminals) or ISO 8859-1.
enum class ReceiptCharset { cp437, latin1 };
// What a terminal's card payments run over: nothing (simulated) or the ZVT client over TCP.
enum class CardLink { simulated, zvtNetwork, zvtSerial };

class EcTerminal;

// The rules every terminal entry keeps, whoever wrote it (the terminal dialog, an installer
// editing ec_terminals.json by hand, an older version): the link its driver needs on its
// connection, and what makes it usable. The dialog and EcTerminalService both ask here.
struct EcTerminalCheck {
    // What its card payments run over.
    CardLink link = CardLink::simulated;
    // The chosen driver has no link on this connection: ZVT on a serial port, which the ZVT
    // client does not speak yet. Such a terminal runs simulated; its entry keeps the driver.
    bool driverWithoutLink = false;
    bool registerNumberOk = true; // a register number above 0
    bool addressOk = true;        // on the network: an address
    bool portOk = true;           // on the network: a port in 1…65535
    bool serialSpeedOk = true;    // on a serial port: a speed above 0

    // Can be stored and used for payments (running simulated when the driver has no link).
    [[nodiscard]] bool usable() const { return registerNumberOk && addressOk && portOk && serialSpeedOk; }
    // What is wrong, for log lines ("no address, port out of range"); empty when usable.
    [[nodiscard]] QString problems() const;
};

[[nodiscard]] EcTerminalCheck checkEcTerminal(const EcTerminal& terminal);

// What staff may type as a terminal's address: an IPv4 or IPv6 address, or a host name of
// letters, digits and hyphens in dot-separated labels (no label starts or ends with a hyphen,
// none is longer than 63 characters, 253 in all). A dotted row of numbers that is no IPv4
// address ("192.168.1.300") is a mistyped address, not a host name.
[[nodiscard]] bool isTerminalAddress(const QString& text);
// A ZVT terminal's password as the cash register sends it: exactly six digits.
[[nodiscard]] bool isZvtPassword(const QString& text);
// The order in which terminals are listed: by register number, then by name (case ignored),
// then by identifier, so the same terminals always come in the same order.
[[nodiscard]] bool listedBefore(const EcTerminal& a, const EcTerminal& b);

// One EC card terminal driven through easyZVT, with the connection data that become easyZVT's
// input values. The password is kept in the secure store, never in the JSON form; a stored
// object that still carries "password" is read with it.
class EcTerminal final : public vn_json::VnJsonEncodable {
public:
    // Every field at its reading default.
    EcTerminal() = default;
    // Reads any JSON object; missing or unreadable fields get their defaults.
    explicit EcTerminal(const vn_json::Json& json);

    // "terminalId", "name", "com", "comSpeed", "comStop", "ip", "port", "typ", "kasseNr",
    // "kasseDruck" in this order, then "driver" only for a ZVT terminal, "charset" only for
    // Latin-1 receipts and "serialPort" only when one is set (so a stored form stays what it
    // was); never the password.
    [[nodiscard]] vn_json::Json toJson() const override;

    // Usable and storable (checkEcTerminal): a positive register number and, by connection
    // kind, an address and a port in 1…65535 (network) or a serial speed (serial port).
    [[nodiscard]] bool valid() const;

    // Whether card payments on it are real (the app's ZVT client) rather than simulated: the ZVT
    // driver on a connection the client has a link for (checkEcTerminal).
    [[nodiscard]] bool isReal() const;

    // The hashes of all fields, the password included, combined by exclusive or; tells an
    // edit dialog whether anything changed.
    [[nodiscard]] std::size_t dataHashCode() const;

    // "EcTerminal{terminalId: …, name: …, …}" for log lines; the password shows only as set or empty.
    [[nodiscard]] QString toString() const;

    // Terminals are the same terminal when their identifiers are equal.
    friend bool operator==(const EcTerminal& a, const EcTerminal& b) { return a.terminalId == b.terminalId; }

    QString terminalId;
    QString name;
    vn_easyzvt::EasyZvtCom com;
    qint64 comSpeed = 9600;
    qint64 comStop = 1;
    QString ip;
    qint64 port = 22000;
    vn_easyzvt::EasyZvtTyp typ;
    QString password;
    qint64 kasseNr = 1;
    bool kasseDruck = false;
    CardDriver driver = CardDriver::simulated;
    ReceiptCharset charset = ReceiptCharset::cp437;
    // The serial port of a COM terminal ("/dev/ttyUSB0", "COM3", any path); empty: the app looks
    // for the terminal on the computer's serial ports.
    QString serialPort;
};

// Matches equality: the hash of the identifier.
std::size_t qHash(const EcTerminal& terminal, std::size_t seed = 0);

} // namespace vn_vedavodo
