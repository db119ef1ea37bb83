// Which serial port a card terminal on a COM connection hangs on: the one its entry names, or
// the one the automatic search finds (kept until the app ends).
#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/devices/zvt_card_device.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/while_alive.h"
#include "vn_zvt/serial_port_search.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

namespace vn_vedavodo {

// Settles which serial port a COM terminal's next command opens and builds the link settings for
// it. The port is looked up in a fixed order: the terminal's stored entry, the port an earlier
// search found, then a new search that suspends the coroutine until it answers. The result travels
// in _serialPort, while the returned bool only tells whether the device still exists, so a caller
// has to check both. The terminal is passed by reference and read again after the wait, so it must
// outlive the coroutine.
vn_zvt::SerialSettings ZvtCardDevice::_serialSettings(const EcTerminal& terminal, const QString& port) const {
    vn_zvt::SerialSettings serial;
    serial.portName = port;
    serial.baudRate = terminal.comSpeed > 0 ? static_cast<qint32>(terminal.comSpeed) : 9600;
    serial.stopBits = static_cast<int>(terminal.comStop);
    return serial;
}

QCoro::Task<bool> ZvtCardDevice::_findSerialPort(const EcTerminal& terminal) {
    // The transaction's copy of the terminal may be older than the registry's.
    const std::optional<EcTerminal> stored = _deps.terminals.getTerminal(terminal.terminalId);
    // A stored entry wins even when its port is empty: if the transaction's copy says COM3 but the
    // entry was since cleared, COM3 is ignored and the search decides. A port of blanks only
    // counts as not set.
    _serialPort = (stored ? stored->serialPort : terminal.serialPort).trimmed();
    if (_serialPort.isEmpty())
        _serialPort = _foundPort;
    if (!_serialPort.isEmpty())
        co_return true;

    QFuture<QString> answer;
    // The settings carry speed and stop bits but no port name. The device as parent deletes the
    // search if it goes away during the wait.
    auto* search = new vn_zvt::SerialPortSearch(_serialSettings(terminal, QString()), this);
    if (_deps.serialPorts)
        search->setPorts(_deps.serialPorts());
    {
        // Not kept in the coroutine: when the device goes, the promise goes with the search's
        // connections and the wait below ends.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        answer = promise->future();
        connect(search, &vn_zvt::SerialPortSearch::found, this, [promise](const QString& port) {
            promise->addResult(port);
            promise->finish();
        });
        // The terminal is captured by copy, so the handler does not depend on the caller's
        // reference.
        connect(search, &vn_zvt::SerialPortSearch::notFound, this,
                [this, promise, terminal](const QList<vn_zvt::PortTried>& tried) {
                    QStringList names;
                    QStringList reasons;
                    for (const vn_zvt::PortTried& port : tried) {
                        names.append(port.portName);
                        reasons.append(port.portName + QStringLiteral(" (") + port.problem +
                                       QLatin1Char(')'));
                    }
                    qCWarning(lcTransactionService).noquote()
                        << QStringLiteral("_findSerialPort(): no terminal answered for ") +
                               terminal.terminalId + QStringLiteral(" on the serial ports: ") +
                               (reasons.isEmpty() ? QStringLiteral("none listed")
                                                  : reasons.join(QStringLiteral(", ")));
                    // Set before the promise finishes, so the reason is in place when the waiting
                    // coroutine resumes.
                    _portProblem = _context.texts(
                        &AppLocalizations::zvtSerialNoTerminalFound,
                        names.isEmpty() ? QStringLiteral("–") : names.join(QStringLiteral(", ")),
                        "No terminal answered on the serial ports (%1). Check that the terminal is on and "
                        "its cable is plugged in, or enter its port in the terminal's settings. No card was "
                        "charged.");
                    // An empty port means that nothing was found; a vanished device gives no value
                    // at all.
                    promise->addResult(QString());
                    promise->finish();
                });
    }
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_findSerialPort(): terminal ") + terminal.terminalId +
               QStringLiteral(" has no serial port set; searching at ") + QString::number(terminal.comSpeed) +
               QStringLiteral(" baud");
    // Started only after both handlers are connected, so that even an immediate answer is caught.
    search->start();
    const std::optional<QString> port = co_await whileAlive(this, answer);
    if (!port)
        co_return false;
    search->deleteLater();
    _serialPort = *port;
    if (!_serialPort.isEmpty()) {
        // Only a hit is remembered; after a failed search the next command searches again.
        _foundPort = _serialPort;
        qCInfo(lcTransactionService).noquote() << QStringLiteral("_findSerialPort(): terminal ") +
                                                      terminal.terminalId +
                                                      QStringLiteral(" found on serial port ") + _serialPort +
                                                      QStringLiteral("; kept until the app ends");
        emit statusChanged();
    }
    co_return true;
}

} // namespace vn_vedavodo
