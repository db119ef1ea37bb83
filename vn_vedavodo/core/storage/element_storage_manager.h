#pragma once

#include "core/storage/json_file_store.h"
#include "vn_json/vn_json_encodable.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vn_vedavodo {

// Keeps one owner's element list in a JSON file {"all":[…]}: loads it into the owner, writes the
// owner's elements after each change one write at a time, and when the list reaches 2000
// elements moves everything after the first 1000 into a time-stamped archive file.
// The owner keeps the elements; the manager works through the owner's four functions.
//
// An archive is written completely before the main file gives up its elements, so a crash
// between the two leaves them in both files; the next load then drops from the list what the
// newest archive already holds. A failed write is tried again by itself after a growing pause;
// a save asked for during that pause writes nothing earlier (the retry writes the newest
// elements), and `problem()` says why the file is behind while it is.
class ElementStorageManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElementStorageManager)

public:
    using AddFromJson = std::function<void(const vn_json::Json&)>;
    using Elements = std::function<std::vector<vn_json::Json>()>;
    using DidLoad = std::function<void()>;
    using Clear = std::function<void()>;
    // The owner's elements as compact JSON texts, in the order `Elements` gives them.
    using ElementTexts = std::function<std::vector<std::string>()>;
    // What makes an element the same element across the file and its archives.
    using ElementId = std::function<std::string(const vn_json::Json&)>;

    static constexpr const char* itemKey = "all";
    static constexpr std::size_t keepCount = 1000;
    static constexpr std::size_t archiveThreshold = 2000;
    static constexpr std::chrono::milliseconds retryDelay{200};
    // After a failed write: the first pause before the next try, doubled after each failure.
    static constexpr std::chrono::milliseconds failedWriteRetryDelay{500};
    static constexpr std::chrono::milliseconds maxFailedWriteRetryDelay{30000};

    ElementStorageManager(AddFromJson addFromJson, const QString& fileName, Elements elements,
                          DidLoad didLoad, Clear clear, const QString& directory = QString(),
                          QObject* parent = nullptr);

    void load();
    // Writes the owner's elements; while a failed write waits for its retry, the retry does.
    void save();

    // The pauses after failed writes (`failedWriteRetryDelay` doubling up to
    // `maxFailedWriteRetryDelay` unless set; tests).
    void setFailedWriteRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds max) {
        _firstRetryDelay = first;
        _maxRetryDelay = max;
    }
    // A failed write waits for its retry.
    [[nodiscard]] bool retryScheduled() const { return _failedWriteRetry->isActive(); }

    // Lets an owner with many elements hand over texts it keeps serialised, so a save does not
    // build and dump the JSON of every element on the event loop. Saves that archive still
    // go through `Elements`.
    void setElementTexts(ElementTexts elementTexts) { _elementTexts = std::move(elementTexts); }
    // Without it, an element is known by its whole JSON text.
    void setElementId(ElementId elementId) { _elementId = std::move(elementId); }

    [[nodiscard]] QString fileName() const { return _fileName; }
    [[nodiscard]] QString filePath() const { return _fileStore.filePath(); }
    [[nodiscard]] bool writeMutex() const { return _writeMutex; }
    // Whether the last write that has ended succeeded (false before the first has ended).
    [[nodiscard]] bool lastWriteSucceeded() const { return _lastWriteSucceeded; }
    // 1 while saves that met the write mutex wait for their shared retry, else 0.
    [[nodiscard]] int pendingRetries() const { return _pendingRetries; }
    // Why the file does not hold the owner's elements (it could not be read at start, or the
    // last write failed), or empty while it does.
    [[nodiscard]] QString problem() const { return _problem; }

    // "name-yyyy-MM-dd-HH-mm-ss.ext" for `fileName` at `time`; from `number` 2 on
    // "name-yyyy-MM-dd-HH-mm-ss-<number>.ext", for a second archive within the same second.
    [[nodiscard]] static QString archiveFileName(const QString& fileName, const QDateTime& time,
                                                 int number = 1);

    // The file has been read once and its elements handed to the owner.
    [[nodiscard]] bool hasLoaded() const { return _hasLoaded; }

signals:
    void loaded();
    // A write is about to take the owner's elements: everything the owner holds now is in it.
    void writeStarted();
    // A write of the file has ended; `ok` says whether the file holds the elements.
    void saved(bool ok);
    void archived(const QString& archiveFileName, bool ok);
    void problemChanged(const QString& problem);

private:
    void _loadNow();
    void _saveNow();
    void _saveTexts(const std::vector<std::string>& texts);
    void _saveArchiveThenList(std::vector<vn_json::Json> list);
    void _writeList(std::vector<vn_json::Json> list, std::vector<std::string> archivedIds);
    void _finishWrite(bool ok, const QString& error, const std::vector<std::string>& archivedIds);
    void _dropArchived(const std::vector<std::string>& archivedIds);
    void _setProblem(const QString& problem);
    [[nodiscard]] std::string _idOf(const vn_json::Json& element) const;
    [[nodiscard]] QString _newestArchivePath() const;

    AddFromJson _addFromJson;
    QString _fileName;
    Elements _elements;
    DidLoad _didLoad;
    Clear _clear;
    ElementTexts _elementTexts;
    ElementId _elementId;
    QString _directory;
    bool _hasLoaded = false;
    bool _writeMutex = false;
    bool _lastWriteSucceeded = false;
    int _pendingRetries = 0;
    int _failedWrites = 0;
    QString _problem;
    QTimer* _failedWriteRetry = nullptr;
    std::chrono::milliseconds _firstRetryDelay = failedWriteRetryDelay;
    std::chrono::milliseconds _maxRetryDelay = maxFailedWriteRetryDelay;
    JsonFileStore _fileStore;
};

// The owner's elements as JSON, for the `Elements` function.
template <typename Range> std::vector<vn_json::Json> elementsToJson(const Range& elements) {
    std::vector<vn_json::Json> list;
    for (const auto& element : elements)
        list.push_back(element.toJson());
    return list;
}

} // namespace vn_vedavodo
