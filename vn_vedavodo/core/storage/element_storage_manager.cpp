#include "core/storage/element_storage_manager.h"

#include "core/logging/log_categories.h"

#include <QDateTime>
#include <QTimer>

namespace vn_vedavodo {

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
    , _fileStore(fileName, directory) {}

QString ElementStorageManager::archiveFileName(const QString& fileName, const QDateTime& time) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    return stem + QLatin1Char('-') + time.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QLatin1Char('.') +
           extension;
}

void ElementStorageManager::load() {
    qCDebug(lcElementStorageManager).noquote() << "load(): awaiting readiness for file " + _fileName;
    _fileStore.whenReady([this] { _loadNow(); });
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
        else
            _fileStore.moveAside(QStringLiteral("holds an \"all\" that is not a list of objects"));
    }
    qCDebug(lcElementStorageManager).noquote() << "load(): got data from file " + _fileName;
    _clear();
    for (const auto& element : list)
        _addFromJson(element);
    // The owner holds the elements now; every save sets the list anew.
    data[itemKey] = vn_json::Json::array();
    _didLoad();
    emit loaded();
}

void ElementStorageManager::save() {
    if (_writeMutex) {
        qCDebug(lcElementStorageManager).noquote() << "save(): hit write-mutex for file " + _fileName;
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
    qCDebug(lcElementStorageManager).noquote() << "save(): awaiting readiness for file " + _fileName;
    _fileStore.whenReady([this] { _saveNow(); });
}

void ElementStorageManager::_saveNow() {
    if (_elementTexts) {
        const std::vector<std::string> texts = _elementTexts();
        if (texts.size() < archiveThreshold) {
            _saveTexts(texts);
            return;
        }
    }
    std::vector<vn_json::Json> list = _elements();
    bool archiveHappened = false;
    if (list.size() >= archiveThreshold) {
        std::vector<vn_json::Json> archive(std::make_move_iterator(list.begin() + keepCount),
                                           std::make_move_iterator(list.end()));
        list.resize(keepCount);
        _saveArchive(std::move(archive));
        archiveHappened = true;
    }
    vn_json::Json all = vn_json::Json::array();
    for (auto& element : list)
        all.push_back(std::move(element));
    _fileStore.data()[itemKey] = std::move(all);
    _fileStore.write([this, archiveHappened](bool ok) { _finishWrite(ok, archiveHappened); });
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
    _fileStore.writeText(std::move(file), [this](bool ok) { _finishWrite(ok, false); });
}

void ElementStorageManager::_finishWrite(bool ok, bool archiveHappened) {
    if (ok)
        qCDebug(lcElementStorageManager).noquote() << "save(): saved and flushed file " + _fileName;
    if (archiveHappened)
        _loadNow();
    _writeMutex = false;
    _lastWriteSucceeded = ok;
    emit saved(ok);
}

void ElementStorageManager::_saveArchive(std::vector<vn_json::Json> list) {
    const QString name = archiveFileName(_fileName, QDateTime::currentDateTime());
    auto* store = new JsonFileStore(name, _directory, this);
    const std::size_t count = list.size();
    store->whenReady([this, store, name, count, list = std::move(list)]() mutable {
        vn_json::Json all = vn_json::Json::array();
        for (auto& element : list)
            all.push_back(std::move(element));
        store->data()[itemKey] = std::move(all);
        store->write([this, store, name, count](bool ok) {
            if (ok)
                qCDebug(lcElementStorageManager).noquote() << "_saveArchive(): saved and flushed last " +
                                                                  QString::number(count) +
                                                                  " elements to archive-file " + name;
            else
                qCCritical(lcElementStorageManager).noquote()
                    << "_saveArchive(): could not write archive-file " + name;
            emit archived(name, ok);
            store->deleteLater();
        });
    });
}

} // namespace vn_vedavodo
