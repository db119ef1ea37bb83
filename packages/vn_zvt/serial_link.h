#pragma once

// The link to a terminal on a serial port (RS232, or USB that looks like one): 8 data bits, no
// parity, the speed and stop bits of the settings, every APDU framed with CRC and acknowledged
// (serial_transport.h). A port that does not exist, is held by another program or may not be
// opened by this user fails at once with the matching LinkFailure and a detail that names the port
// and says what to do.

#include "vn_zvt/serial_transport.h"
#include "vn_zvt/zvt_link.h"

#include <QString>

class QSerialPort;

namespace vn_zvt {

struct SerialSettings {
    QString portName;       // "/dev/ttyUSB0", "COM3"
    qint32 baudRate = 9600; // bits per second
    int stopBits = 2;       // 1 or 2
    SerialTimeouts timeouts;
};

class SerialLink final : public ZvtLink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialLink)

public:
    explicit SerialLink(SerialSettings settings, QObject* parent = nullptr);
    ~SerialLink() override;

    const SerialSettings& settings() const { return _settings; }

    QString target() const override;
    // Opens the port; opened() or failed() follows from the event loop.
    void open() override;
    void send(const QByteArray& apdu) override;
    qint64 queuedBytes() const override;
    qint64 writtenBytes() const override;
    bool isOpen() const override { return _open; }
    // Frames not sent yet go once, unconfirmed; then the port is closed. No signal follows.
    void close() override;

private:
    void openNow();
    void onReadyRead();
    void fail(LinkFailure failure, const QString& detail);

    SerialSettings _settings;
    QSerialPort* _port = nullptr;
    SerialTransport* _transport = nullptr;
    bool _open = false;
    bool _closed = false;
};

// Serial links with these settings, one for each command.
LinkFactory serialLinkFactory(SerialSettings settings);

// Why a port could not be opened, from Qt's error and, on Unix, from a look at the device file:
// PortNotFound, PortBusy, PortAccessDenied or ConnectFailed; `detail` names the port and, where
// staff can act, what to do.
struct PortOpenProblem {
    LinkFailure failure = LinkFailure::ConnectFailed;
    QString detail;
};
PortOpenProblem describePortOpenProblem(const QString& portName, int serialPortError,
                                        const QString& errorText);

} // namespace vn_zvt
