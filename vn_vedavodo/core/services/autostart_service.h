#pragma once

#include "core/services/autostart_entry.h"
#include "vn_storage_repository/storage_repository.h"

#include <QObject>

#include <memory>

namespace vn_vedavodo {

// The autostart switch: the setting "autostart" (default on), which the customer display app
// also receives with every greeting and language change, and the platform's entry that starts
// the app at login, kept in line with it.
class AutostartService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutostartService)

public:
    // Without `entry` only the setting is kept (tests, tools).
    explicit AutostartService(vn_storage_repository::VnStorageRepository& repository,
                              std::unique_ptr<AutostartEntry> entry = nullptr, QObject* parent = nullptr);
    ~AutostartService() override;

    // The start-up step: brings the platform's entry in line with the setting.
    void initialize();

    // The setting "autostart"; an absent setting is written back as true.
    [[nodiscard]] bool isEnabled() const;
    // Writes the setting (not awaited), creates or removes the entry, and notifies listeners when
    // the flag or the entry's problem changes. False when the entry could not follow.
    bool setEnabled(bool enabled);

    // Where the platform's entry lives; empty when there is none.
    [[nodiscard]] QString entryLocation() const;
    // Why the entry does not follow the setting; empty when it does.
    [[nodiscard]] QString problem() const { return _problem; }

signals:
    void changed();

private:
    bool _applyEntry(bool enabled);

    vn_storage_repository::VnStorageRepository& _repository;
    std::unique_ptr<AutostartEntry> _entry;
    QString _problem;
};

} // namespace vn_vedavodo
