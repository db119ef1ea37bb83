/*
 * Ties the polling of the cash machines to object lifetime: creating a listener registers it with
 * the service and destroying it unregisters it, while a second class folds the published data into
 * one summary per answer.
 */
#include "core/services/cash_guard_status_subscription.h"

#include "core/services/cash_guard_service.h"

namespace vn_vedavodo {

CashGuardStatusSubscription::CashGuardStatusSubscription(CashGuardService& service)
    : _service(&service) {
    connect(&service, &CashGuardService::deviceStatusPublished, this,
            &CashGuardStatusSubscription::statusData);
    service._addListener();
}

CashGuardStatusSubscription::~CashGuardStatusSubscription() {
    // The QPointer turns null when the service is destroyed first.
    if (_service)
        _service->_removeListener();
}

CashGuardServiceStatusSubscription::CashGuardServiceStatusSubscription(CashGuardService& service)
    : _numDevices(static_cast<int>(service.allDevices().size()))
    , _deviceStatus(service.monitorAllDeviceStatus()) {
    connect(_deviceStatus.get(), &CashGuardStatusSubscription::statusData, this,
            [this](const CashGuardDeviceStatusData& data) {
                // Replaces the device's earlier status, so a device polled twice still counts
                // once.
                _deviceStatuses.insert(data.device.id, data.status());
                emit serviceStatus(CashGuardServiceStatus(_numDevices, _deviceStatuses));
            });
}

CashGuardServiceStatusSubscription::~CashGuardServiceStatusSubscription() = default;

} // namespace vn_vedavodo
