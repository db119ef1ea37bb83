#pragma once

#include "core/entities/cash_guard_device.h"
#include "core/entities/cash_guard_status.h"
#include "core/services/cash_outcome.h"
#include "core/services/devices/device_context.h"
#include "core/services/devices/payment_device.h"

#include <QCoro/QCoroFwd>
#include <QElapsedTimer>

#include <optional>

namespace vn_vedavodo {

class CashGuardService;

// Cash payments and payouts on one CashGuard recycler, through the CashGuard server; in its
// simulation mode the result alternates between success and an error. A payment is paid only on
// the recycler's own word on it; what the recycler does not tell ends as unknown.
class CashRecyclerDevice final : public PaymentDevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashRecyclerDevice)

public:
    CashRecyclerDevice(DeviceContext context, CashGuardService& cashGuard, QString deviceId,
                       QObject* parent = nullptr);

    [[nodiscard]] DeviceKind kind() const override { return DeviceKind::cashRecycler; }
    void run(const Transaction& transaction) override;
    void recover(const Transaction& transaction) override;

private:
    // Why the recycler is asked for a transaction's status.
    enum class Query { polling, afterFailedStart, atStartup };

    // Coroutines: each ends where it waits when this device is destroyed meanwhile.
    QCoro::Task<void> _start(Transaction transaction);
    QCoro::Task<void> _askOutcome(QString transactionId, Query why);
    void _poll();
    void _take(Query why, const CashGuardDeviceStatusData& data);
    void _judgePublished(const CashGuardDeviceStatusData& data);
    void _askAgainAfter(std::chrono::milliseconds wait, Query why);
    [[nodiscard]] QString _unknownMessage(const CashGuardDeviceStatusData& data) const;
    [[nodiscard]] QString _availabilityMessage(CashGuardAvailability availability) const;
    [[nodiscard]] bool _runs(const QString& transactionId) const;
    // The amount asked of the recycler: the price, negative for a refund (paid out).
    [[nodiscard]] std::int64_t _amount() const;
    void _finish(bool success, const QString& errorMessage = QString(),
                 const std::optional<CashGuardDeviceStatusResponse>& counted = std::nullopt);

    DeviceContext _context;
    CashGuardService& _cashGuard;
    QString _deviceId;
    std::optional<Transaction> _running;
    // Since when the recycler has told nothing about the running payment (invalid while it does).
    QElapsedTimer _unclearSince;
    bool _nextSucceeds = true;
};

} // namespace vn_vedavodo
