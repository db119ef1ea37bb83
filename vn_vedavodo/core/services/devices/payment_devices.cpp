/*
 * Turns a registry entry into the device that serves it. deviceKindOf() decides from the variant's
 * alternative, and the lane key and the device object are both chosen by its answer, so they agree
 * for the same entry. Both fall back to the simulated card where there is no kind.
 */
#include "core/services/devices/payment_devices.h"

#include "core/services/devices/cash_recycler_device.h"
#include "core/services/devices/simulated_card_device.h"
#include "vn_easyzvt/easyzvt.h"

namespace vn_vedavodo {

using start_rules::DeviceKind;

std::optional<DeviceKind> deviceKindOf(const DeviceEntry& entry) {
    if (const auto* terminal = std::get_if<EcTerminal>(&entry))
        return terminal->isReal() ? DeviceKind::zvtCard : DeviceKind::simulatedCard;
    if (std::holds_alternative<CashGuardDevice>(entry))
        return DeviceKind::cashRecycler;
    // Reached for std::monostate: "no device" stays distinguishable from a simulated terminal for
    // callers that ask for the kind.
    return std::nullopt;
}

QString laneKeyOf(const DeviceEntry& entry) {
    switch (deviceKindOf(entry).value_or(DeviceKind::simulatedCard)) {
    case DeviceKind::zvtCard:
        // The prefix keeps lanes of different kinds apart: a terminal and a recycler that both
        // have id "1" get "zvt:1" and "cash:1". std::get cannot throw, as the kind came from the
        // same alternative.
        return QStringLiteral("zvt:") + std::get<EcTerminal>(entry).terminalId;
    case DeviceKind::cashRecycler:
        return QStringLiteral("cash:") + std::get<CashGuardDevice>(entry).id;
    case DeviceKind::simulatedCard:
        break;
    }
    return QStringLiteral("easyzvt");
}

std::unique_ptr<PaymentDevice> makePaymentDevice(const DeviceEntry& entry, const DeviceContext& context,
                                                 const DeviceServices& services) {
    switch (deviceKindOf(entry).value_or(DeviceKind::simulatedCard)) {
    case DeviceKind::zvtCard: {
        // The callback below captures this reference and not `services`, so it does not depend on
        // that struct living on; the VnEasyzvt object must outlive the device.
        vn_easyzvt::VnEasyzvt& easyzvt = services.easyzvt;
        return std::make_unique<ZvtCardDevice>(
            context,
            ZvtCardDevice::Dependencies{
                services.terminals, services.zvtPreferences,
                [&easyzvt](const vn_easyzvt::EasyZvtRegOutput& output) { easyzvt.showRegOutput(output); },
                services.serialPorts},
            std::get<EcTerminal>(entry).terminalId);
    }
    case DeviceKind::cashRecycler:
        return std::make_unique<CashRecyclerDevice>(context, services.cashGuard,
                                                    std::get<CashGuardDevice>(entry).id);
    case DeviceKind::simulatedCard:
        break;
    }
    return std::make_unique<SimulatedCardDevice>(context, services.easyzvt, services.terminals);
}

} // namespace vn_vedavodo
