/*
 * Turns a finished run into text for people and logs. The two lookups choose among what the
 * terminal delivered and give an empty string when there is nothing; the two name functions give
 * fixed English words.
 */
#include "vn_zvt/session_result.h"

namespace vn_zvt {

QString SessionResult::resultText(Language language) const {
    // A text that is present but empty is passed over like a missing one, so that it cannot hide
    // the next source.
    if (abort && abort->extendedText && !abort->extendedText->isEmpty())
        return *abort->extendedText;
    if (statusInformation && statusInformation->additionalText &&
        !statusInformation->additionalText->isEmpty())
        return *statusInformation->additionalText;
    if (resultCode)
        return resultCodeText(*resultCode, language);
    return QString();
}

QString SessionResult::receiptText(ReceiptKind kind) const {
    // Searched from the back, so that of several receipts of one kind the latest wins.
    for (auto receipt = receipts.crbegin(); receipt != receipts.crend(); ++receipt)
        if (receipt->kind == kind)
            return receipt->text();
    return QString();
}

const char* sessionOutcomeName(SessionOutcome outcome) {
    switch (outcome) {
    case SessionOutcome::Completed:
        return "completed";
    case SessionOutcome::AbortedByTerminal:
        return "aborted by terminal";
    case SessionOutcome::Refused:
        return "refused";
    case SessionOutcome::Unknown:
        return "unknown";
    case SessionOutcome::NotConnected:
        return "not connected";
    case SessionOutcome::Failed:
        return "failed";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn about an enumerator without a case.
    return "?";
}

const char* sessionEndReasonName(SessionEndReason reason) {
    switch (reason) {
    case SessionEndReason::TerminalCompleted:
        return "terminal completed";
    case SessionEndReason::TerminalAborted:
        return "terminal aborted";
    case SessionEndReason::CommandRefused:
        return "command refused";
    case SessionEndReason::ConnectFailed:
        return "connect failed";
    case SessionEndReason::NoAnswer:
        return "no answer within T3";
    case SessionEndReason::ConnectionLost:
        return "connection lost";
    case SessionEndReason::ProtocolError:
        return "protocol error";
    case SessionEndReason::CompletionTimeout:
        return "no completion within T4";
    case SessionEndReason::StatusNotAcknowledged:
        return "status information not acknowledged in time";
    case SessionEndReason::StatusRefused:
        return "status information refused";
    }
    return "?";
}

} // namespace vn_zvt
