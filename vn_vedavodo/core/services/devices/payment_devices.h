#pragma once

#include "core/entities/cash_guard_device.h"
#include "core/entities/ec_terminal.h"
#include "core/services/devices/device_context.h"
#include "core/services/devices/payment_device.h"
#include "core/services/devices/zvt_card_device.h"

#include <functional>
#include <memory>
#include <variant>

namespace vn_easyzvt {
class VnEasyzvt;
}

namespace vn_vedavodo {

class CashGuardService;
class EcTerminalService;

// A terminal or recycler as the registries hold it, or nothing.
using DeviceEntry = std::variant<std::monostate, EcTerminal, CashGuardDevice>;

// What the device objects are built from besides the context.
struct DeviceServices {
    EcTerminalService& terminals;
    CashGuardService& cashGuard;
    vn_easyzvt::VnEasyzvt& easyzvt;
    std::function<ZvtPreferences()> zvtPreferences;
    std::function<QStringList()> serialPorts;
};

// The one place that knows which kind of device takes an entry's transactions. A new way of
// taking money is a new PaymentDevice class and a line in each of these.
[[nodiscard]] std::optional<start_rules::DeviceKind> deviceKindOf(const DeviceEntry& entry);
// The lane an entry's transactions wait in: one per device; easyZVT is one program, so every
// simulated terminal shares its lane.
[[nodiscard]] QString laneKeyOf(const DeviceEntry& entry);
[[nodiscard]] std::unique_ptr<PaymentDevice>
makePaymentDevice(const DeviceEntry& entry, const DeviceContext& context, const DeviceServices& services);

} // namespace vn_vedavodo
