/*
 * Runs one terminal connection over a QSerialPort. Bytes read from the port go into
 * SerialTransport, whose APDUs come out as received(); send() goes the other way, and the
 * transport writes through a lambda that reaches the port only while _open is set. _closed is set
 * once and never cleared, so a link that was closed or has failed cannot be opened again. Failures
 * go through fail(), which closes the link before it signals.
 */
#include "vn_zvt/serial_link.h"

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/apdu_trace.h"
#include "vn_zvt/zvt_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace vn_zvt {

PortOpenProblem describePortOpenProblem(const QString& portName, int serialPortError,
                                        const QString& errorText) {
    switch (QSerialPort::SerialPortError(serialPortError)) {
    case QSerialPort::DeviceNotFoundError:
        return {
            LinkFailure::PortNotFound,
            QStringLiteral("serial port %1 not found: check the cable and the port's name").arg(portName)};
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        // Qt reports a port held by another program and a missing right alike; the device file
        // tells them apart.
        const QByteArray path = QFile::encodeName(
            QFileInfo(portName).isRelative() ? QStringLiteral("/dev/") + portName : portName);
        // errno only has a meaning after access() has failed, so it is read second. Outside Unix
        // this check is left out, and a permission error is reported as a busy port.
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
#ifdef Q_OS_LINUX
            return {LinkFailure::PortAccessDenied,
                    QStringLiteral("no permission to open serial port %1: add the user to the group dialout "
                                   "(sudo usermod -aG dialout $USER) and log in again")
                        .arg(portName)};
#else
            return {
                LinkFailure::PortAccessDenied,
                QStringLiteral("no permission to open serial port %1: give the user read and write rights "
                               "on the device")
                    .arg(portName)};
#endif
        }
#endif
        return {
            LinkFailure::PortBusy,
            QStringLiteral("serial port %1 is in use by another program: close that program and try again")
                .arg(portName)};
    }
    default:
        return {LinkFailure::ConnectFailed,
                QStringLiteral("serial port %1 could not be opened: %2").arg(portName, errorText)};
    }
}

SerialLink::SerialLink(SerialSettings settings, QObject* parent)
    : ZvtLink(parent)
    , _settings(std::move(settings))
    , _port(new QSerialPort(this)) {
    _transport = new SerialTransport(
        _settings.timeouts, _settings.baudRate,
        [this](const QByteArray& bytes) {
            if (_open)
                _port->write(bytes);
        },
        this);
    connect(_transport, &SerialTransport::received, this, [this](const Apdu& apdu) {
        // A slot of received() may close the link; APDUs that still follow are then held back.
        if (_closed)
            return;
        if (traceEnabled())
            qCInfo(lcZvtTrace).noquote() << "PT -> ECR" << traceText(apdu);
        emit received(apdu);
    });
    connect(_transport, &SerialTransport::transportEvent, this, [this](const QString& line) {
        if (traceEnabled())
            qCInfo(lcZvtTrace).noquote() << "serial" << _settings.portName << line;
    });
    connect(_transport, &SerialTransport::failed, this, [this](const QString& detail) {
        fail(LinkFailure::NotAcknowledged,
             QStringLiteral("serial port %1: %2").arg(_settings.portName, detail));
    });
    connect(_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Until _open is set, openNow() reports errors itself. Without this check a failed open
        // would be reported here first as Lost, and the better detail from openNow() would find
        // the link closed already.
        if (!_open || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        fail(LinkFailure::Lost,
             QStringLiteral("serial port %1: %2").arg(_settings.portName, _port->errorString()));
    });
}

SerialLink::~SerialLink() {
    _closed = true;
}

QString SerialLink::target() const {
    return QStringLiteral("%1 %2 8N%3")
        .arg(_settings.portName)
        .arg(_settings.baudRate)
        .arg(_settings.stopBits);
}

void SerialLink::open() {
    // Posted, so that a caller can still connect to opened() and failed() after this call. If
    // close() comes first, openNow() finds _closed set and does nothing.
    QTimer::singleShot(0, this, &SerialLink::openNow);
}

void SerialLink::openNow() {
    if (_closed)
        return;
    _port->setPortName(_settings.portName);
    if (!_port->open(QIODevice::ReadWrite)) {
        const PortOpenProblem problem =
            describePortOpenProblem(_settings.portName, int(_port->error()), _port->errorString());
        qCWarning(lcZvt).noquote() << "openNow():" << problem.detail;
        fail(problem.failure, problem.detail);
        return;
    }
    // The chain stops at the first setting the port refuses, so errorString() below speaks of that
    // one. A stopBits other than 1 means two.
    const bool set =
        _port->setBaudRate(_settings.baudRate) && _port->setDataBits(QSerialPort::Data8) &&
        _port->setParity(QSerialPort::NoParity) &&
        _port->setStopBits(_settings.stopBits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop) &&
        _port->setFlowControl(QSerialPort::NoFlowControl);
    if (!set) {
        const QString detail = QStringLiteral("serial port %1 does not take %2: %3")
                                   .arg(_settings.portName, target(), _port->errorString());
        qCWarning(lcZvt).noquote() << "openNow():" << detail;
        // fail() would not close the port here, because _open is not set yet. The detail is built
        // before this, while errorString() still tells of the refused setting.
        _port->close();
        fail(LinkFailure::ConnectFailed, detail);
        return;
    }
    // Bytes from before this open (late answers to an earlier command) are not this command's.
    _port->clear(QSerialPort::Input);
    // Set before the signal, so that a slot of opened() can already send.
    _open = true;
    emit opened();
}

void SerialLink::send(const QByteArray& apdu) {
    if (!_open || _closed)
        return;
    if (traceEnabled()) {
        // This reader serves the trace only; the transport gets the bytes unchanged.
        ApduReader reader;
        for (const Apdu& one : reader.feed(apdu).apdus)
            qCInfo(lcZvtTrace).noquote() << "ECR -> PT" << traceText(one);
    }
    _transport->send(apdu);
}

qint64 SerialLink::queuedBytes() const {
    return _transport->queuedBytes();
}

qint64 SerialLink::writtenBytes() const {
    return _transport->writtenBytes();
}

void SerialLink::close() {
    if (_closed)
        return;
    // Set first, so that an error during the last writes makes fail() return and no signal
    // follows. _open has to stay set past sendRemainingOnce(), or the transport's writer would
    // drop the bytes; flush() then hands on what QSerialPort has buffered before the port closes.
    _closed = true;
    _transport->sendRemainingOnce();
    if (_open) {
        _port->flush();
        _port->close();
    }
    _open = false;
}

void SerialLink::onReadyRead() {
    if (_closed)
        return;
    _transport->receive(_port->readAll());
}

// The link is already shut when a slot of failed() runs, and a further error finds _closed set, so
// failed() is emitted at most once.
void SerialLink::fail(LinkFailure failure, const QString& detail) {
    if (_closed)
        return;
    _transport->stop();
    close();
    emit failed(failure, detail);
}

LinkFactory serialLinkFactory(SerialSettings settings) {
    // Each call makes a new link with its own copy of the settings and no parent, owned by the
    // caller.
    return [settings = std::move(settings)] { return std::make_unique<SerialLink>(settings); };
}

} // namespace vn_zvt
