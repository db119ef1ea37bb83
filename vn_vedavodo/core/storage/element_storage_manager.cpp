#include "core/storage/element_storage_manager.h"

#include "core/logging/log_categories.h"

#include "vn_storage_repository/stored_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <unordered_set>

namespace vn_vedavodo {

using vn_json::Json;

ElementStorageManager::ElementStorageManager(AddFromJson addFromJson, const QString& fileName,
                                             Elements elements, DidLoad didLoad, Clear clear,
                                             const QString& directory, QObject* parent)
    : QObject(parent)
    , _addFromJson(std::move(addFromJson))
    , _fileName(fileName)
    , _elements(std::move(elements))
    , _didLoad(std::move(didLoad))
    , _clear(std::move(clear))
    , _directory(directory)
    , _failedWriteRetry(new QTimer(this))
    , _fileStore(fileName, directory) {
    _failedWriteRetry->setSingleShot(true);
    connect(_failedWriteRetry, &QTimer::timeout, this, &ElementStorageManager::save);
}

QString ElementStorageManager::archiveFileName(const QString& fileName, const QDateTime& time, int number) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    return stem + QLatin1Char('-') + time.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) +
           (number > 1 ? QLatin1Char('-') + QString::number(number) : QString()) + QLatin1Char('.') +
           extension;
}

void ElementStorageManager::load() {
    qCDebug(lcElementStorageManager).noquote()
        << QStringLiteral("load(): awaiting readiness for file ") + _fileName;
    _fileStore.whenReady([this] {
        if (!_fileStore.readProblem().isEmpty())
            _setProblem(_fileStore.readProblem());
        _loadNow();
    });
}

std::string ElementStorageManager::_idOf(const Json& element) const {
    return _elementId ? _elementId(element) : vn_json::dumpJson(element);
}

QString ElementStorageManager::_newestArchivePath() const {
    const qsizetype dot = _fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? _fileName : _fileName.left(dot);
    const QString extension = dot < 0 ? QString() : _fileName.mid(dot);
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                     QStringLiteral(R"(-(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d)(?:-(\d+))?)") +
                                     QRegularExpression::escape(extension) + QStringLiteral("$"));
    QString newest;
    std::pair<QString, int> newestKey;
    const QStringList names = QFileInfo(_fileStore.filePath()).dir().entryList(QDir::Files);
    for (const QString& name : names) {
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const std::pair<QString, int> key{match.captured(1),
                                          match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()};
        if (newest.isEmpty() || key > newestKey) {
            newest = name;
            newestKey = key;
        }
    }
    return newest.isEmpty() ? QString() : QFileInfo(_fileStore.filePath()).dir().filePath(newest);
}

void ElementStorageManager::_loadNow() {
    vn_json::Json& data = _fileStore.data();
    const auto entry = data.find(itemKey);
    vn_json::Json list = vn_json::Json::array();
    if (entry != data.end() && !entry->is_null()) {
        bool readable = entry->is_array();
        if (readable) {
            for (const auto& element : *entry)
                readable = readable && element.is_object();
        }
        if (readable)
            list = *entry;
        else {
            _fileStore.moveAside(QStringLiteral("holds an \"all\" that is not a list of objects"));
            if (!_fileStore.readProblem().isEmpty())
                _setProblem(_fileStore.readProblem());
        }
    }
    qCDebug(lcElementStorageManager).noquote()
        << QStringLiteral("_loadNow(): got data from file ") + _fileName;
    // A crash between writing an archive and writing the shortened list, or a list that could
    // not be written after its archive was, leaves the file older than its newest archive: what
    // that archive holds is not loaded a second time.
    std::unordered_set<std::string> archivedIds;
    if (!list.empty()) {
        const QString archive = _newestArchivePath();
        if (!archive.isEmpty() &&
            QFileInfo(archive).lastModified() >= QFileInfo(_fileStore.filePath()).lastModified()) {
            const auto read = vn_storage_repository::stored_file::readObject(archive);
            const auto archived = read.object.find(itemKey);
            if (archived != read.object.end() && archived->is_array()) {
                for (const auto& element : *archived) {
                    if (element.is_object())
                        archivedIds.insert(_idOf(element));
                }
            }
        }
    }
    _clear();
    std::size_t dropped = 0;
    for (const auto& element : list) {
        if (!archivedIds.empty() && archivedIds.count(_idOf(element)) > 0) {
            ++dropped;
            continue;
        }
        _addFromJson(element);
    }
    if (dropped > 0)
        qCWarning(lcElementStorageManager).noquote()
            << QStringLiteral("_loadNow(): ") + QString::number(dropped) +
                   QStringLiteral(" elements of file ") + _fileName +
                   QStringLiteral(
                       " are already in its newest archive (the app stopped between the two writes); "
                       "not loaded again");
    // The owner holds the elements now; every save sets the list anew.
    data[itemKey] = vn_json::Json::array();
    _hasLoaded = true;
    _didLoad();
    emit loaded();
}

void ElementStorageManager::save() {
    if (_failedWriteRetry->isActive()) {
        // The last write failed and its retry is due: that retry writes the owner's elements as
        // they are then, covering this change. Writing earlier would try a full disk at the
        // pace of the POS's polls instead of the growing pause.
        return;
    }
    if (_writeMutex) {
        qCDebug(lcElementStorageManager).noquote()
            << QStringLiteral("save(): hit write-mutex for file ") + _fileName;
        // Saves that meet a write in flight share one retry: it writes the owner's elements as
        // they are when it runs, which covers every change made until then. One retry per
        // blocked save would pile up under a steady stream of polls and keep the disk busy
        // long after the stream has stopped.
        if (_pendingRetries == 0) {
            ++_pendingRetries;
            QTimer::singleShot(retryDelay, this, [this] {
                --_pendingRetries;
                save();
            });
        }
        return;
    }
    _writeMutex = true;
    qCDebug(lcElementStorageManager).noquote()
        << QStringLiteral("save(): awaiting readiness for file ") + _fileName;
    _fileStore.whenReady([this] { _saveNow(); });
}

void ElementStorageManager::_saveNow() {
    emit writeStarted();
    if (_elementTexts) {
        const std::vector<std::string> texts = _elementTexts();
        if (texts.size() < archiveThreshold) {
            _saveTexts(texts);
            return;
        }
    }
    std::vector<vn_json::Json> list = _elements();
    // A file that is never written gets no archive either: each save would archive anew.
    if (list.size() >= archiveThreshold && _fileStore.readProblem().isEmpty()) {
        _saveArchiveThenList(std::move(list));
        return;
    }
    _writeList(std::move(list), {});
}

void ElementStorageManager::_saveTexts(const std::vector<std::string>& texts) {
    // The bytes the JSON writer would give for the file's object with the list in place,
    // joined from the owner's texts.
    std::size_t size = 16;
    for (const auto& text : texts)
        size += text.size() + 1;
    std::string file;
    file.reserve(size);
    const auto appendList = [&] {
        file += '[';
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0)
                file += ',';
            file += texts[i];
        }
        file += ']';
    };
    vn_json::Json& data = _fileStore.data();
    if (!data.contains(itemKey))
        data[itemKey] = vn_json::Json::array();
    file += '{';
    bool first = true;
    for (const auto& [key, value] : data.items()) {
        if (!first)
            file += ',';
        first = false;
        file += vn_json::dumpJson(vn_json::Json(key));
        file += ':';
        if (key == itemKey)
            appendList();
        else
            file += vn_json::dumpJson(value);
    }
    file += '}';
    _fileStore.writeText(std::move(file),
                         [this](bool ok, const QString& error) { _finishWrite(ok, error, {}); });
}

void ElementStorageManager::_saveArchiveThenList(std::vector<vn_json::Json> list) {
    // The archive takes everything after the first `keepCount` (the owner gives the newest
    // first) and is on disk, complete, before the list in the file is cut.
    vn_json::Json archive = vn_json::Json::object();
    archive[itemKey] = vn_json::Json::array();
    std::vector<std::string> archivedIds;
    archivedIds.reserve(list.size() - keepCount);
    for (auto it = list.begin() + keepCount; it != list.end(); ++it) {
        archivedIds.push_back(_idOf(*it));
        archive[itemKey].push_back(*it);
    }
    const std::string text = vn_json::dumpJson(archive);
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString directory = QFileInfo(_fileStore.filePath()).absolutePath();
    const QString fileName = _fileName;
    const QDateTime time = QDateTime::currentDateTime();
    const std::size_t count = archivedIds.size();

    struct Result {
        bool ok = false;
        QString name;
        QString error;
    };
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this,
            [this, watcher, count, list = std::move(list), archivedIds = std::move(archivedIds)]() mutable {
                const Result result = watcher->result();
                watcher->deleteLater();
                if (result.ok) {
                    qCDebug(lcElementStorageManager).noquote()
                        << QStringLiteral("_saveArchiveThenList(): saved and flushed last ") +
                               QString::number(count) + QStringLiteral(" elements to archive-file ") +
                               result.name;
                    emit archived(result.name, true);
                    list.resize(keepCount);
                    _writeList(std::move(list), std::move(archivedIds));
                    return;
                }
                // The file keeps every element, so nothing is lost; the next save tries again.
                qCCritical(lcElementStorageManager).noquote()
                    << QStringLiteral("_saveArchiveThenList(): could not write an archive of file ") +
                           _fileName + QStringLiteral(" - ") + result.error +
                           QStringLiteral("; the file keeps all elements");
                emit archived(result.name, false);
                _writeList(std::move(list), {});
            });
    watcher->setFuture(QtConcurrent::run([directory, fileName, time, bytes = std::move(bytes)] {
        Result result;
        result.name = archiveFileName(fileName, time);
        result.ok = vn_storage_repository::stored_file::writeNewFile(
            directory, [&](int number) { return archiveFileName(fileName, time, number); }, bytes,
            &result.name, &result.error);
        return result;
    }));
}

void ElementStorageManager::_writeList(std::vector<vn_json::Json> list,
                                       std::vector<std::string> archivedIds) {
    vn_json::Json all = vn_json::Json::array();
    for (auto& element : list)
        all.push_back(std::move(element));
    _fileStore.data()[itemKey] = std::move(all);
    _fileStore.write([this, archivedIds = std::move(archivedIds)](bool ok, const QString& error) {
        // Only the list is kept in memory by the owner.
        _fileStore.data()[itemKey] = vn_json::Json::array();
        _finishWrite(ok, error, archivedIds);
    });
}

void ElementStorageManager::_finishWrite(bool ok, const QString& error,
                                         const std::vector<std::string>& archivedIds) {
    if (ok)
        qCDebug(lcElementStorageManager).noquote()
            << QStringLiteral("_finishWrite(): saved and flushed file ") + _fileName;
    // What the archive holds leaves the owner even when the list could not be written: the
    // archive has it, and the next load drops it from the older list in the file.
    if (!archivedIds.empty())
        _dropArchived(archivedIds);
    _writeMutex = false;
    _lastWriteSucceeded = ok;
    if (ok) {
        _failedWrites = 0;
        _failedWriteRetry->stop();
        _setProblem(QString());
    } else {
        _setProblem(error.isEmpty() ? QStringLiteral("cannot be written") : error);
        // A file that could not be read is never written; any other failure is tried again by
        // itself, so the file catches up without waiting for the next change.
        if (_fileStore.readProblem().isEmpty()) {
            const std::chrono::milliseconds pause = std::min<std::chrono::milliseconds>(
                _firstRetryDelay * (1 << std::min(_failedWrites, 16)), _maxRetryDelay);
            ++_failedWrites;
            qCWarning(lcElementStorageManager).noquote()
                << QStringLiteral("_finishWrite(): file ") + _fileName +
                       QStringLiteral(" is behind; trying again in ") + QString::number(pause.count()) +
                       QStringLiteral(" ms");
            _failedWriteRetry->start(pause);
        }
    }
    emit saved(ok);
}

void ElementStorageManager::_dropArchived(const std::vector<std::string>& archivedIds) {
    // The owner gives up what is now in the archive; changes it made while the two files were
    // written stay.
    const std::unordered_set<std::string> ids(archivedIds.begin(), archivedIds.end());
    const std::vector<vn_json::Json> current = _elements();
    _clear();
    for (const auto& element : current) {
        if (ids.count(_idOf(element)) == 0)
            _addFromJson(element);
    }
    _didLoad();
    emit loaded();
}

void ElementStorageManager::_setProblem(const QString& problem) {
    // A file that could not be read stays behind for the whole run, whatever a write says.
    const QString next = _fileStore.readProblem().isEmpty() ? problem : _fileStore.readProblem();
    if (next == _problem)
        return;
    _problem = next;
    emit problemChanged(_problem);
}

} // namespace vn_vedavodo
