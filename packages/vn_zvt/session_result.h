#pragma once

// What one run of a command on the terminal came to (ZvtSession::finished).
//
// `outcome` says how the run ended as seen on the wire; `transactionBooked()` says whether money
// moved. They are separate because the terminal books a payment at the moment the cash register
// acknowledges its status information 04 0F, not at the completion: once that acknowledgement is
// out, the payment stands even if the connection breaks before the 06 0F, or the terminal ends with
// a 06 1E after all.

#include "vn_zvt/receipt_collector.h"
#include "vn_zvt/status_information.h"
#include "vn_zvt/status_texts.h"
#include "vn_zvt/terminal_messages.h"
#include "vn_zvt/zvt_link.h"

#include <QList>
#include <QString>

#include <optional>

namespace vn_zvt {

enum class SessionOutcome {
    // The terminal gave its final word 06 0F (for a command without completion, such as log-off:
    // its 80 00). `resultCode` is the status information's, 00 when the terminal sent none.
    Completed,
    // The terminal ended the command with 06 1E; `resultCode` and `resultText` say why
    // (declined, aborted at the terminal or after the cash register's 06 B0, ...).
    AbortedByTerminal,
    // The terminal answered the command 84 xx (`refusalErrorId`, e.g. 37 wrong password, 83 not
    // supported): it did not start it.
    Refused,
    // The command may have been carried out and the terminal's final word is missing: the
    // connection broke, the answer to the command or the completion did not come in time, or the
    // status information was not acknowledged. A payment in this state needs a look at the
    // terminal (Repeat Receipt with service byte 01 returns its last status information).
    Unknown,
    // No connection to the terminal: nothing was sent.
    NotConnected,
    // The connection was there, but the command surely did not reach the terminal whole: not all
    // its bytes left this computer before the connection broke or T3 ran out. A terminal cannot
    // act on part of an APDU.
    Failed,
};

// What ended the run, in more detail than the outcome; for logs and messages.
enum class SessionEndReason {
    TerminalCompleted,     // 06 0F, or the 80 00 of a command without completion
    TerminalAborted,       // 06 1E
    CommandRefused,        // 84 xx to the command
    ConnectFailed,         // refused, unreachable or no connection within the connect time-out
    NoAnswer,              // T3 ran out waiting for the answer to the command
    ConnectionLost,        // the terminal or the network closed the connection
    ProtocolError,         // the stream is out of step (an APDU length no terminal sends)
    CompletionTimeout,     // T4 ran out; an abort 06 B0 was sent
    StatusNotAcknowledged, // the owner neither acknowledged nor refused the 04 0F within T3
    StatusRefused,         // the owner refused the 04 0F and the terminal completed all the same
};

struct SessionResult {
    SessionOutcome outcome = SessionOutcome::NotConnected;
    SessionEndReason reason = SessionEndReason::ConnectFailed;

    // The terminal's result code: the booked status information's (00) once one is booked; else
    // the 06 1E's, else the last status information's BMP 27, else the completion's BMP 27; 00 for
    // a completion with none of them.
    std::optional<quint8> resultCode;
    std::optional<quint8> refusalErrorId; // the xx of the terminal's 84 xx to the command

    // The last status information 04 0F, and whether the cash register acknowledged it. Once one
    // with result 00 is booked, this stays the booked one: a later 04 0F (a second transaction, a
    // late decline) does not replace it, whatever the owner answers.
    std::optional<StatusInformation> statusInformation;
    bool statusAcknowledged = false;
    // The status information with result 00 that the cash register acknowledged, and whose
    // acknowledgement left this computer: the terminal booked it. The first such one of the run.
    std::optional<StatusInformation> bookedStatus;
    // Every 04 0F the owner refused (refuseStatus()), in order, for the log and for staff: after a
    // booked one they change nothing else in the result.
    QList<StatusInformation> refusedStatuses;
    // The run reached settings().runLimit while the terminal was master and the session sent its
    // abort (reason CompletionTimeout, as after T4).
    bool runLimitReached = false;

    QList<Receipt> receipts;
    QString lastIntermediateText; // the last 04 FF's text

    std::optional<Completion> completion; // 06 0F: terminal id, software version, terminal status ...
    std::optional<Abort> abort;           // 06 1E

    QString errorText; // what went wrong on this side (connection error, time-out), for logs
    // How the link failed, when that ended the run (the port was not found, is taken ...): for the
    // message that tells staff what to do.
    std::optional<LinkFailure> linkFailure;

    // The terminal booked the transaction: a status information with result 00 was acknowledged
    // (bookedStatus). It stands whatever came after it: a second 04 0F, a 06 1E, a broken connection.
    bool transactionBooked() const {
        return bookedStatus.has_value() ||
               (statusAcknowledged && statusInformation && statusInformation->succeeded());
    }
    // The terminal's own text for the result (06 1E's TLV 1F17, else the status information's
    // BMP 3C), else the text of the result code; empty without a result code.
    QString resultText(Language language) const;
    // The lines of the last receipt of `kind` joined with '\n'; empty if none came.
    QString receiptText(ReceiptKind kind) const;
};

const char* sessionOutcomeName(SessionOutcome outcome);
const char* sessionEndReasonName(SessionEndReason reason);

} // namespace vn_zvt
