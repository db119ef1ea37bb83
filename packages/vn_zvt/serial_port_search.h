#pragma once

// Looks for the terminal on the serial ports: tries each port, one at a time, with a Status
// Enquiry 05 01 at the given speed and stop bits, and reports the first whose answer is a valid
// frame, or that none answered (with the ports tried and why each failed). Each port gets at most
// `perPort` (plus the time to close it); a port that cannot be opened is passed over at once.

#include "vn_zvt/serial_link.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace vn_zvt {

class ZvtSession;

struct PortTried {
    QString portName;
    QString problem; // why it was passed over: "not found", "no answer", ... (English, for the log)
};

class SerialPortSearch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialPortSearch)

public:
    // `settings.portName` is ignored; its speed, stop bits and time-outs are used on every port.
    explicit SerialPortSearch(SerialSettings settings, QObject* parent = nullptr);
    ~SerialPortSearch() override;

    // The ports to try, in order; by default every port QSerialPortInfo lists (system locations
    // such as /dev/ttyUSB0, COM3).
    void setPorts(QStringList ports) { _ports = std::move(ports); }
    // Also the longest a port that answers is kept to finish its enquiry.
    void setTimePerPort(std::chrono::milliseconds perPort) { _perPort = perPort; }

    // Starts the search; found() or notFound() follows from the event loop. False while one runs.
    bool start();
    bool isRunning() const { return _running; }
    // Stops a search; no signal follows.
    void cancel();

    static QStringList availablePorts();

signals:
    // Before each port.
    void trying(const QString& portName);
    void found(const QString& portName);
    void notFound(const QList<vn_zvt::PortTried>& tried);

private:
    void tryNext();
    void concludePort(const QString& problem);

    SerialSettings _settings;
    std::optional<QStringList> _ports;
    std::chrono::milliseconds _perPort{3000};
    QStringList _queue;
    QList<PortTried> _tried;
    std::unique_ptr<ZvtSession> _session;
    QTimer _portTimer;
    QString _current;
    int _generation = 0; // of the port being tried
    bool _answered = false;
    bool _running = false;
};

} // namespace vn_zvt
