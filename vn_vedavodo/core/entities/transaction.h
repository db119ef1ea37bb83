#pragma once

#include "core/entities/cash_guard_device.h"
#include "core/entities/ec_terminal.h"
#include "core/entities/transaction_records.h"

#include <QDateTime>

#include <optional>

namespace vn_vedavodo {

// One run of a start request on one device, kept with its result. It holds its own copies of
// the device and the request, taken when it was created.
class Transaction final : public vn_json::VnJsonEncodable {
public:
    Transaction() = default; // the "none found" transaction: never valid
    explicit Transaction(const vn_json::Json& json);

    QString transactionId;
    QDateTime timeCreated;
    std::optional<EcTerminal> terminal;
    std::optional<CashGuardDevice> cashGuardDevice;
    TransactionStartRequest startRequest;
    std::optional<TransactionStatusResponse> finalStatusResponse;
    // Started from the app's own pages (a terminal's or a recycler's test payment), not a sale.
    bool test = false;
    // Run while CashGuard's simulation mode was on: no money moved.
    bool simulated = false;
    // A finished cash transaction: what the customer put in and what the recycler gave back, in
    // cents, as the recycler reported them.
    std::optional<std::int64_t> insertedAmount;
    std::optional<std::int64_t> changeDispensed;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] bool isPending() const { return !finalStatusResponse.has_value(); }
    [[nodiscard]] QString deviceId() const;
    [[nodiscard]] vn_json::Json toJson() const override;
    [[nodiscard]] QString toString() const;

    // Newest first; equal times by identifier in ascending text order.
    [[nodiscard]] static bool newerFirst(const Transaction& a, const Transaction& b);
    friend bool operator==(const Transaction& a, const Transaction& b) {
        return a.transactionId == b.transactionId;
    }
};

// "2024-03-01T12:30:45.123": local time, milliseconds, no zone.
QString isoLocalDateTime(const QDateTime& time);

} // namespace vn_vedavodo
