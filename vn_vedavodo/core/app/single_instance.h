#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

namespace vn_vedavodo {

// One app per user and data folder. The first start holds a lock file in a per-user folder and
// listens on a local socket; a later start finds the lock taken, asks the first to come to the
// front and ends, before it opens any stored file. A lock left by a killed app does not count:
// its process is gone.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum class Claim {
        first,     // this is the only app for the data folder; it listens for later starts
        another,   // another app holds the data folder
        unchecked, // the lock could not be taken or read: the app runs without the guard
    };

    // `dataFolder`: where the stored files live. `lockDirectory`: where the lock file goes;
    // empty means the app's data location.
    explicit SingleInstance(const QString& dataFolder, const QString& lockDirectory = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // Asks the app that holds the lock to come to the front; false when it did not answer.
    bool askToComeToFront(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    [[nodiscard]] QString lockFilePath() const { return _lockFilePath; }
    [[nodiscard]] QString serverName() const { return _serverName; }

signals:
    // A later start asked this app's window to come to the front.
    void comeToFrontRequested();

private:
    void _listen();
    void _answer();

    QString _lockFilePath;
    QString _serverName;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer* _server = nullptr;
};

} // namespace vn_vedavodo
