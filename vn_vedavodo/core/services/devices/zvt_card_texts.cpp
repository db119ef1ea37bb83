// What the card device tells staff and the POS, the results it refuses to book, and the
// terminal's administration (connection check, end of day).
#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/devices/zvt_card_device.h"
#include "core/services/devices/zvt_records.h"
#include "core/services/ec_terminal_service.h"
#include "vn_zvt/status_texts.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

namespace vn_vedavodo {

using vn_zvt::SessionOutcome;
using vn_zvt::SessionResult;
using vn_zvt::ZvtSession;

// Reads the preferences through the callback on each call and keeps no copy here, so a changed
// language or currency takes effect with the next message or report. Without a callback, a
// default-constructed ZvtPreferences stands in, so callers need no null check of their own.
ZvtPreferences ZvtCardDevice::_preferences() const {
    return _deps.preferences ? _deps.preferences() : ZvtPreferences{};
}

vn_zvt::Language ZvtCardDevice::_language() const {
    return _preferences().language;
}

// Only a refund gets its own wording; every other transaction type gets the payment text. Both
// texts send staff to the terminal before a second attempt, because an unknown outcome may still
// have moved the money and repeating it blindly could move it twice.
QString ZvtCardDevice::_unknownMessage(const Transaction& transaction) const {
    if (transaction.startRequest.type == TransactionType::refund)
        return _context.texts(
            &AppLocalizations::zvtRefundOutcomeUnknown,
            "The terminal's result is unknown. Check on the terminal whether the refund went "
            "through before refunding again.");
    return _context.texts(&AppLocalizations::zvtOutcomeUnknown,
                          "The terminal's result is unknown. Check on the terminal whether the payment went "
                          "through before charging again.");
}

// The sentence promises that no card was charged, so it suits only outcomes in which no payment
// can have run. The reason fills %1 after a colon, which is why the reasons built in
// _linkMessage() start in lower case and have no full stop.
QString ZvtCardDevice::_notReachedMessage(const QString& reason) const {
    return _context.texts(&AppLocalizations::zvtNotReached, reason,
                          "The terminal could not be reached: %1. No card was charged.");
}

// Covers only the three failures of a serial port that could not be opened and gives an empty
// string for all others. Its texts are whole sentences that already say no card was charged, so
// they must not be wrapped in _notReachedMessage() as well.
QString ZvtCardDevice::_portMessage(vn_zvt::LinkFailure failure, const QString& port) const {
    switch (failure) {
    case vn_zvt::LinkFailure::PortNotFound:
        return _context.texts(&AppLocalizations::zvtSerialPortNotFound, port,
                              "The serial port %1 does not exist. Check the terminal's cable and the port in "
                              "the terminal's settings. No card was charged.");
    case vn_zvt::LinkFailure::PortBusy:
        return _context.texts(&AppLocalizations::zvtSerialPortBusy, port,
                              "The serial port %1 is in use by another program. Close that program (or the "
                              "other app on this port) and try again. No card was charged.");
    case vn_zvt::LinkFailure::PortAccessDenied:
        return _context.texts(&AppLocalizations::zvtSerialPortAccessDenied, port,
                              "This app may not open the serial port %1. On Linux, add the user to the group "
                              "dialout (sudo usermod -aG dialout $USER), then log out and in again. No card "
                              "was charged.");
    // The remaining failures are spelled out instead of caught by a default, so that a compiler
    // which warns about unhandled enumerators points here when a new one is added. The same holds
    // for the list at the end of _linkMessage().
    case vn_zvt::LinkFailure::ConnectFailed:
    case vn_zvt::LinkFailure::HostNotFound:
    case vn_zvt::LinkFailure::ConnectionRefused:
    case vn_zvt::LinkFailure::ConnectTimedOut:
    case vn_zvt::LinkFailure::NetworkUnreachable:
    case vn_zvt::LinkFailure::Lost:
    case vn_zvt::LinkFailure::OutOfStep:
    case vn_zvt::LinkFailure::NotAcknowledged:
        break;
    }
    // Empty means that this failure has no port text; a caller has to test for it before showing
    // anything.
    return {};
}

QString ZvtCardDevice::_linkMessage(vn_zvt::LinkFailure failure, const QString& target) const {
    // Why the link did not open, in staff's language; the operating system's own words go to the
    // log only.
    const auto notReached = [this](const QString& reason) { return _notReachedMessage(reason); };
    // Each text is built in two steps: the target goes into the reason, and the finished reason
    // goes into the not-reached sentence. With HostNotFound and the target "till2", the English
    // reason is "the host name till2 is not known in this network; ...", and staff read "The
    // terminal could not be reached: the host name till2 is not known ... No card was charged."
    switch (failure) {
    case vn_zvt::LinkFailure::HostNotFound:
        return notReached(_context.texts(&AppLocalizations::zvtLinkHostNotFound, target,
                                         "the host name %1 is not known in this network; check the "
                                         "address in the terminal's settings"));
    case vn_zvt::LinkFailure::ConnectionRefused:
        return notReached(_context.texts(&AppLocalizations::zvtLinkRefused, target,
                                         "%1 refused the connection; check the port in the terminal's "
                                         "settings and that the terminal accepts ZVT over the network"));
    case vn_zvt::LinkFailure::ConnectTimedOut:
        return notReached(_context.texts(&AppLocalizations::zvtLinkTimedOut, target,
                                         "%1 did not answer in time; check that the terminal is on and in "
                                         "the same network"));
    case vn_zvt::LinkFailure::NetworkUnreachable:
        return notReached(_context.texts(&AppLocalizations::zvtLinkNetworkUnreachable, target,
                                         "this computer has no network path to %1; check its network "
                                         "connection and the address in the terminal's settings"));
    case vn_zvt::LinkFailure::ConnectFailed:
        return notReached(_context.texts(&AppLocalizations::zvtLinkNotOpened, target,
                                         "the connection to %1 could not be opened"));
    case vn_zvt::LinkFailure::NotAcknowledged:
        return notReached(_context.texts(&AppLocalizations::zvtLinkNotAcknowledged, target,
                                         "the terminal on %1 did not acknowledge the data; check the "
                                         "cable and the serial speed"));
    // The three port failures have their sentences in _portMessage(). Lost and OutOfStep have a
    // text in neither method, so both methods return an empty string for them.
    case vn_zvt::LinkFailure::Lost:
    case vn_zvt::LinkFailure::OutOfStep:
    case vn_zvt::LinkFailure::PortNotFound:
    case vn_zvt::LinkFailure::PortBusy:
    case vn_zvt::LinkFailure::PortAccessDenied:
        break;
    }
    return {};
}

QString ZvtCardDevice::_noPasswordMessage() const {
    return _context.texts(&AppLocalizations::zvtNoPassword,
                          "The terminal has no six-digit password in its settings, so the app cannot "
                          "register with it. Enter the terminal's password. No card was charged.");
}

// Sorts the outcomes of a registration that did not complete: a refusal becomes a hint about the
// password, an unknown outcome a not-reached message, and the rest goes to _resultMessage(). It is
// not meant for a completed registration, which _administer() lets pass before it gets here.
QString ZvtCardDevice::_registrationMessage(const SessionResult& registration) const {
    // A registration moves no money: whatever became of it, no card was charged. A terminal that
    // refuses it mostly does so for its password (84 37 on some terminals, which as a result code
    // would read as a card issuer's decline).
    if (registration.outcome == SessionOutcome::Refused) {
        // The bare code is shown as two upper-case hex digits, without the wording of
        // resultCodeText(): an error id of 108 appears as "6C", and a missing one as "00".
        const QString code = QString::asprintf("%02X", registration.refusalErrorId.value_or(0));
        return _context.texts(
            &AppLocalizations::zvtRegistrationRefused, code,
            "The terminal refused the registration (code %1). Check the terminal password in "
            "the terminal's settings. No card was charged.");
    }
    // Unknown has to be kept away from _resultMessage(), which would answer with _unknownMessage()
    // and have staff look for a payment that a registration cannot have started.
    if (registration.outcome != SessionOutcome::Unknown)
        return _resultMessage(registration);
    return _notReachedMessage(QString::fromLatin1(vn_zvt::sessionEndReasonName(registration.reason)));
}

// Turns a finished session into one text for staff. What the app knows itself about the connection
// comes first, then the terminal's error id or result text, and the name of the end reason is the
// last resort when nothing better exists.
QString ZvtCardDevice::_resultMessage(const SessionResult& result) const {
    const vn_zvt::Language language = _language();
    switch (result.outcome) {
    case SessionOutcome::NotConnected:
    case SessionOutcome::Failed: {
        // A serial port that cannot be used, or a search that found no terminal: what to do.
        if (!_portProblem.isEmpty())
            return _portProblem;
        // The session's own error text is preferred; the name of the end reason only fills in when
        // that text is empty, so that the sentence has something to say after its colon.
        const QString reason = result.errorText.isEmpty()
                                   ? QString::fromLatin1(vn_zvt::sessionEndReasonName(result.reason))
                                   : result.errorText;
        return _notReachedMessage(reason);
    }
    case SessionOutcome::Refused: {
        // The wording and the note are joined as "text (note)", both in the staff's language. The
        // id is tested first because a refusal can come without one, and dereferencing an empty
        // optional is undefined behaviour.
        const QString reason =
            result.refusalErrorId
                ? vn_zvt::resultCodeText(*result.refusalErrorId, language) + QStringLiteral(" (") +
                      vn_zvt::resultCodeNote(*result.refusalErrorId, language) + QLatin1Char(')')
                : QString();
        return _context.texts(&AppLocalizations::zvtRefused, reason, "The terminal refused the command: %1");
    }
    case SessionOutcome::Unknown:
        // No transaction is at hand here, so the wording follows the type of a default-constructed
        // Transaction. Callers that know theirs get the matching text from _unknownMessage()
        // directly, and administrative commands use _unansweredAdministration() instead.
        return _unknownMessage(Transaction());
    case SessionOutcome::Completed:
    case SessionOutcome::AbortedByTerminal:
        break;
    }
    // Completed and aborted sessions share this path, because a completed session can still carry
    // a result code other than 0. Code 0 or no code returns the plain text; any other code adds
    // its note in brackets.
    const QString text = result.resultText(language);
    if (text.isEmpty())
        return QString::fromLatin1(vn_zvt::sessionEndReasonName(result.reason));
    // The reason is kept in the language of the moment; the code beside it can be looked up in any.
    if (result.resultCode && *result.resultCode != 0)
        return text + QStringLiteral(" (") + vn_zvt::resultCodeNote(*result.resultCode, language) +
               QLatin1Char(')');
    return text;
}

QString ZvtCardDevice::_unansweredAdministration(const SessionResult& result, bool endOfDay,
                                                 bool commandSent) const {
    // Neither command moves money, so "the result is unknown, check the payment" would send staff
    // looking for a payment nobody started.
    const bool late = result.reason == vn_zvt::SessionEndReason::NoAnswer ||
                      result.reason == vn_zvt::SessionEndReason::CompletionTimeout ||
                      result.reason == vn_zvt::SessionEndReason::StatusNotAcknowledged;
    // The connection check changes nothing on the terminal, so commandSent plays no part here and
    // staff may simply try again. Every end reason outside the three late ones is worded as a
    // broken connection.
    if (!endOfDay)
        return late ? _context.texts(&AppLocalizations::zvtCheckNoAnswer,
                                     "The terminal did not answer in time. No payment was started.")
                    : _context.texts(&AppLocalizations::zvtCheckConnectionLost,
                                     "The connection to the terminal broke off before it answered. No "
                                     "payment was started.");
    // Only once the end of day has gone out can it have run on the terminal.
    if (!commandSent)
        return _context.texts(&AppLocalizations::zvtEndOfDayNotStarted,
                              "The terminal did not answer in time. The end of day was not started.");
    // From here on the command has gone out, and silence proves nothing: the terminal may have
    // closed its day and only the answer was lost. Both texts therefore name the printout as the
    // evidence to check before a second start.
    return late ? _context.texts(&AppLocalizations::zvtEndOfDayNoAnswer,
                                 "The terminal did not answer in time. The end of day may or may not have "
                                 "run: check the terminal's end-of-day printout before starting it again.")
                : _context.texts(&AppLocalizations::zvtEndOfDayConnectionLost,
                                 "The connection to the terminal broke off during the end of day. It may or "
                                 "may not have run: check the terminal's end-of-day printout before "
                                 "starting it again.");
}

// Answers a status information that arrives while the app has no transaction to book it to. It
// ends in exactly one reply to the terminal, either the acknowledgement for end-of-day totals or
// the refusal for everything else.
void ZvtCardDevice::_refuseUnbooked(ZvtSession& session, const EcTerminal& terminal,
                                    const vn_zvt::StatusInformation& information) {
    // The end of day reports its totals in a status information: that is its answer, no booking.
    if (information.singleTotals && !zvt_records::hasCardData(information) && !information.receiptNumber) {
        // Totals alone qualify. If the same status information also holds card data or a receipt
        // number, it may describe a card transaction, and it goes on to the refusal below, where
        // staff hear of it.
        session.acknowledgeStatus();
        return;
    }
    // Acknowledging a status information is what makes a terminal book it. A command that books
    // nothing (registration, repeat receipt, connection check) refuses it, and staff are told.
    session.refuseStatus();
    // The summary goes both to the log and to the screen. It is limited to result code, amount,
    // trace and receipt number, so no card number, not even a masked one, gets out this way.
    const QString summary = zvt_records::summary(information);
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_refuseUnbooked(): terminal ") + terminal.terminalId + QStringLiteral(" (") +
               terminal.name +
               QStringLiteral(") sent a status information while nothing was to be booked; refused: ") +
               summary;
    // The terminal's name goes in front so that staff with several terminals know where to look.
    // The text for %1 then reads, for example, "Counter: result 00, amount 1250, trace 12, receipt
    // 7".
    emit notice(_context.texts(
        &AppLocalizations::zvtUnbookedStatusRefused, terminal.name + QStringLiteral(": ") + summary,
        "The terminal sent a transaction result the app did not expect; it was refused. "
        "Check the terminal: %1"));
}

// Starts the connection check or the end of day and hands back a future at once. An unknown
// terminal is reported through that same future, already finished, so callers have one way to
// receive errors. Otherwise the work runs on in _administer(), which shares the promise.
QFuture<ZvtTerminalReport> ZvtCardDevice::administer(bool endOfDay) {
    auto promise = std::make_shared<QPromise<ZvtTerminalReport>>();
    QFuture<ZvtTerminalReport> future = promise->future();
    promise->start();
    const std::optional<EcTerminal> terminal = _deps.terminals.getTerminal(_terminalId);
    if (!terminal) {
        ZvtTerminalReport report;
        report.error = _context.texts(&AppLocalizations::transactionServiceTerminalNotFound,
                                      "Terminal not found. Please create one.");
        promise->addResult(report);
        promise->finish();
        return future;
    }
    _administer(*terminal, endOfDay, promise);
    return future;
}

// The terminal and the promise are taken by value on purpose: they are copied into the coroutine's
// frame and outlive the locals of administer(), which returns while this is still waiting.
// References would dangle after the first suspension.
QCoro::Task<void> ZvtCardDevice::_administer(EcTerminal terminal, bool endOfDay,
                                             std::shared_ptr<QPromise<ZvtTerminalReport>> promise) {
    // Adds the single report and closes the future. It may run only once, so each early answer
    // below is followed directly by co_return.
    const auto answer = [promise](ZvtTerminalReport report) {
        promise->addResult(std::move(report));
        promise->finish();
    };
    const auto failed = [](const QString& error) {
        ZvtTerminalReport report;
        report.error = error;
        return report;
    };
    // The terminal must be registered before either command, so this is awaited first. Without a
    // result there is no report to give: the coroutine ends, the last reference to the unfinished
    // QPromise goes with it, and Qt then marks the future as canceled. Callers have to expect a
    // future without a result.
    const std::optional<SessionResult> registration = co_await _register(terminal);
    if (!registration)
        co_return;
    if (registration->outcome == SessionOutcome::Unknown) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_administer(): the registration on ") + terminal.terminalId +
                   QStringLiteral(" got no answer (") +
                   QString::fromLatin1(vn_zvt::sessionEndReasonName(registration->reason)) + QLatin1Char(')');
        // Passes false because the registration never completed and the actual command was not
        // begun. An end of day is therefore reported as not started, with no need to look for a
        // printout.
        answer(failed(_unansweredAdministration(*registration, endOfDay, false)));
        co_return;
    }
    if (registration->outcome != SessionOutcome::Completed) {
        answer(failed(_registrationMessage(*registration)));
        co_return;
    }
    // One session run serves both tasks, and only the command started in it differs. It is held in
    // a named local, which lives in the coroutine's frame for the whole of the await below.
    const std::function<bool(ZvtSession&)> command = [endOfDay](ZvtSession& session) {
        return endOfDay ? session.startEndOfDay() : session.startStatusEnquiry();
    };
    const std::optional<QString> noBooking;
    const std::optional<SessionResult> result = co_await _runCommand(terminal, command, noBooking);
    if (!result)
        co_return;
    // Has to be tested before the general failure branch, since _resultMessage() words an unknown
    // outcome as a payment to be checked.
    if (result->outcome == SessionOutcome::Unknown) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_administer(): ") +
                   (endOfDay ? QStringLiteral("end of day") : QStringLiteral("check")) +
                   QStringLiteral(" on ") + terminal.terminalId + QStringLiteral(" got no final answer (") +
                   QString::fromLatin1(vn_zvt::sessionEndReasonName(result->reason)) + QLatin1Char(')');
        // Passes true: the registration is done and the command was handed to the session, so an
        // end of day may have run although its answer is missing.
        answer(failed(_unansweredAdministration(*result, endOfDay, true)));
        co_return;
    }
    // Completed only says that the exchange reached its end. A result code other than 0 still
    // makes it a failure, while a missing code counts as success.
    if (result->outcome != SessionOutcome::Completed || result->resultCode.value_or(0) != 0) {
        answer(failed(_resultMessage(*result)));
        co_return;
    }
    ZvtTerminalReport report;
    report.ok = true;
    if (endOfDay) {
        // The total is the amount of the status information that _refuseUnbooked() describes as
        // the end of day's answer. If there was none, or it had no amount, the report shows 0 and
        // is still ok.
        report.totalCents =
            result->statusInformation ? result->statusInformation->amountCents.value_or(0) : 0;
        report.receipt = result->receiptText(vn_zvt::ReceiptKind::Administration);
        // The currency is the app's own setting, not something read from the terminal's answer.
        report.currency = _preferences().currency;
    } else {
        const vn_zvt::Completion completion = result->completion.value_or(vn_zvt::Completion());
        // The enquiry's own completion is asked first, then the registration's, because either may
        // lack the terminal id. If both do, the id stays empty.
        report.terminalId = completion.terminalId.value_or(
            registration->completion ? registration->completion->terminalId.value_or(QString()) : QString());
        report.software = completion.softwareVersion.value_or(QString());
        const quint8 status = completion.terminalStatus.value_or(0);
        // The status is shown as its text with two upper-case hex digits behind it: 5 becomes
        // "(05)" and 156 becomes "(9C)". A status the terminal left out was already taken as 0.
        report.status = vn_zvt::resultCodeText(status, _language()) + QStringLiteral(" (") +
                        QString::number(status, 16).rightJustified(2, QLatin1Char('0')).toUpper() +
                        QLatin1Char(')');
    }
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_administer(): ") +
               (endOfDay ? QStringLiteral("end of day") : QStringLiteral("check")) + QStringLiteral(" on ") +
               terminal.terminalId + QStringLiteral(" done");
    answer(std::move(report));
}

} // namespace vn_vedavodo
