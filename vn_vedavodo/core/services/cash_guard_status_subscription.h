#pragma once

#include "core/entities/cash_guard_status.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vn_vedavodo {

class CashGuardService;

// One listener of the CashGuard status polling: the service polls while at least one of these
// lives, and every status data it publishes arrives on `statusData`.
class CashGuardStatusSubscription final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardStatusSubscription)

public:
    explicit CashGuardStatusSubscription(CashGuardService& service);
    ~CashGuardStatusSubscription() override;

signals:
    void statusData(const vn_vedavodo::CashGuardDeviceStatusData& data);

private:
    QPointer<CashGuardService> _service;
};

// A listener that folds the status data into a summary of all devices: the device count taken
// when it was created and the latest status of every device polled since.
class CashGuardServiceStatusSubscription final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardServiceStatusSubscription)

public:
    explicit CashGuardServiceStatusSubscription(CashGuardService& service);
    ~CashGuardServiceStatusSubscription() override;

signals:
    void serviceStatus(const vn_vedavodo::CashGuardServiceStatus& status);

private:
    int _numDevices = 0;
    QHash<QString, CashGuardDeviceStatus> _deviceStatuses;
    std::unique_ptr<CashGuardStatusSubscription> _deviceStatus;
};

} // namespace vn_vedavodo
