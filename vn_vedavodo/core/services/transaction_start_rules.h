#pragma once

#include "core/entities/transaction.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether a start request of the POS may be queued: rules without state, timers or devices, so
// that each reads as a table in its tests.
namespace vn_vedavodo::start_rules {

// The kinds of device a start request can name.
enum class DeviceKind { simulatedCard, zvtCard, cashRecycler };

// Whether a device of `kind` runs transactions of `type`: a card terminal also reprints, a
// recycler only takes and pays out cash.
[[nodiscard]] bool supports(DeviceKind kind, TransactionType type);

// What a start means beside the requests that are queued or running: the very same request again
// is the POS asking again (its call timed out, staff pressed twice) and must not charge twice; the
// same id, type and device with anything else is another sale that must not be taken for it.
enum class OpenMatch { none, retry, conflict };
[[nodiscard]] OpenMatch matchOpen(const TransactionStartRequest& request,
                                  const std::vector<TransactionStartRequest>& open);

// Whether one more request may wait for a device that `waiting` requests wait for already.
[[nodiscard]] bool queueHasRoom(std::size_t waiting, std::size_t maxWaiting);

// The cents of the refunds of `source` (a successful payment) that succeeded, or that are queued
// or running (`open`): `finished` holds the finished transactions to count from.
[[nodiscard]] std::int64_t refundedOrOpen(const Transaction& source,
                                          const std::vector<TransactionStartRequest>& open,
                                          const QList<Transaction>& finished);
// A refund never pays back more than is left of the payment, and never nothing.
[[nodiscard]] bool refundFits(std::int64_t refund, std::int64_t paid, std::int64_t refundedOrOpen);

// A real terminal reverses a whole payment by its own receipt number: on another terminal that
// number is another customer's payment. A part is refunded with the card, anywhere.
[[nodiscard]] bool reversalOnOtherTerminal(const TransactionStartRequest& refund, const Transaction& source,
                                           DeviceKind kind);

} // namespace vn_vedavodo::start_rules
