/*
 * Tries serial ports one after another until a terminal answers a status enquiry. tryNext() takes
 * a port from _queue and gives it a ZvtSession; the session's finished() or _portTimer, whichever
 * comes first, leads to concludePort(), which reports the port or moves on to the next. A received
 * APDU sets _answered, and that alone makes a port the right one, whatever the enquiry's result.
 * _generation lets a posted conclusion notice that its port is over.
 */
#include "vn_zvt/serial_port_search.h"

#include "vn_zvt/zvt_logging.h"
#include "vn_zvt/zvt_session.h"

#include <QSerialPortInfo>

namespace vn_zvt {

SerialPortSearch::SerialPortSearch(SerialSettings settings, QObject* parent)
    : QObject(parent)
    , _settings(std::move(settings)) {
    _portTimer.setSingleShot(true);
    connect(&_portTimer, &QTimer::timeout, this, [this] {
        // A port that answers gets this long to finish its enquiry; one that does not is left.
        _session.reset();
        concludePort(QStringLiteral("no answer"));
    });
}

SerialPortSearch::~SerialPortSearch() = default;

QStringList SerialPortSearch::availablePorts() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    return ports;
}

bool SerialPortSearch::start() {
    if (_running)
        return false;
    _running = true;
    // A list in _ports replaces the system's; if the list is empty, the search ends in notFound().
    _queue = _ports ? *_ports : availablePorts();
    _tried.clear();
    qCInfo(lcZvt).noquote() << "SerialPortSearch::start(): trying" << _queue.join(QStringLiteral(", "))
                            << "at" << _settings.baudRate << "baud";
    QTimer::singleShot(0, this, [this] {
        if (_running)
            tryNext();
    });
    return true;
}

void SerialPortSearch::cancel() {
    _running = false;
    // Voids a conclusion that finished() has already posted, so that it cannot touch a later
    // session.
    ++_generation;
    _portTimer.stop();
    _session.reset();
    _queue.clear();
}

void SerialPortSearch::tryNext() {
    if (_queue.isEmpty()) {
        _running = false;
        QStringList names;
        for (const PortTried& port : std::as_const(_tried))
            names.append(port.portName + QStringLiteral(" (") + port.problem + QLatin1Char(')'));
        qCInfo(lcZvt).noquote() << "tryNext(): no terminal found on" << names.join(QStringLiteral(", "));
        emit notFound(_tried);
        return;
    }
    _current = _queue.takeFirst();
    ++_generation;
    // Left set from an earlier search that found a terminal, this would make the first silent port
    // of the next search count as found.
    _answered = false;
    emit trying(_current);
    SerialSettings settings = _settings;
    settings.portName = _current;
    SessionSettings sessionSettings;
    // The session's limits and _portTimer get the same length; if the session ends first, its
    // finished() stops the timer, so the port is concluded once.
    sessionSettings.t3 = _perPort;
    sessionSettings.t4 = _perPort;
    sessionSettings.runLimit = _perPort;
    _session = std::make_unique<ZvtSession>(sessionSettings, [this, settings]() -> std::unique_ptr<ZvtLink> {
        auto link = std::make_unique<SerialLink>(settings);
        connect(link.get(), &ZvtLink::received, this, [this] { _answered = true; });
        return link;
    });
    connect(_session.get(), &ZvtSession::finished, this, [this](const SessionResult& result) {
        QString problem = QStringLiteral("no answer");
        if (result.linkFailure)
            problem = QLatin1String(linkFailureName(*result.linkFailure));
        _portTimer.stop();
        // The session must not go from inside its own signal.
        QTimer::singleShot(0, this, [this, problem, generation = _generation] {
            // If cancel() or another port came in between, _session is no longer the one that
            // finished and must be left alone.
            if (generation != _generation)
                return;
            _session.reset();
            concludePort(problem);
        });
    });
    _portTimer.start(_perPort);
    _session->startStatusEnquiry();
}

void SerialPortSearch::concludePort(const QString& problem) {
    if (!_running)
        return;
    _portTimer.stop();
    if (_answered) {
        // Cleared before the signal, so that a slot of found() can call start() again.
        _running = false;
        _queue.clear();
        qCInfo(lcZvt).noquote() << "concludePort(): terminal found on" << _current;
        emit found(_current);
        return;
    }
    _tried.append(PortTried{_current, problem});
    tryNext();
}

} // namespace vn_zvt
