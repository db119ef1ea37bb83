/*
 * Moves raw bytes between its owner and a pseudo-terminal whose port end can be opened through a
 * symlink. open() builds the line step by step, and each failure once the master exists goes
 * through close(), which undoes whatever had been set up by then. From then on onReadable() turns
 * arriving bytes into bytesRead signals and write() sends the other way, both on the non-blocking
 * master.
 */
#include "pty_line.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vn_zvt::simulator {

namespace {

QString systemError(const char* what) {
    // Reads errno, so it has to run right after the failed call, before close() can overwrite it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyLine::PtyLine(QObject* parent)
    : QObject(parent) {}

PtyLine::~PtyLine() {
    close();
}

bool PtyLine::open(const QString& linkPath) {
    close();
    _master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (_master < 0) {
        _error = systemError("posix_openpt");
        return false;
    }
    if (::grantpt(_master) != 0 || ::unlockpt(_master) != 0) {
        _error = systemError("grantpt/unlockpt");
        close();
        return false;
    }
    const char* name = ::ptsname(_master);
    if (!name) {
        _error = systemError("ptsname");
        close();
        return false;
    }
    _portName = QString::fromLocal8Bit(name);
    _heldPort = ::open(name, O_RDWR | O_NOCTTY);
    if (_heldPort < 0) {
        _error = systemError("open the port end");
        close();
        return false;
    }
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    if (::tcgetattr(_heldPort, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(_heldPort, TCSANOW, &tio);
    }
    ::fcntl(_master, F_SETFL, ::fcntl(_master, F_GETFL) | O_NONBLOCK);

    const QFileInfo existing(linkPath);
    // Tested before exists(), which follows the link: a link left behind by an ended run points at
    // nothing and would count as absent, and symlink() would then fail on it.
    if (existing.isSymLink()) {
        QFile::remove(linkPath);
    } else if (existing.exists()) {
        _error = QStringLiteral("%1 exists and is not a symlink").arg(linkPath);
        close();
        return false;
    }
    if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0) {
        _error = systemError("symlink");
        close();
        return false;
    }
    // Set only once the link is ours, because close() removes whatever this path names.
    _linkPath = linkPath;
    _notifier = new QSocketNotifier(_master, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &PtyLine::onReadable);
    return true;
}

void PtyLine::close() {
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete _notifier;
    _notifier = nullptr;
    if (!_linkPath.isEmpty()) {
        QFile::remove(_linkPath);
        _linkPath.clear();
    }
    if (_heldPort >= 0)
        ::close(_heldPort);
    if (_master >= 0)
        ::close(_master);
    _heldPort = -1;
    _master = -1;
}

void PtyLine::write(const QByteArray& bytes) {
    if (_master < 0)
        return;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) {
            // A short write is normal on a non-blocking descriptor; the loop goes on from the
            // first byte not taken.
            at += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The port end's buffer is full (nobody reads): what is left is lost, as on a line
            // with nothing at the other end.
            return;
        }
    }
}

void PtyLine::onReadable() {
    char buffer[4096];
    QByteArray bytes;
    for (;;) {
        // Drains all that is there into one signal. The loop ends because the master is
        // non-blocking: an empty line gives an error instead of waiting.
        const ssize_t n = ::read(_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (!bytes.isEmpty())
        emit bytesRead(bytes);
}

} // namespace vn_zvt::simulator
