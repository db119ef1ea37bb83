#include "core/services/autostart_service.h"

#include "core/logging/log_categories.h"

#include <QLoggingCategory>

namespace vn_vedavodo {

namespace {
const QString autostartKey = QStringLiteral("autostart");
constexpr bool autostartDefault = true;
} // namespace

AutostartService::AutostartService(vn_storage_repository::VnStorageRepository& repository, QObject* parent)
    : QObject(parent)
    , _repository(repository) {}

void AutostartService::initialize() {}

bool AutostartService::isEnabled() const {
    return _repository.initAndGetBool(autostartKey, autostartDefault);
}

void AutostartService::setEnabled(bool enabled) {
    const bool before = isEnabled();
    (void)_repository.setBool(autostartKey, enabled);
    qCDebug(lcAutostartService).noquote() << "setEnabled():" << enabled;
    if (before != enabled)
        emit changed();
}

} // namespace vn_vedavodo
