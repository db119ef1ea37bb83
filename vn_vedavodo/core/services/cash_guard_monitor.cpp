// Status polling of CashGuardService: while anyone listens, every device is asked for its
// status one after the other; requestDeviceStatus() publishes the answers. One chain of ticks at most: a
// tick starts only from the poll timer, and the timer is started only while no tick runs.
#include "core/logging/log_categories.h"
#include "core/services/cash_guard_service.h"
#include "core/services/cash_guard_status_subscription.h"

namespace vn_vedavodo {

std::unique_ptr<CashGuardStatusSubscription> CashGuardService::monitorAllDeviceStatus() {
    return std::make_unique<CashGuardStatusSubscription>(*this);
}

std::unique_ptr<CashGuardServiceStatusSubscription> CashGuardService::monitorServiceStatus() {
    return std::make_unique<CashGuardServiceStatusSubscription>(*this);
}

void CashGuardService::_addListener() {
    if (++_listenerCount > 1)
        return;
    qCDebug(lcCashGuardService).noquote() << "_addListener(): first listener, polling starts";
    if (_tickRunning)
        _provokedDelay = _timings.firstPollDelay; // the running tick goes on and schedules the next
    else
        _pollTimer.start(_timings.firstPollDelay);
}

void CashGuardService::_removeListener() {
    if (--_listenerCount > 0)
        return;
    qCDebug(lcCashGuardService).noquote() << "_removeListener(): last listener gone, polling stops";
    _pollTimer.stop();
    _provokedDelay.reset();
}

void CashGuardService::provokeDeviceStatusUpdate(std::chrono::milliseconds after) {
    if (_listenerCount == 0)
        return;
    if (_tickRunning) {
        // Merged into the running tick: it schedules its successor no later than `after`.
        _provokedDelay = _provokedDelay ? std::min(*_provokedDelay, after) : after;
        return;
    }
    _pollTimer.start(after);
}

void CashGuardService::_deviceStatusTimerTick() {
    _tickRunning = true;
    _provokedDelay.reset();
    getPassword(this, [this](const QString& password) {
        auto devices = std::make_shared<const QList<CashGuardDevice>>(allDevices());
        _pollDevices(devices, 0, password, _timings.slowPollInterval);
    });
}

void CashGuardService::_pollDevices(std::shared_ptr<const QList<CashGuardDevice>> devices, qsizetype index,
                                    const QString& password, std::chrono::milliseconds nextInterval) {
    if (_listenerCount == 0) {
        _tickRunning = false;
        return;
    }
    if (index >= devices->size()) {
        _endTick(nextInterval);
        return;
    }
    requestDeviceStatus(
        devices->at(index), password, this,
        [this, devices, index, password, nextInterval](const CashGuardDeviceStatusData& data) {
            if (_listenerCount == 0) {
                _tickRunning = false;
                return;
            }
            std::chrono::milliseconds next = nextInterval;
            const CashGuardDeviceStatus status = data.status();
            if (status == CashGuardDeviceStatus::paymentOngoing ||
                status == CashGuardDeviceStatus::paymentSuccess ||
                status == CashGuardDeviceStatus::paymentFail)
                next = _timings.fastPollInterval;
            _pollDevices(devices, index + 1, password, next);
        });
}

void CashGuardService::_endTick(std::chrono::milliseconds nextInterval) {
    _tickRunning = false;
    if (_provokedDelay) {
        nextInterval = std::min(nextInterval, *_provokedDelay);
        _provokedDelay.reset();
    }
    _pollTimer.start(nextInterval);
}

} // namespace vn_vedavodo
