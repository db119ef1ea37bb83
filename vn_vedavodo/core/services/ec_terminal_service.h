#pragma once

#include "core/entities/ec_terminal.h"
#include "core/security/secure_store.h"
#include "core/storage/element_storage_manager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vn_vedavodo {

// The EC terminals of the shop, by `terminalId`, kept in "ec_terminals.json" with their passwords
// in the secure store. `changed()` is emitted after every stored change and after every load.
class EcTerminalService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EcTerminalService)

public:
    // Gives a new permanent identifier (a version-1 UUID).
    using NewId = std::function<QString()>;

    static constexpr const char* fileName = "ec_terminals.json";
    static constexpr const char* passwordKeyPrefix = "ec_terminal_password_";

    // Starts loading the file from `directory` (the documents folder when empty).
    EcTerminalService(SecureStore& secureStore, NewId newId, const QString& directory = QString(),
                      QObject* parent = nullptr);

    // The secure-store key of a terminal's password.
    [[nodiscard]] static QString passwordKey(const QString& terminalId);

    // A terminal with this name and every other field at its default; not stored.
    [[nodiscard]] static EcTerminal createNewTerminal(const QString& name);

    // Gives `terminal` an identifier when it has none (even when it is not stored), then stores it
    // if it is usable (checkEcTerminal), replacing the terminal with the same identifier.
    void saveTerminal(EcTerminal& terminal);
    // Removes the terminal with this identifier and its password.
    void deleteTerminal(const EcTerminal& terminal);

    // A terminal that payments may use: stored and usable. An entry of the file that is not usable
    // (a port out of range, no address, written by hand) is listed but takes no payment.
    [[nodiscard]] std::optional<EcTerminal> getTerminal(const QString& terminalId) const;
    [[nodiscard]] bool hasTerminal(const QString& terminalId) const {
        return getTerminal(terminalId).has_value();
    }
    [[nodiscard]] bool hasTerminals() const { return !_terminals.isEmpty(); }
    [[nodiscard]] int terminalCount() const { return static_cast<int>(_terminals.size()); }
    // All terminals of the file, usable or not (for staff to see and fix), in list order
    // (listedBefore): the same order at every start, and the order of the file.
    [[nodiscard]] QList<EcTerminal> allTerminals() const;

    [[nodiscard]] ElementStorageManager& storageManager() { return _storageManager; }
    // The terminals' file was read and every terminal's password was asked of the secure store.
    [[nodiscard]] bool passwordsLoaded() const { return _passwordsLoaded; }

signals:
    void changed();
    // passwordsLoaded() became true.
    void loadedWithPasswords();

private:
    void _addFromJson(const vn_json::Json& json);
    // Warns of an entry that is not usable or whose driver has no link on its connection.
    void _logCheck(const QString& function, const EcTerminal& terminal);
    std::vector<vn_json::Json> _elements() const;
    void _didLoad();
    void _loadStepDone();
    void _markPasswordsLoaded();
    void _movePasswordToSecureStore(const QString& terminalId, const QString& password);

    SecureStore& _secureStore;
    NewId _newId;
    QHash<QString, EcTerminal> _terminals;
    // Passwords read from the file that the secure store does not hold yet. They stay in the file
    // (and only they) until the secure store has taken them, so a failing store loses nothing.
    QHash<QString, QString> _filePasswords;
    // Terminals whose password is being read after a load; a save in between wins.
    QSet<QString> _passwordReads;
    int _loadGeneration = 0;
    int _pendingLoadSteps = 0;
    bool _movedPasswords = false;
    bool _passwordsLoaded = false;
    ElementStorageManager _storageManager;
};

} // namespace vn_vedavodo
