#pragma once

// The stand-in terminal's end of a serial line: a pseudo-terminal whose other end, under a symlink
// of the caller's choosing, looks to the cash register like a serial port. The symlink goes when
// the line does. Unix only (Linux, macOS).

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace vn_zvt::simulator {

class PtyLine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PtyLine)

public:
    explicit PtyLine(QObject* parent = nullptr);
    ~PtyLine() override;

    // Opens the pseudo-terminal and links `linkPath` to its port end (an existing symlink there
    // is replaced, any other file is not). False with errorString() on failure.
    bool open(const QString& linkPath);
    void close();
    bool isOpen() const { return _master >= 0; }
    // The port end's own name (/dev/pts/N).
    QString portName() const { return _portName; }
    QString errorString() const { return _error; }

    void write(const QByteArray& bytes);

signals:
    void bytesRead(const QByteArray& bytes);

private:
    void onReadable();

    int _master = -1;
    int _heldPort = -1; // keeps the port end open, so the line stays up between the cash register's opens
    QSocketNotifier* _notifier = nullptr;
    QString _portName;
    QString _linkPath;
    QString _error;
};

} // namespace vn_zvt::simulator
