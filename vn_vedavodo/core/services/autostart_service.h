#pragma once

#include "vn_storage_repository/storage_repository.h"

#include <QObject>

namespace vn_vedavodo {

// The autostart flag that the customer display app receives with every greeting and language
// change. It lives only in the setting "autostart" (default on); the app itself does nothing
// else with it.
class AutostartService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutostartService)

public:
    explicit AutostartService(vn_storage_repository::VnStorageRepository& repository,
                              QObject* parent = nullptr);

    // The start-up step; there is nothing to register on this platform.
    void initialize();

    // The setting "autostart"; an absent setting is written back as true.
    [[nodiscard]] bool isEnabled() const;
    // Writes the setting (not awaited) and notifies listeners when the flag changes.
    void setEnabled(bool enabled);

signals:
    void changed();

private:
    vn_storage_repository::VnStorageRepository& _repository;
};

} // namespace vn_vedavodo
