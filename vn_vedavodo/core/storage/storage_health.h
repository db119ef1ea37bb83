#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vn_vedavodo {

class ElementStorageManager;

// Which of the app's files do not hold what the app keeps in memory, and why: a file that
// could not be read (and so is never written) or whose last write failed. The dashboard shows
// it, so staff learn that results live in memory only before the app is closed.
class StorageHealth final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageHealth)

public:
    struct Problem {
        QString fileName;
        QString reason;
        bool operator==(const Problem&) const = default;
    };

    explicit StorageHealth(QObject* parent = nullptr);

    // Follows the manager's problem from now on.
    void watch(ElementStorageManager& manager);
    // Sets (or, with an empty `reason`, clears) the problem of `fileName`.
    void report(const QString& fileName, const QString& reason);

    // In the order the files first had a problem.
    [[nodiscard]] QList<Problem> problems() const { return _problems; }

signals:
    void changed();

private:
    QList<Problem> _problems;
};

} // namespace vn_vedavodo
