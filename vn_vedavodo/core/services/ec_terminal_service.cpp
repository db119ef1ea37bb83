/*
 * Keeps the card terminals in memory by id and stores them in two places: their settings in a JSON
 * file, their passwords in the secure store. Loading fills the list from the file first; then each
 * terminal's password is either moved from the file to the secure store or read from there, and
 * listeners are told once the last of these steps has ended. Saving and deleting change memory at
 * once, while the secure store answers later through callbacks. Those callbacks therefore check
 * whether the entry they were started for still stands.
 */
#include "core/services/ec_terminal_service.h"

#include "core/logging/log_categories.h"

#include "vn_json/vn_json_impl.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vn_vedavodo {

using vn_json::Json;

EcTerminalService::EcTerminalService(SecureStore& secureStore, NewId newId, const QString& directory,
                                     QObject* parent)
    : QObject(parent)
    , _secureStore(secureStore)
    , _newId(std::move(newId))
    , _storageManager([this](const Json& json) { _addFromJson(json); }, QString::fromLatin1(fileName),
                      [this] { return _elements(); }, [this] { _didLoad(); },
                      [this] {
                          // All three containers are keyed by the same terminal ids and have to be
                          // emptied together, or a leftover password or read mark would be applied
                          // to newly loaded entries.
                          _terminals.clear();
                          _filePasswords.clear();
                          _passwordReads.clear();
                      },
                      directory) {
    Q_ASSERT(_newId);
    // Loading starts in the constructor's body, when every member the callbacks touch has been
    // constructed.
    _storageManager.load();
}

QString EcTerminalService::passwordKey(const QString& terminalId) {
    // The id is the only link between a terminal and its password, so an entry whose id changes
    // loses its stored password.
    return QString::fromLatin1(passwordKeyPrefix) + terminalId;
}

EcTerminal EcTerminalService::createNewTerminal(const QString& name) {
    EcTerminal terminal;
    terminal.name = name;
    return terminal;
}

void EcTerminalService::_addFromJson(const Json& json) {
    EcTerminal terminal(json);
    if (_terminals.contains(terminal.terminalId)) {
        // A hand-edited file may name one terminal twice: the first stays, and the second can
        // neither replace it nor touch its password.
        qCWarning(lcEcTerminalService).noquote()
            << QStringLiteral("_addFromJson(): a second terminal with id ") + terminal.terminalId +
                   QStringLiteral(" in ") + QString::fromLatin1(fileName) + QStringLiteral(" is skipped: ") +
                   terminal.toString();
        return;
    }
    // Files written by earlier versions hold the password; it moves to the secure store on load.
    // A null password (or none) is not a password in the file: the secure store keeps its own.
    const auto password = json.is_object() ? json.find("password") : json.end();
    // An empty string counts as a password in the file and will be written to the secure store;
    // only null, another type or a missing key leaves the store's own value in force.
    if (password != json.end() && password->is_string())
        _filePasswords.insert(terminal.terminalId, terminal.password);
    else
        _filePasswords.remove(terminal.terminalId);
    _terminals.insert(terminal.terminalId, terminal);
    _logCheck(QStringLiteral("_addFromJson()"), terminal);
}

// Only warns and changes nothing, so an entry with problems is still loaded or saved.
void EcTerminalService::_logCheck(const QString& function, const EcTerminal& terminal) {
    // The entry stays as it was written: the file keeps what an installer wrote, and a later
    // version that has the missing link reads it as meant.
    const EcTerminalCheck check = checkEcTerminal(terminal);
    if (!check.usable())
        qCWarning(lcEcTerminalService).noquote()
            << function + QStringLiteral(": terminal ") + terminal.terminalId +
                   QStringLiteral(" is not usable (") + check.problems() +
                   QStringLiteral("); it takes no payment until staff correct it: ") + terminal.toString();
    if (check.driverWithoutLink)
        qCWarning(lcEcTerminalService).noquote()
            << function + QStringLiteral(": terminal ") + terminal.terminalId +
                   QStringLiteral(" asks for ZVT on a serial port, which the app cannot reach a terminal "
                                  "over yet; its payments run simulated: ") +
                   terminal.toString();
}

QList<EcTerminal> EcTerminalService::allTerminals() const {
    QList<EcTerminal> listed = _terminals.values();
    std::sort(listed.begin(), listed.end(), listedBefore);
    return listed;
}

std::vector<Json> EcTerminalService::_elements() const {
    // In list order, not the hash's: the file does not reorder itself at every save.
    const QList<EcTerminal> listed = allTerminals();
    std::vector<Json> list;
    list.reserve(static_cast<std::size_t>(listed.size()));
    for (const EcTerminal& terminal : listed) {
        Json json = terminal.toJson();
        // Only a password that came from the file and is not yet in the secure store stays there.
        if (const auto it = _filePasswords.constFind(terminal.terminalId); it != _filePasswords.constEnd())
            json["password"] = vn_json::toJsonString(*it);
        list.push_back(std::move(json));
    }
    return list;
}

void EcTerminalService::_didLoad() {
    // Each load gets its own number, and callbacks compare theirs with the current one. If a
    // second load starts while answers to the first are outstanding, those return early, which is
    // also why the step count can restart at 0.
    const int generation = ++_loadGeneration;
    _pendingLoadSteps = 0;
    _movedPasswords = false;
    const QList<QString> ids = _terminals.keys();
    for (const QString& id : ids) {
        // One step per terminal, whichever branch it takes: two passwords to move and one to read
        // make 3, and the third answer finishes the load. The answers must come after this loop;
        // one that ran inside it would bring the count to 0 too early.
        ++_pendingLoadSteps;
        if (_filePasswords.contains(id)) {
            const QString password = _filePasswords.value(id);
            _secureStore.write(
                passwordKey(id), password, this,
                [this, generation, id, password](const SecureStoreResult& result) {
                    if (generation != _loadGeneration)
                        return;
                    if (result.ok()) {
                        // Staff may have saved another password while the write was under way, so
                        // the file's entry goes only if it is still the one written. For a missing
                        // entry value() returns an empty string, which equals an empty password;
                        // the count from remove() rules that case out.
                        if (_filePasswords.value(id) == password && _filePasswords.remove(id) > 0)
                            _movedPasswords = true;
                    } else {
                        qCWarning(lcEcTerminalService).noquote()
                            << QStringLiteral("_didLoad(): could not move the password of terminal ") + id +
                                   QStringLiteral(" to the secure store; it stays in the file: ") +
                                   result.error;
                    }
                    _loadStepDone();
                });
        } else {
            // Marks the password as awaited. saveTerminal() and deleteTerminal() take the mark
            // away, so that a late answer cannot undo what they did.
            _passwordReads.insert(id);
            _secureStore.read(passwordKey(id), this, [this, generation, id](const SecureStoreResult& result) {
                if (generation != _loadGeneration)
                    return;
                // Without the mark the answer is dropped: it would replace a newer password, or
                // operator[] would bring a deleted terminal back as an empty entry.
                if (_passwordReads.remove(id)) {
                    if (result.ok()) {
                        _terminals[id].password = result.value;
                    } else if (result.status == SecureStoreResult::Status::Failed) {
                        qCWarning(lcEcTerminalService).noquote()
                            << QStringLiteral("_didLoad(): the password of terminal ") + id +
                                   QStringLiteral(" could not be read and counts as empty: ") + result.error;
                    }
                }
                // Counted even when the answer was dropped or failed; otherwise the load would
                // never be reported as finished.
                _loadStepDone();
            });
        }
    }
    // With no terminals no callback will ever come, so the end of the load is announced here.
    if (_pendingLoadSteps == 0) {
        qCDebug(lcEcTerminalService).noquote() << "_didLoad(): no terminals";
        _markPasswordsLoaded();
        emit changed();
    }
}

void EcTerminalService::_loadStepDone() {
    if (--_pendingLoadSteps > 0)
        return;
    qCDebug(lcEcTerminalService).noquote() << QStringLiteral("_loadStepDone(): loaded ") +
                                                  QString::number(_terminals.size()) +
                                                  QStringLiteral(" terminals with their passwords");
    if (_movedPasswords) {
        _movedPasswords = false;
        qCInfo(lcEcTerminalService).noquote() << QStringLiteral("_loadStepDone(): passwords moved from ") +
                                                     QString::fromLatin1(fileName) +
                                                     QStringLiteral(" to the secure store");
        // One save after all steps writes the file without the moved passwords. Those that could
        // not be moved are still in _filePasswords, and _elements() writes them again.
        _storageManager.save();
    }
    _markPasswordsLoaded();
    emit changed();
}

void EcTerminalService::_markPasswordsLoaded() {
    // The signal goes out once in this object's life; a later reload is announced by changed()
    // alone.
    if (std::exchange(_passwordsLoaded, true))
        return;
    emit loadedWithPasswords();
}

void EcTerminalService::saveTerminal(EcTerminal& terminal) {
    // The new id is written into the caller's object, before the validity check, so the caller has
    // it even if nothing is stored.
    if (terminal.terminalId.isEmpty())
        terminal.terminalId = _newId();
    const QString id = terminal.terminalId;
    if (!terminal.valid()) {
        qCDebug(lcEcTerminalService).noquote()
            << QStringLiteral("saveTerminal(): terminal ") + id + QStringLiteral(" is not valid, not stored");
        return;
    }
    _logCheck(QStringLiteral("saveTerminal()"), terminal);
    _terminals.insert(id, terminal);
    // From now on the password given here counts, and a read still under way from loading must not
    // overwrite it.
    _passwordReads.remove(id);
    // A password from staff never goes to the file, not even while the old one waits there.
    if (_filePasswords.contains(id) && _filePasswords.value(id) != terminal.password)
        _filePasswords.remove(id);
    const QString password = terminal.password;
    // Memory already holds the new password and keeps it if this write fails. A copy in the file
    // is dropped only after the store has confirmed the same password, so it is not lost in
    // between; the second save then removes it from the file.
    _secureStore.write(
        passwordKey(id), password, this, [this, id, password](const SecureStoreResult& result) {
            if (!result.ok()) {
                qCWarning(lcEcTerminalService).noquote()
                    << QStringLiteral("saveTerminal(): could not store the password of terminal ") + id +
                           QStringLiteral(" in the secure store: ") + result.error;
                return;
            }
            if (_filePasswords.value(id) == password && _filePasswords.remove(id) > 0)
                _storageManager.save();
        });
    emit changed();
    _storageManager.save();
}

void EcTerminalService::deleteTerminal(const EcTerminal& terminal) {
    const QString id = terminal.terminalId;
    // The entry is found by id alone; the other fields of the argument do not matter, and an
    // unknown id does nothing.
    if (!_terminals.contains(id))
        return;
    _terminals.remove(id);
    _filePasswords.remove(id);
    _passwordReads.remove(id);
    _secureStore.remove(passwordKey(id), this, [id](const SecureStoreResult& result) {
        if (result.status == SecureStoreResult::Status::Failed)
            qCWarning(lcEcTerminalService).noquote()
                << QStringLiteral("deleteTerminal(): could not remove the password of terminal ") + id +
                       QStringLiteral(": ") + result.error;
    });
    emit changed();
    _storageManager.save();
}

std::optional<EcTerminal> EcTerminalService::getTerminal(const QString& terminalId) const {
    const auto it = _terminals.constFind(terminalId);
    // An invalid entry loaded from the file is still listed by allTerminals() but treated as not
    // found here. The caller gets a copy, whose password may still be empty while the load is
    // running.
    if (it == _terminals.constEnd() || !it->valid())
        return std::nullopt;
    return *it;
}

} // namespace vn_vedavodo
