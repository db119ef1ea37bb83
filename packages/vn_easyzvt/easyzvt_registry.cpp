/*
 * A write here only produces a debug line and reports success, and a read hands back the caller's
 * default, so nothing written is ever found again. Text passes through the masking function on its
 * way to the log, while integers are logged as they are. The factory makes a new instance on each
 * call.
 */
#include "vn_easyzvt/easyzvt_registry.h"

#include <QDebug>

namespace vn_easyzvt {

QString easyZvtLogText(const QString& name, const QString& text) {
    // The match is exact and case-sensitive: "Passwort" is masked, the field name "passwort" is
    // not.
    static const QStringList secretValues{QStringLiteral("Passwort"), QStringLiteral("Kartennummer"),
                                          QStringLiteral("KarteCVC")};
    return secretValues.contains(name) ? QStringLiteral("********") : text;
}

bool SimulatedEasyZvtRegistry::setEasyZvtRegValueString(const QString& name, const QString& text) {
    qDebug().noquote() << QStringLiteral("setEasyZvtRegValueString(") + name + QStringLiteral(", ") +
                              easyZvtLogText(name, text) + QLatin1Char(')');
    return true;
}

bool SimulatedEasyZvtRegistry::setEasyZvtRegValueInt(const QString& name, qint64 value) {
    qDebug().noquote() << QStringLiteral("setEasyZvtRegValueInt(") + name + QStringLiteral(", ") +
                              QString::number(value) + QLatin1Char(')');
    return true;
}

QString SimulatedEasyZvtRegistry::getEasyZvtRegValueString(const QString&, const QString& orValue) {
    return orValue;
}

qint64 SimulatedEasyZvtRegistry::getEasyZvtRegValueInt(const QString&, qint64 orValue) {
    return orValue;
}

std::unique_ptr<EasyZvtRegistry> createEasyZvtRegistry() {
    // This platform has no easyZVT and no registry store of its own.
    return std::make_unique<SimulatedEasyZvtRegistry>();
}

} // namespace vn_easyzvt
