#pragma once

#include "core/entities/cash_guard_device.h"
#include "core/entities/ec_terminal.h"
#include "core/entities/transaction_records.h"

#include <QDateTime>

#include <optional>

namespace vn_vedavodo {

// What an EC terminal said over ZVT about a card transaction, kept with it: the receipt number a
// reversal names, the trace that tells one terminal transaction from the next, and what the
// easyZVT page and the receipts show. `resultCode` is set once the terminal's status information
// has been written to disk (the booking point): a transaction still pending with a result code
// was decided by the terminal before the app stopped.
struct ZvtRecord {
    std::optional<std::int64_t> receiptNumber; // BMP 87
    std::optional<std::int64_t> trace;         // BMP 0B
    QString terminalId;                        // BMP 29
    QString maskedPan;
    QString cardType;
    QString aid;
    QString dateTime; // "yyyy-MM-ddTHH:mm:ss" as the terminal gave it
    std::optional<int> resultCode;
    // The app could not learn the terminal's result ("outcomeUnknown"): the terminal may have a
    // booking the app does not know, so its last transaction cannot be told apart from it.
    bool outcomeUnknown = false;
    // What the terminal said after this result was booked that staff must check ("notice"):
    // the booked result stands.
    QString notice;

    ZvtRecord() = default;
    explicit ZvtRecord(const vn_json::Json& json);
    // "receiptNumber", "trace", "terminalId", "maskedPan", "cardType", "aid", "dateTime",
    // "resultCode", "outcomeUnknown", "notice"; what is unknown or empty is left out.
    [[nodiscard]] vn_json::Json toJson() const;
    friend bool operator==(const ZvtRecord&, const ZvtRecord&) = default;
};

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
    // A card transaction run on a real terminal over ZVT.
    std::optional<ZvtRecord> zvt;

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
