/*
 * Lets a start of the app find out whether it is the first on its data folder, and lets a later
 * one wake the first. The constructor derives the lock file path and the socket name from one key,
 * so starts that compute the same key meet at both. claim() decides by the lock alone and opens
 * the socket only once the lock is held. askToComeToFront() is the other end of that socket: it
 * sends one line, which _answer() in the first app turns into a signal and confirms with another.
 */
#include "core/app/single_instance.h"

#include "core/logging/log_categories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace vn_vedavodo {

namespace {

// Both ends wait with canReadLine() and compare the whole line, so the closing newline is part of
// each message.
constexpr QByteArrayView comeToFront = "front\n";
constexpr QByteArrayView done = "ok\n";

QString userName() {
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

// The user and the data folder, hashed: the same for every start of this user on this folder.
QByteArray instanceKey(const QString& dataFolder) {
    // Spellings of one path must give one key: "/home/a/data/" and "/home/a/./data" both become
    // "/home/a/data". Symbolic links are not resolved.
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    return QCryptographicHash::hash((userName() + QLatin1Char('\n') + folder).toUtf8(),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24);
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, const QString& lockDirectory, QObject* parent)
    : QObject(parent) {
    const QByteArray key = instanceKey(dataFolder);
    const QString directory = lockDirectory.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                  : lockDirectory;
    _lockFilePath =
        directory + QStringLiteral("/instance-") + QString::fromLatin1(key) + QStringLiteral(".lock");
    _serverName = QStringLiteral("VarnoltStoreApp-") + QString::fromLatin1(key);
}

// Defined here because the header only forward-declares QLockFile, and deleting it needs the full
// type.
SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim() {
    // A repeated call must not replace the held lock or listen twice. After any other result, a
    // new call tries again from the start.
    if (_lock && _lock->isLocked())
        return Claim::first;
    QDir().mkpath(QFileInfo(_lockFilePath).absolutePath());
    _lock = std::make_unique<QLockFile>(_lockFilePath);
    // Never stale by age: the app runs for weeks. A lock whose process is gone is taken over.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) {
        _listen();
        return Claim::first;
    }
    // Only LockFailedError means that somebody else holds the lock. The other errors say nothing
    // about a second app, so they must not keep this one from running.
    switch (_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        _lock->getLockInfo(&pid, &host, &application);
        qCInfo(lcSingleInstance).noquote() << QStringLiteral("claim(): the data folder is held by process ") +
                                                  QString::number(pid) + QStringLiteral(" (") +
                                                  _lockFilePath + QLatin1Char(')');
        return Claim::another;
    }
    case QLockFile::NoError:
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        break;
    }
    qCWarning(lcSingleInstance).noquote()
        << QStringLiteral("claim(): the lock file ") + _lockFilePath +
               QStringLiteral(" cannot be taken (error ") + QString::number(_lock->error()) +
               QStringLiteral("); running without the check for a second app");
    _lock.reset();
    return Claim::unchecked;
}

void SingleInstance::_listen() {
    _server = new QLocalServer(this);
    // Takes effect only when set before listen(); it limits the socket to the same user.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed app would block the name; the lock says no other app uses it.
    QLocalServer::removeServer(_serverName);
    // The lock is already held, so claim() still returns first when this fails.
    if (!_server->listen(_serverName)) {
        qCWarning(lcSingleInstance).noquote()
            << QStringLiteral("_listen(): cannot listen on ") + _serverName + QStringLiteral(": ") +
                   _server->errorString() +
                   QStringLiteral("; a second start cannot bring this window forward");
        return;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_answer);
}

void SingleInstance::_answer() {
    // One newConnection signal may stand for several waiting sockets, so take them until none is
    // left.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The line may arrive in pieces, such as "fro" and then "nt\n"; the rest triggers
            // readyRead again.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == comeToFront) {
                qCInfo(lcSingleInstance).noquote()
                    << "_answer(): another start asked this app to come to the front";
                emit comeToFrontRequested();
            }
            socket->write(done.data(), done.size());
            // Closes only after the pending reply has been written.
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askToComeToFront(std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] {
        // Never below 1, because Qt's wait functions take -1 as no time limit: with a timeout of
        // 3000 and 3001 ms gone, the plain difference would wait forever.
        return static_cast<int>(std::max<qint64>(timeout.count() - clock.elapsed(), 1));
    };
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(left())) {
        qCWarning(lcSingleInstance).noquote()
            << QStringLiteral("askToComeToFront(): the running app does not answer on ") + _serverName +
                   QStringLiteral(": ") + socket.errorString();
        return false;
    }
    socket.write(comeToFront.data(), comeToFront.size());
    socket.flush();
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           clock.elapsed() < timeout.count())
        socket.waitForReadyRead(left());
    // The reply may already be buffered when the other side has closed, so the buffer decides here
    // and not the connection state.
    const bool answered = socket.canReadLine() && socket.readLine() == done;
    if (!answered)
        qCWarning(lcSingleInstance).noquote()
            << "askToComeToFront(): the running app did not confirm; it may be busy";
    return answered;
}

} // namespace vn_vedavodo
