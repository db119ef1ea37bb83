#include "core/entities/ec_terminal.h"

#include "vn_json/vn_json_impl.h"

namespace vn_vedavodo {

using vn_easyzvt::EasyZvtCom;
using vn_easyzvt::EasyZvtTyp;
using vn_json::Json;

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

bool EcTerminal::valid() const {
    if (kasseNr <= 0)
        return false;
    if (com == EasyZvtCom::LAN)
        return !ip.isEmpty() && port > 0;
    return comSpeed > 0;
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

std::size_t qHash(const EcTerminal& terminal, std::size_t seed) {
    return ::qHash(terminal.terminalId, seed);
}

} // namespace vn_vedavodo
