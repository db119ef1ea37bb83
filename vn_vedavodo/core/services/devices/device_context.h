#pragma once

#include "core/clock.h"
#include "core/services/ui_texts.h"

#include <chrono>

namespace vn_vedavodo {

class TransactionLedger;

// The timings of the devices' flows; tests make them short.
struct TransactionTimings {
    std::chrono::milliseconds cashFirstPoll{2000};
    std::chrono::milliseconds cashPoll{200};
    // A final status is told to the POS once the file holds it, or after this long of failed
    // writes, so that a disk that cannot be written never leaves the POS waiting for good.
    std::chrono::milliseconds unsavedResultLimit{30000};
    // While the recycler cannot say what became of a cash payment (server not reached, status
    // of another transaction), it is asked again after `cashOutcomeRetry`, for at most
    // `cashOutcomeLimit`; then the outcome is unknown and staff must check the recycler.
    std::chrono::milliseconds cashOutcomeRetry{2000};
    std::chrono::milliseconds cashOutcomeLimit{60000};
    // A real terminal over ZVT: connecting, every acknowledgement (T3, also the time the result
    // may take to reach the disk before the terminal is told it is booked) and the terminal's
    // final word (T4, restarted by each status it sends).
    std::chrono::milliseconds zvtConnect{5000};
    std::chrono::milliseconds zvtT3{5000};
    std::chrono::milliseconds zvtT4{180000};
    // A payment's own limit from its start, whatever the terminal keeps saying (then the app
    // aborts, asks the terminal and ends as unknown).
    std::chrono::milliseconds zvtRunLimit{std::chrono::minutes(10)};
    // Asking a terminal what became of a transaction: while it cannot be reached, again after
    // `zvtRecoveryRetry`, for at most `zvtRecoveryLimit`.
    std::chrono::milliseconds zvtRecoveryRetry{5000};
    std::chrono::milliseconds zvtRecoveryLimit{std::chrono::minutes(2)};
};

// What every device is given: the ledger, the texts, the clock and the timings. Nothing in it
// is a device's state.
struct DeviceContext {
    TransactionLedger& ledger;
    UiTexts texts;
    const Clock& clock;
    TransactionTimings timings;
};

} // namespace vn_vedavodo
