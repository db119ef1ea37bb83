/*
 * Runs one command at a time against a terminal. The start functions build the command and pass it
 * to start(), which resets the run's state and opens a new link; from there the link's signals and
 * two timers drive the run. Received APDUs pass through an inbox and are answered as they are
 * handled, except a status information, which holds the inbox until the owner acknowledges or
 * refuses it. `_state` tells what the phase timer is waiting for. finish() ends a run, closes the
 * link and delivers the result by future and signal.
 */
#include "vn_zvt/zvt_session.h"

#include "vn_zvt/ecr_commands.h"
#include "vn_zvt/tcp_link.h"
#include "vn_zvt/zvt_logging.h"

#include <QPromise>

#include <type_traits>
#include <variant>

namespace vn_zvt {

namespace {

// Class and instruction byte as one number: 06 01 gives 0x0601. Fewer than two bytes give 0, which
// matches no command below.
quint16 instruction(QByteArrayView command) {
    if (command.size() < 2)
        return 0;
    return quint16((quint8(command[0]) << 8) | quint8(command[1]));
}

// The commands after whose 80 00 the terminal is master until its 06 0F or 06 1E.
bool handsOverMastership(quint16 instr) {
    // A command not listed here ends as Completed with its positive answer, and the link is closed
    // before later messages are read. A new command that is followed by terminal messages must be
    // added.
    switch (instr) {
    case 0x0600: // registration
    case 0x0601: // authorization
    case 0x0620: // repeat receipt
    case 0x0630: // reversal
    case 0x0631: // refund
    case 0x0650: // end of day
    case 0x0501: // status enquiry
        return true;
    default:
        return false;
    }
}

QString commandName(QByteArrayView command) {
    return QString::asprintf("%02X %02X", instruction(command) >> 8, instruction(command) & 0xFF);
}

} // namespace

// The lambda holds copies, so the factory may outlive the settings it was made from.
LinkFactory tcpLinkFactory(const SessionSettings& settings) {
    return [host = settings.host, port = settings.port, timeout = settings.connectTimeout] {
        return std::make_unique<TcpLink>(host, port, timeout);
    };
}

// The empty factory makes start() build a TCP link from the settings as they are at each run.
ZvtSession::ZvtSession(SessionSettings settings, QObject* parent)
    : ZvtSession(std::move(settings), LinkFactory(), parent) {}

ZvtSession::ZvtSession(SessionSettings settings, LinkFactory makeLink, QObject* parent)
    : QObject(parent)
    , _settings(std::move(settings))
    , _makeLink(std::move(makeLink)) {
    // Single shot, because each wait is started explicitly and its expiry changes the state or
    // ends the run.
    _phaseTimer.setSingleShot(true);
    _decisionTimer.setSingleShot(true);
    connect(&_phaseTimer, &QTimer::timeout, this, &ZvtSession::onPhaseTimeout);
    connect(&_decisionTimer, &QTimer::timeout, this, &ZvtSession::onDecisionTimeout);
}

ZvtSession::~ZvtSession() {
    if (_link) {
        // Disconnected first, so nothing the link does while closing calls into a session being
        // destroyed. The link itself is a child and goes with the QObject base.
        _link->disconnect(this);
        _link->close();
    }
    // A promise that was not finished cancels its future when it goes.
}

bool ZvtSession::startRegistration(quint8 configByte, std::optional<quint8> serviceByte,
                                   bool requestTextBlocks) {
    // Checked before start(), so a missing password leaves a running command and the last result
    // untouched. The other commands that need the password do the same.
    if (!_settings.password) {
        qCWarning(lcZvt) << "startRegistration(): no password set";
        return false;
    }
    const Registration command{*_settings.password, configByte, _settings.currency, serviceByte,
                               requestTextBlocks};
    return start(command.bytes());
}

bool ZvtSession::startPayment(Amount amount) {
    return start(Authorization{amount, _settings.currency}.bytes());
}

bool ZvtSession::startReversal(ReceiptNumber receipt, std::optional<Amount> amount) {
    if (!_settings.password) {
        qCWarning(lcZvt) << "startReversal(): no password set";
        return false;
    }
    return start(Reversal{*_settings.password, receipt, amount}.bytes());
}

bool ZvtSession::startRefund(Amount amount) {
    if (!_settings.password) {
        qCWarning(lcZvt) << "startRefund(): no password set";
        return false;
    }
    return start(Refund{*_settings.password, amount, _settings.currency}.bytes());
}

bool ZvtSession::startRepeatReceipt(bool resendStatus) {
    if (!_settings.password) {
        qCWarning(lcZvt) << "startRepeatReceipt(): no password set";
        return false;
    }
    std::optional<quint8> serviceByte;
    if (resendStatus)
        serviceByte = 0x01;
    return start(RepeatReceipt{*_settings.password, serviceByte}.bytes());
}

bool ZvtSession::startEndOfDay() {
    if (!_settings.password) {
        qCWarning(lcZvt) << "startEndOfDay(): no password set";
        return false;
    }
    return start(EndOfDay{*_settings.password}.bytes());
}

// The password is passed on as it is, set or not, so this command can start without one.
bool ZvtSession::startStatusEnquiry() {
    return start(StatusEnquiry{_settings.password, {}}.bytes());
}

bool ZvtSession::startLogOff() {
    return start(logOffCommand());
}

// True means only that the link was asked to open; how the run ends comes through future() and
// finished(). On false nothing of the previous run has been changed.
bool ZvtSession::start(const QByteArray& commandApdu) {
    if (isRunning()) {
        qCWarning(lcZvt) << "start(): a command is still running";
        return false;
    }
    // Class, instruction and length byte make the shortest APDU.
    if (commandApdu.size() < 3) {
        qCWarning(lcZvt) << "start(): not a command APDU";
        return false;
    }
    const quint16 instr = instruction(commandApdu);
    _command = commandApdu;
    _handsOverMastership = handsOverMastership(instr);
    // Everything one run leaves behind is reset from here on, so a new per-run field belongs in
    // this block. The value -1 for the acknowledgement positions means that none was queued.
    _result = SessionResult();
    _inbox.clear();
    _decisionPending = false;
    _pendingStatus.reset();
    _statusRefused = false;
    _statusAckEnd = -1;
    _bookedAckEnd = -1;
    _abortOutstanding = false;
    _abortBy = AbortBy::None;
    _phaseIsRunLimit = false;
    // Started before the connection is opened, so the time spent connecting counts towards the run
    // limit.
    _runClock.start();
    _receipts = std::make_unique<ReceiptCollector>(instr == 0x0650);
    _promise = std::make_unique<QPromise<SessionResult>>();
    // Taken before the link opens, so future() already belongs to this run when start() returns.
    _future = _promise->future();
    _promise->start();

    std::unique_ptr<ZvtLink> link = _makeLink ? _makeLink() : tcpLinkFactory(_settings)();
    qCInfo(lcZvt).noquote() << "start():" << commandName(commandApdu) << "to" << link->target();
    _state = State::Connecting;
    // Ownership moves to the QObject parent. finish() gives the link up with deleteLater(), since
    // it may be running inside one of the link's own signals.
    _link = link.release();
    _link->setParent(this);
    _link->setTraceEnabled(_settings.trace);
    connect(_link, &ZvtLink::opened, this, &ZvtSession::onOpened);
    connect(_link, &ZvtLink::received, this, &ZvtSession::onReceived);
    connect(_link, &ZvtLink::failed, this, &ZvtSession::onLinkFailed);
    _link->open();
    return true;
}

QFuture<SessionResult> ZvtSession::future() const {
    return _future;
}

// Sends the positive acknowledgement the terminal is waiting for and records what was
// acknowledged. Returns false, and sends nothing, unless a status information is open.
bool ZvtSession::acknowledgeStatus() {
    if (!_decisionPending)
        return false;
    // Cleared first, since drainInbox() handles nothing while a decision is pending.
    _decisionPending = false;
    _decisionTimer.stop();
    answer(positiveAcknowledgement());
    // Read after sending, so it is the position of the acknowledgement's last byte; onLinkFailed()
    // compares it with what has left.
    const qint64 ackEnd = _link ? _link->queuedBytes() : 0;
    const StatusInformation information = *std::exchange(_pendingStatus, std::nullopt);
    if (_result.bookedStatus) {
        // The booked result stands; what the terminal says after it is the owner's to judge.
        if (!information.sameMessage(*_result.bookedStatus))
            qCWarning(lcZvt) << "acknowledgeStatus(): a further status information after the booked one"
                             << "acknowledged; the booked one stands";
    } else {
        _result.statusInformation = information;
        _result.statusAcknowledged = true;
        _statusAckEnd = ackEnd;
        // Only a successful status counts as booked. After acknowledging an unsuccessful one
        // `bookedStatus` stays empty, and a later success can still fill it.
        if (information.succeeded()) {
            _result.bookedStatus = information;
            _bookedAckEnd = ackEnd;
        }
    }
    // The wait resumes before the inbox is drained. A queued status information may stop the phase
    // timer for a new decision, and resuming afterwards would let it run out during that decision.
    resumeWait();
    drainInbox();
    return true;
}

// Sends the negative acknowledgement with `errorId` and keeps the refused message in the result.
// Returns false if no decision is open.
bool ZvtSession::refuseStatus(quint8 errorId) {
    if (!_decisionPending)
        return false;
    _decisionPending = false;
    _decisionTimer.stop();
    answer(negativeAcknowledgement(errorId));
    _result.refusedStatuses.append(*std::exchange(_pendingStatus, std::nullopt));
    if (_result.bookedStatus) {
        qCWarning(lcZvt) << "refuseStatus(): a further status information after the booked one refused with"
                         << Qt::hex << errorId << "; the booked one stands";
    } else {
        // Stays set until the next start(), and makes a later completion end the run as Unknown
        // instead of Completed.
        _statusRefused = true;
        qCInfo(lcZvt) << "refuseStatus(): status information refused with" << Qt::hex << errorId;
    }
    resumeWait();
    drainInbox();
    return true;
}

// True means the abort was handed to the link, not that the terminal accepted it; abortAccepted()
// or abortRefused() tells that. It is refused before the command is answered, while a status
// information waits for its decision and while another abort is unanswered. The state stays
// TerminalMaster, so T4 runs on.
bool ZvtSession::requestAbort() {
    if (_state != State::TerminalMaster || _abortOutstanding || _decisionPending)
        return false;
    qCInfo(lcZvt) << "requestAbort(): sending abort";
    answer(abortCommand());
    _abortOutstanding = true;
    _abortBy = AbortBy::Cashier;
    return true;
}

void ZvtSession::onOpened() {
    _state = State::AwaitingAnswer;
    // The command waits in `_command` until now because a link takes APDUs only while it is open.
    _link->send(_command);
    _phaseTimer.start(_settings.t3);
}

void ZvtSession::onLinkFailed(LinkFailure failure, const QString& detail) {
    const SessionEndReason reason = failure == LinkFailure::OutOfStep ? SessionEndReason::ProtocolError
                                                                      : SessionEndReason::ConnectionLost;
    // The result of a run that has already ended is left alone.
    if (_state != State::Idle)
        _result.linkFailure = failure;
    switch (_state) {
    case State::Idle:
        return;
    case State::Connecting:
        finish(SessionOutcome::NotConnected, SessionEndReason::ConnectFailed, detail);
        return;
    case State::AwaitingAnswer:
        // Part of the command still in this computer's buffer: the terminal has at most the start
        // of an APDU, which it cannot act on. All of it gone: it may have arrived.
        finish(_link->unsentBytes() > 0 ? SessionOutcome::Failed : SessionOutcome::Unknown, reason, detail);
        return;
    case State::TerminalMaster:
    case State::AbortPending:
    case State::AfterAbort:
        // An acknowledgement still in this computer's buffer never reached the terminal, which
        // then does not book: the status information counts as not acknowledged.
        if (_result.statusAcknowledged && _link->writtenBytes() < _statusAckEnd) {
            qCWarning(lcZvt) << "onLinkFailed(): the acknowledgement of the status information was not sent";
            _result.statusAcknowledged = false;
        }
        // Positions count from open(). With 10 bytes queued before it, a 3-byte acknowledgement
        // ends at 13; if only 12 have left, its last byte is missing and the status does not count
        // as booked.
        if (_result.bookedStatus && _link->writtenBytes() < _bookedAckEnd) {
            qCWarning(lcZvt) << "onLinkFailed(): the acknowledgement of the result 00 was not sent:"
                             << "not booked";
            _result.bookedStatus.reset();
        }
        finish(SessionOutcome::Unknown, reason, detail);
        return;
    }
}

void ZvtSession::onReceived(const Apdu& apdu) {
    _inbox.append(apdu);
    drainInbox();
}

void ZvtSession::drainInbox() {
    // Handlers emit signals, and a slot may call acknowledgeStatus() or refuseStatus(), which come
    // back here. The inner call returns and the outer loop carries on, so messages are handled one
    // at a time and in order.
    if (_draining)
        return;
    _draining = true;
    // Tested again before each message, because handling one may end the run or open a decision
    // that must hold back the rest.
    while (!_inbox.isEmpty() && isRunning() && !_decisionPending)
        handle(_inbox.takeFirst());
    _draining = false;
}

void ZvtSession::handle(const Apdu& apdu) {
    if (isResponse(apdu))
        handleResponse(apdu);
    else
        handleTerminalCommand(apdu);
}

void ZvtSession::handleResponse(const Apdu& apdu) {
    // In a response the second byte is 00 for a positive answer; otherwise it is the error id
    // reported to the owner.
    const bool positive = apdu.instrByte == 0x00;
    if (_state == State::AwaitingAnswer) {
        if (!positive) {
            _result.refusalErrorId = apdu.instrByte;
            finish(SessionOutcome::Refused, SessionEndReason::CommandRefused,
                   QString::asprintf("terminal refused the command with %02X", apdu.instrByte));
        } else if (_handsOverMastership) {
            enterTerminalMaster();
        } else {
            // No final message is awaited here, so the result has neither a completion nor a
            // result code.
            finish(SessionOutcome::Completed, SessionEndReason::TerminalCompleted);
        }
        return;
    }
    if (_abortOutstanding) {
        // The answer to the 06 B0. It may come after a 04 FF that crossed the abort on the wire;
        // that one was answered already.
        _abortOutstanding = false;
        onAbortAnswer(positive, apdu.instrByte);
        return;
    }
    qCWarning(lcZvt) << "handleResponse(): response without a command, ignored";
}

void ZvtSession::handleTerminalCommand(const Apdu& apdu) {
    if (_state == State::AwaitingAnswer) {
        // Some terminals go straight to their messages without the 80 00; the command was taken.
        qCInfo(lcZvt) << "handleTerminalCommand(): terminal message before the answer, taken as accepted";
        enterTerminalMaster();
    }
    const DecodeResult<TerminalMessage> decoded = decodeTerminalMessage(apdu, _settings.charset);
    if (!decoded) {
        if (decoded.error().kind == DecodeErrorKind::UnsupportedMessage) {
            qCWarning(lcZvt, "handleTerminalCommand(): %02X %02X not supported", apdu.classByte,
                      apdu.instrByte);
            // The run continues after this refusal, and the phase timer is not restarted.
            answer(negativeAcknowledgement(0x83));
            return;
        }
        // A message of a known kind that cannot be read is acknowledged all the same: refusing
        // a print line would tell the terminal the printer failed.
        qCWarning(lcZvt, "handleTerminalCommand(): %02X %02X unreadable (%s at %lld), acknowledged",
                  apdu.classByte, apdu.instrByte, decodeErrorKindName(decoded.error().kind),
                  static_cast<long long>(decoded.error().offset));
        answer(positiveAcknowledgement());
        // Class 04 restarts T4 even when the content cannot be read, just without a waiting time
        // of its own. Print messages leave T4 running.
        if (apdu.classByte == 0x04)
            onTerminalStatus(std::nullopt);
        return;
    }
    std::visit(
        [this](const auto& message) {
            using T = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<T, IntermediateStatus>) {
                // The answer goes out before the signal, so a slow slot does not keep the terminal
                // waiting.
                answer(positiveAcknowledgement());
                onTerminalStatus(message.timeoutMinutes);
                _result.lastIntermediateText = message.text(_settings.language);
                emit intermediateStatus(_result.lastIntermediateText);
            } else if constexpr (std::is_same_v<T, StatusInformation>) {
                _pendingStatus = message;
                // Until one is booked, the newest status information replaces the previous one and
                // counts as unacknowledged. After that the booked one stays in the result.
                if (!_result.bookedStatus) {
                    _result.statusInformation = message;
                    _result.statusAcknowledged = false;
                }
                // No answer is sent yet. Flag and timers are set before the signal, because a slot
                // may call acknowledgeStatus() or refuseStatus() at once. T4 is stopped so that it
                // cannot abort the transaction while the owner decides, and T3 limits the decision
                // instead.
                _decisionPending = true;
                _phaseTimer.stop();
                _decisionTimer.start(_settings.t3);
                emit statusInformation(message);
            } else if constexpr (std::is_same_v<T, PrintLine>) {
                answer(positiveAcknowledgement());
                // One line completes a receipt or only extends it. The count taken before tells
                // addReceipts() which receipts are new.
                const qsizetype before = _receipts->receipts().size();
                _receipts->addLine(message);
                addReceipts(before);
            } else if constexpr (std::is_same_v<T, PrintTextBlock>) {
                answer(positiveAcknowledgement());
                const qsizetype before = _receipts->receipts().size();
                _receipts->addBlock(message);
                addReceipts(before);
            } else if constexpr (std::is_same_v<T, Completion>) {
                answer(positiveAcknowledgement());
                _result.completion = message;
                const qsizetype before = _receipts->receipts().size();
                // Lines still waiting for their last line become a receipt now, so
                // receiptReceived() comes before finished().
                _receipts->flush();
                addReceipts(before);
                // The status information's code wins over the completion's; if neither names one,
                // the result is 00. finish() may still replace it with the booked one.
                if (_result.statusInformation && _result.statusInformation->resultCode)
                    _result.resultCode = _result.statusInformation->resultCode;
                else
                    _result.resultCode = message.resultCode.value_or(0x00);
                if (_statusRefused)
                    finish(SessionOutcome::Unknown, SessionEndReason::StatusRefused,
                           QStringLiteral("terminal completed after its status information was refused"));
                else
                    finish(SessionOutcome::Completed, SessionEndReason::TerminalCompleted);
            } else if constexpr (std::is_same_v<T, Abort>) {
                answer(positiveAcknowledgement());
                _result.abort = message;
                const qsizetype before = _receipts->receipts().size();
                _receipts->flush();
                addReceipts(before);
                // Here the order is reversed: the abort's own code comes first, and the status
                // information's only fills a gap.
                _result.resultCode = message.resultCode;
                if (!_result.resultCode && _result.statusInformation)
                    _result.resultCode = _result.statusInformation->resultCode;
                // An abort the session sent because time ran out is reported as a time-out. One
                // the cashier asked for counts as the terminal's abort, as does one nobody asked
                // for.
                const bool ownAbort = _abortBy == AbortBy::T4 || _abortBy == AbortBy::RunLimit;
                finish(SessionOutcome::AbortedByTerminal,
                       ownAbort ? SessionEndReason::CompletionTimeout : SessionEndReason::TerminalAborted);
            } else {
                // Responses go to handleResponse() and do not get here. A new message type without
                // a branch above stops the build at this line.
                static_assert(std::is_same_v<T, Response>);
            }
        },
        decoded.value());
}

void ZvtSession::enterTerminalMaster() {
    _state = State::TerminalMaster;
    restartT4();
}

void ZvtSession::restartT4(std::optional<int> minutes) {
    // The states after an abort have a fixed end that must not be moved.
    if (_state != State::TerminalMaster)
        return;
    // A 04 FF may name its own waiting time in minutes; a longer one than the setting wins, but
    // no T4 runs past the run limit.
    std::chrono::milliseconds t4 = _settings.t4;
    if (minutes && *minutes > 0)
        t4 = std::max<std::chrono::milliseconds>(t4, std::chrono::minutes(*minutes));
    // With a setting of 3 minutes, a named 5 gives 5 and a named 2 gives 3. If only 4 minutes of
    // the run are left, the 5 is cut to 4 and the flag tells onPhaseTimeout() that the run limit,
    // not T4, ran out. With nothing left the timer fires at once.
    const std::chrono::milliseconds left = remainingRunTime();
    _phaseIsRunLimit = left <= t4;
    _phaseTimer.start(std::min(t4, left));
}

void ZvtSession::onTerminalStatus(std::optional<int> minutes) {
    // After an abort the end of the wait is fixed: a terminal that keeps sending statuses
    // must not hold the run open.
    if (_state == State::TerminalMaster)
        restartT4(minutes);
}

// Restarts the wait that the decision had stopped. T4 begins anew, but a fixed wait only gets its
// remainder: with its end at 60000 ms and the run clock at 45000, 15 seconds are left. A fixed end
// already passed gives 0.
void ZvtSession::resumeWait() {
    if (_state == State::TerminalMaster) {
        restartT4();
        return;
    }
    if (_state == State::AbortPending || _state == State::AfterAbort)
        _phaseTimer.start(
            std::chrono::milliseconds(std::max<qint64>(0, _fixedWaitEnd - _runClock.elapsed())));
}

void ZvtSession::startFixedWait(std::chrono::milliseconds wait, const char* expiryText) {
    // Kept as a time on the run clock, so resumeWait() can work out the remainder after a
    // decision. The text is stored as a pointer and must outlive the wait, as the literals passed
    // here do.
    _fixedWaitEnd = _runClock.elapsed() + wait.count();
    _fixedWaitText = expiryText;
    _phaseTimer.start(wait);
}

std::chrono::milliseconds ZvtSession::remainingRunTime() const {
    // Never negative: once the limit has passed, the remainder is 0.
    return std::chrono::milliseconds(std::max<qint64>(0, _settings.runLimit.count() - _runClock.elapsed()));
}

// The state tells the cases apart: TerminalMaster means the cashier's abort was answered while T4
// still ran, AbortPending that time had already run out. Either way the link stays open for the
// terminal's final message, unless the run goes on as before.
void ZvtSession::onAbortAnswer(bool positive, quint8 errorId) {
    const bool cashier = _abortBy == AbortBy::Cashier;
    if (positive) {
        if (cashier) {
            qCInfo(lcZvt) << "onAbortAnswer(): the terminal accepted the abort";
            emit abortAccepted();
        }
        // The run may have ended while slots of abortAccepted() ran; setting a state and a wait
        // now would bring it back to life.
        if (!isRunning())
            return;
        // The wait is T4 cut to the rest of the run, but at least T3. With T3 at 5 seconds and T4
        // at 180, a rest of 60 gives 60 and a rest of 2 gives 5, slightly past the run limit.
        if (_state == State::TerminalMaster) {
            // The cashier's abort while T4 ran: the terminal may still have to end its dialogue.
            const std::chrono::milliseconds wait =
                std::max(_settings.t3, std::min(_settings.t4, remainingRunTime()));
            _state = State::AfterAbort;
            startFixedWait(wait, "no final word after the accepted abort");
        } else {
            _state = State::AfterAbort;
            startFixedWait(_settings.t3, "no final word within T3 after the accepted abort");
        }
        return;
    }
    qCInfo(lcZvt) << "onAbortAnswer(): the terminal refused the abort with" << Qt::hex << errorId
                  << ", the transaction runs on";
    if (_state == State::TerminalMaster) {
        // The cashier's abort came too late: the run goes on as before.
        _abortBy = AbortBy::None;
        // Emitted last: a slot may request a new abort at once, and clearing `_abortBy` after that
        // would lose who asked for it. T4 was not touched and keeps running.
        emit abortRefused(errorId);
        return;
    }
    // The session's own abort (or the cashier's after T4 ran out): one more T4 for the final word,
    // then the run ends without another abort.
    _state = State::AfterAbort;
    startFixedWait(_settings.t4, "no final word after the refused abort");
    // This is the cashier's abort that was still unanswered when T4 ran out. The wait is already
    // set when the slots run.
    if (cashier)
        emit abortRefused(errorId);
}

void ZvtSession::onPhaseTimeout() {
    switch (_state) {
    case State::Idle:
    // The phase timer first starts in onOpened(), so a failed connection is reported by the link
    // instead.
    case State::Connecting:
        return;
    case State::AwaitingAnswer:
        // T3 with no answer at all. If bytes of the command are still in this computer, the
        // terminal cannot have the whole APDU: a plain failure. If all of it left, it may have
        // arrived and the terminal's 80 00 may be late or lost; the transport counts the process
        // as aborted and the connection is closed, but a terminal that took the command may
        // still run it, so the outcome is unknown.
        finish(_link->unsentBytes() > 0 ? SessionOutcome::Failed : SessionOutcome::Unknown,
               SessionEndReason::NoAnswer, QStringLiteral("no answer to the command within T3"));
        return;
    case State::TerminalMaster:
        // Left before anything is sent, so that further statuses can no longer restart T4 and the
        // time to the end is bounded.
        _state = State::AbortPending;
        if (_abortOutstanding) {
            // The cashier's abort is out and unanswered: no second one, T3 for its answer.
            qCWarning(lcZvt) << "onPhaseTimeout(): T4 ran out while the abort waits for its answer";
            startFixedWait(_settings.t3, "no answer to the abort");
            return;
        }
        // The flag comes from the last restartT4(). It decides the recorded cause, not the course:
        // both ways send the same abort and wait T3 for the answer.
        if (_phaseIsRunLimit) {
            qCWarning(lcZvt) << "onPhaseTimeout(): the run limit is reached, sending abort";
            _abortBy = AbortBy::RunLimit;
            _result.runLimitReached = true;
        } else {
            qCWarning(lcZvt) << "onPhaseTimeout(): T4 ran out, sending abort";
            _abortBy = AbortBy::T4;
        }
        answer(abortCommand());
        _abortOutstanding = true;
        startFixedWait(_settings.t3, "no answer to the abort after T4 or the run limit");
        return;
    // The second wait has run out too. No further abort is sent, and as the terminal gave no final
    // word the outcome is unknown.
    case State::AbortPending:
    case State::AfterAbort:
        finish(SessionOutcome::Unknown, SessionEndReason::CompletionTimeout,
               QString::fromLatin1(_fixedWaitText));
        return;
    }
}

void ZvtSession::onDecisionTimeout() {
    if (!_decisionPending)
        return;
    qCWarning(lcZvt) << "onDecisionTimeout(): status information neither acknowledged nor refused in time";
    // Nothing is sent to the terminal; the link is closed with the status information unanswered,
    // and it stays unacknowledged in the result.
    finish(SessionOutcome::Unknown, SessionEndReason::StatusNotAcknowledged,
           QStringLiteral("status information not acknowledged within T3"));
}

void ZvtSession::answer(const QByteArray& response) {
    // finish() clears the link, so an answer after the end of a run is dropped.
    if (_link)
        _link->send(response);
}

// Emits only what was added since `from`: with 1 receipt before and 2 now, just index 1.
void ZvtSession::addReceipts(qsizetype from) {
    const QList<Receipt>& receipts = _receipts->receipts();
    for (qsizetype i = from; i < receipts.size(); ++i)
        emit receiptReceived(receipts[i]);
}

void ZvtSession::finish(SessionOutcome outcome, SessionEndReason reason, const QString& errorText) {
    if (_state == State::Idle)
        return;
    // Set first, so a second call returns at once and the run already counts as ended in whatever
    // follows.
    _state = State::Idle;
    _phaseTimer.stop();
    _decisionTimer.stop();
    _decisionPending = false;
    _pendingStatus.reset();
    _abortOutstanding = false;
    _inbox.clear();
    if (_link) {
        // Disconnected before closing, so this link can no longer report into the session or into
        // a run started later.
        _link->disconnect(this);
        _link->close();
        _link->deleteLater();
        _link = nullptr;
    }
    // A run that ends without a final message may leave an unfinished receipt. It goes into the
    // result's list, but no receiptReceived() is emitted for it.
    _receipts->flush();
    _result.receipts = _receipts->receipts();
    // Fills a code only where none was set, for example when the link broke after a status
    // information. The booked status then overrides any other code.
    if (!_result.resultCode && _result.statusInformation)
        _result.resultCode = _result.statusInformation->resultCode;
    if (_result.bookedStatus)
        _result.resultCode = _result.bookedStatus->resultCode; // the booked result stands
    _result.outcome = outcome;
    _result.reason = reason;
    _result.errorText = errorText;
    qCInfo(lcZvt).noquote() << "finish():" << commandName(_command) << sessionOutcomeName(outcome) << "-"
                            << sessionEndReasonName(reason)
                            << (_result.resultCode ? QString::asprintf("result %02X", *_result.resultCode)
                                                   : QString())
                            << errorText;
    // Result and promise move to local variables because a slot of finished() may call start(),
    // which resets both members. The future is finished before the signal, so slots already find
    // the result in it.
    const SessionResult result = _result;
    const std::unique_ptr<QPromise<SessionResult>> promise = std::move(_promise);
    promise->addResult(result);
    promise->finish();
    emit finished(result);
}

} // namespace vn_zvt
