#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A stand-in for the CashGuard Web API server: the five endpoints below a base path, Basic
// authentication, and one simulated cash recycler per cID. It can be told to answer slowly,
// with garbage, with 500 or not at all, to try how the app copes.
class CashGuardSimulator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardSimulator)

public:
    enum class DeviceState { loggedOut, ready, paymentOngoing, paymentSuccess, paymentFail };
    enum class Mode { normal, slow, garbage, error500, hang, broken };
    enum class Outcome { success, fail, alternate };

    struct Options {
        quint16 port = 81;
        QString path = QStringLiteral("/CashGuardWebAPI");
        QString username = QStringLiteral("user");
        std::optional<QString> password; // without it every password is accepted
        QStringList devices{QStringLiteral("CG1")};
        bool loggedIn = false;
        std::chrono::milliseconds paymentTime{5000};
        std::chrono::milliseconds resultHoldTime{3000};
        Outcome outcome = Outcome::success;
        // The result shows in one status answer only, then the recycler is ready again with its
        // counts cleared (the tID stays), as some recyclers do.
        bool resultOnce = false;
        Mode mode = Mode::normal;
        std::chrono::milliseconds slowDelay{4000};
        bool quiet = false;
    };

    explicit CashGuardSimulator(Options options, QObject* parent = nullptr);
    ~CashGuardSimulator() override;

    // Listens on 127.0.0.1; port 0 picks a free port. False with `errorString` on failure.
    bool listen();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const { return _error; }

    // One control command, as typed on standard input or sent to POST /simulator; gives the
    // answer text, or nothing for an unknown command.
    std::optional<QString> command(const QString& line);
    [[nodiscard]] static QString commandHelp();

private:
    struct Device {
        DeviceState state = DeviceState::loggedOut;
        QString tId;
        std::int64_t amount = 0;
        std::int64_t inserted = 0;
        std::int64_t change = 0;
        QElapsedTimer paymentClock;
        int generation = 0;
    };
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
    };

    void _onNewConnection();
    void _processBuffer(QTcpSocket* socket);
    void _handle(QTcpSocket* socket, const Request& request);
    void _send(QTcpSocket* socket, const Reply& reply, bool close);
    Reply _api(const QString& endpoint, const Request& request);
    Reply _control(const Request& request);
    bool _authorized(const Request& request) const;
    void _startPayment(const QString& cId, std::int64_t amount, const QString& tId);
    void _finishPayment(const QString& cId, int generation);
    QByteArray _statusJson(const QString& cId, int webStatus);
    void _log(const QString& line) const;

    Options _options;
    QTcpServer* _server = nullptr;
    QString _error;
    QMap<QString, Device> _devices;
    bool _nextAlternateSucceeds = true;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QHash<QTcpSocket*, bool> _busy; // an answer is still owed on this connection
};

QString toString(CashGuardSimulator::DeviceState state);
std::optional<CashGuardSimulator::DeviceState> deviceStateFromString(const QString& text);
QString toString(CashGuardSimulator::Mode mode);
std::optional<CashGuardSimulator::Mode> modeFromString(const QString& text);
std::optional<CashGuardSimulator::Outcome> outcomeFromString(const QString& text);
