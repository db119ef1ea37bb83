#pragma once

#include "core/services/devices/device_context.h"
#include "core/services/devices/payment_device.h"
#include "vn_easyzvt/easyzvt.h"

#include <optional>

namespace vn_vedavodo {

class EcTerminalService;

// The card payments of simulated terminals: easyZVT runs them (or its built-in simulation, which
// ends after a while), and the result alternates between success and a decline. easyZVT is one
// program, so one device serves every simulated terminal; while staff run easyZVT by hand on its
// page, it starts nothing.
class SimulatedCardDevice final : public PaymentDevice, public vn_easyzvt::VnEasyzvtActivityAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedCardDevice)

public:
    SimulatedCardDevice(DeviceContext context, vn_easyzvt::VnEasyzvt& easyzvt, EcTerminalService& terminals,
                        QObject* parent = nullptr);
    ~SimulatedCardDevice() override;

    [[nodiscard]] DeviceKind kind() const override { return DeviceKind::simulatedCard; }
    void run(const Transaction& transaction) override;
    void recover(const Transaction& transaction) override;
    [[nodiscard]] bool held() const override;

    // VnEasyzvtActivityAware
    void easyzvtBecameActive() override;
    void easyzvtBecameInactive() override;

private:
    void _easyzvtChanged();
    void _finishRunning(bool success);
    void _cancelRunning();

    DeviceContext _context;
    vn_easyzvt::VnEasyzvt& _easyzvt;
    EcTerminalService& _terminals;
    // The transaction easyZVT runs for this device.
    std::optional<Transaction> _running;
    // easyZVT runs, for this device or started by hand on its page.
    bool _easyzvtRunning = false;
    bool _nextSucceeds = true;
};

} // namespace vn_vedavodo
