#include "core/services/devices/zvt_card_device.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/devices/zvt_records.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/while_alive.h"
#include "core/storage/transaction_ledger.h"
#include "vn_json/vn_json_impl.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

namespace vn_vedavodo {

using vn_zvt::SessionOutcome;
using vn_zvt::SessionResult;
using vn_zvt::ZvtSession;

namespace {

// Registration config bytes: the register prints from the terminal's text blocks (BE), or the
// terminal prints and the register controls payment and administration (38); both ask for
// intermediate status texts. Service byte 01: the terminal's service menu is not on its function key.
constexpr quint8 configRegisterPrints = 0xBE;
constexpr quint8 configTerminalPrints = 0x38;
constexpr quint8 serviceByte = 0x01;

vn_zvt::CurrencyCode currencyCodeOf(ShopCurrency currency) {
    switch (currency) {
    case ShopCurrency::chf:
        return vn_zvt::CurrencyCode::chf();
    case ShopCurrency::pln:
        return vn_zvt::CurrencyCode::pln();
    case ShopCurrency::eur:
        break;
    }
    return vn_zvt::CurrencyCode::eur();
}

} // namespace

ZvtCardDevice::ZvtCardDevice(DeviceContext context, Dependencies dependencies, QString terminalId,
                             QObject* parent)
    : PaymentDevice(parent)
    , _context(std::move(context))
    , _deps(std::move(dependencies))
    , _terminalId(std::move(terminalId)) {}

ZvtCardDevice::~ZvtCardDevice() = default;

vn_zvt::SessionSettings ZvtCardDevice::_settings(const EcTerminal& terminal) const {
    const ZvtPreferences preferences = _preferences();
    vn_zvt::SessionSettings settings;
    settings.host = terminal.ip;
    settings.port = static_cast<quint16>(terminal.port);
    // The transaction's copy of the terminal carries no password; the registry's does.
    const auto stored = _deps.terminals.getTerminal(terminal.terminalId);
    settings.password = vn_zvt::Password::fromDigits(stored ? stored->password : QString());
    settings.currency = currencyCodeOf(preferences.currency);
    settings.charset =
        terminal.charset == ReceiptCharset::latin1 ? vn_zvt::Charset::Latin1 : vn_zvt::Charset::Cp437;
    settings.language = _language();
    settings.connectTimeout = _context.timings.zvtConnect;
    settings.t3 = _context.timings.zvtT3;
    settings.t4 = _context.timings.zvtT4;
    settings.runLimit = _context.timings.zvtRunLimit;
    settings.trace = preferences.trace;
    return settings;
}

void ZvtCardDevice::_setStatusText(const QString& text) {
    if (_statusText == text)
        return;
    _statusText = text;
    emit statusChanged();
}

QCoro::Task<std::optional<SessionResult>>
ZvtCardDevice::_runCommand(const EcTerminal& terminal, const std::function<bool(ZvtSession&)>& start,
                           const std::optional<QString>& bookFor) {
    const vn_zvt::SessionSettings settings = _settings(terminal);
    _portProblem.clear();
    // A COM terminal's commands run on its serial port; a LAN terminal's over TCP.
    QString port;
    if (terminal.com == vn_easyzvt::EasyZvtCom::COM) {
        // The port comes back in _serialPort, not in the task: GCC 12 destroys the temporaries of
        // a co_await expression twice, which would free the shared string of _foundPort.
        const bool alive = co_await _findSerialPort(terminal);
        if (!alive)
            co_return std::nullopt;
        if (_serialPort.isEmpty()) {
            SessionResult notFound;
            notFound.outcome = SessionOutcome::NotConnected;
            notFound.reason = vn_zvt::SessionEndReason::ConnectFailed;
            notFound.errorText = QStringLiteral("no terminal answered on the serial ports");
            co_return notFound;
        }
        port = _serialPort;
    }
    const vn_zvt::LinkFactory link = port.isEmpty()
                                         ? vn_zvt::tcpLinkFactory(settings)
                                         : vn_zvt::serialLinkFactory(_serialSettings(terminal, port));
    auto* session = new ZvtSession(settings, link, this);
    connect(session, &ZvtSession::intermediateStatus, this, &ZvtCardDevice::_setStatusText);
    connect(session, &ZvtSession::statusInformation, this,
            [this, session, bookFor, terminal](const vn_zvt::StatusInformation& information) {
                if (bookFor)
                    _book(*session, *bookFor, information);
                else
                    _refuseUnbooked(*session, terminal, information);
            });
    _unbooked = false;
    _bookedSuccess = false;
    if (bookFor) {
        _moneySession = session;
        connect(session, &ZvtSession::abortRefused, this, [this, id = *bookFor](quint8 errorId) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("_runCommand(): the terminal refused the cancel of transaction ") + id +
                       QString::asprintf(" (%02X); it runs on", errorId);
            _setStatusText(_context.texts(&AppLocalizations::zvtCancelRefused,
                                          "The terminal refused the cancel; the payment runs on."));
        });
    }
    if (!start(*session)) {
        session->deleteLater();
        SessionResult refused;
        refused.outcome = SessionOutcome::NotConnected;
        refused.errorText = session->settings().password
                                ? QStringLiteral("the session did not start")
                                : QStringLiteral("no six-digit terminal password is set");
        if (!session->settings().password)
            _portProblem = _noPasswordMessage();
        co_return refused;
    }
    const QFuture<SessionResult> finished = session->future();
    const std::optional<SessionResult> result = co_await whileAlive(this, finished);
    if (!result)
        co_return result;
    session->deleteLater();
    if (port.isEmpty() && result->linkFailure && result->outcome == SessionOutcome::NotConnected) {
        _portProblem = _linkMessage(*result->linkFailure,
                                    terminal.ip + QLatin1Char(':') + QString::number(terminal.port));
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_runCommand(): terminal ") + terminal.terminalId + QStringLiteral(" at ") +
                   terminal.ip + QLatin1Char(':') + QString::number(terminal.port) + QStringLiteral(": ") +
                   QLatin1String(vn_zvt::linkFailureName(*result->linkFailure)) + QStringLiteral(" (") +
                   result->errorText + QLatin1Char(')');
    }
    if (!port.isEmpty() && result->linkFailure) {
        _portProblem = _portMessage(*result->linkFailure, port);
        if (_portProblem.isEmpty() && result->outcome == SessionOutcome::NotConnected)
            _portProblem = _linkMessage(*result->linkFailure, port);
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_runCommand(): serial port ") + port + QStringLiteral(" of terminal ") +
                   terminal.terminalId + QStringLiteral(": ") +
                   QLatin1String(vn_zvt::linkFailureName(*result->linkFailure)) + QStringLiteral(" (") +
                   result->errorText + QLatin1Char(')');
        // A port the search found that cannot be opened any more (the adapter was plugged in
        // elsewhere) is looked for again with the next command.
        if (result->outcome == SessionOutcome::NotConnected && port == _foundPort) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("_runCommand(): forgetting the found port ") + port +
                       QStringLiteral(" of terminal ") + terminal.terminalId;
            _foundPort.clear();
            emit statusChanged();
        }
    }
    co_return result;
}

bool ZvtCardDevice::canCancel(const QString& transactionId) const {
    return _moneySession && _running && _running->transactionId == transactionId &&
           _moneySession->isRunning();
}

bool ZvtCardDevice::requestCancel(const QString& transactionId) {
    if (!canCancel(transactionId)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("requestCancel(): transaction ") + transactionId +
                   QStringLiteral(" is not a running card transaction that can be cancelled");
        return false;
    }
    const bool sent = _moneySession->requestAbort();
    if (sent)
        _setStatusText(
            _context.texts(&AppLocalizations::zvtCancelRequested, "Cancelling: waiting for the terminal…"));
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("requestCancel(): transaction ") + transactionId +
               (sent ? QStringLiteral(": abort sent to the terminal")
                     : QStringLiteral(": the terminal cannot be asked to abort now"));
    return sent;
}

QCoro::Task<std::optional<SessionResult>> ZvtCardDevice::_register(const EcTerminal& terminal) {
    // Arguments of a co_await are named first: GCC 12 destroys temporaries of a co_await
    // expression twice, which frees a shared string early.
    const bool registerPrints = terminal.kasseDruck;
    const std::function<bool(ZvtSession&)> registration = [registerPrints](ZvtSession& session) {
        return session.startRegistration(registerPrints ? configRegisterPrints : configTerminalPrints,
                                         serviceByte, registerPrints);
    };
    const std::optional<QString> noBooking;
    std::optional<SessionResult> result = co_await _runCommand(terminal, registration, noBooking);
    co_return result;
}

QString ZvtCardDevice::_mismatch(const Transaction& transaction,
                                 const vn_zvt::StatusInformation& information) const {
    // What the terminal reports must be this transaction: its amount, and for a reversal the
    // payment it names. Anything else (a receipt number that came round again, a result code
    // that could not be read, a field given twice with different values, a result 00 without a
    // readable amount) is refused, so the terminal does not book it, and staff check.
    if (!information.readable())
        return QStringLiteral("no readable result code, or a field given twice with different values");
    if (information.succeeded() && !information.amountCents)
        return QStringLiteral("result 00 without a readable amount");
    if (information.amountCents && *information.amountCents != transaction.startRequest.price)
        return QStringLiteral("amount ") + QString::number(*information.amountCents) +
               QStringLiteral(" instead of ") + QString::number(transaction.startRequest.price);
    // A status the terminal sent for an earlier transaction (its trace, or the receipt number of
    // the one before) is that transaction's, not this one's.
    const QString terminalId = transaction.terminal ? transaction.terminal->terminalId : QString();
    if (information.traceNumber &&
        _context.ledger.traceTaken(terminalId, *information.traceNumber, transaction.transactionId))
        return QStringLiteral("trace ") + QString::number(*information.traceNumber) +
               QStringLiteral(" of another transaction");
    if (information.receiptNumber && _context.ledger.latestReceiptNumber(
                                         terminalId, transaction.transactionId) == information.receiptNumber)
        return QStringLiteral("receipt number ") + QString::number(*information.receiptNumber) +
               QStringLiteral(" of the transaction before");
    if (transaction.startRequest.type == TransactionType::refund && information.originalTraceNumber) {
        const Transaction source = _context.ledger.refundSource(transaction.startRequest.id);
        if (source.zvt && source.zvt->trace && *source.zvt->trace != *information.originalTraceNumber)
            return QStringLiteral("reversal of trace ") + QString::number(*information.originalTraceNumber) +
                   QStringLiteral(" instead of ") + QString::number(*source.zvt->trace);
    }
    return {};
}

void ZvtCardDevice::_book(ZvtSession& session, const QString& transactionId,
                          const vn_zvt::StatusInformation& information) {
    const Transaction* found = _context.ledger.find(transactionId);
    if (found == nullptr || !found->isPending()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_book(): no pending transaction ") + transactionId +
                   QStringLiteral("; the terminal's status is not acknowledged");
        return;
    }
    Transaction transaction = *found;
    const QDate today = _context.clock.now().date();
    if (_bookedSuccess) {
        // The terminal booked a result 00 of this command already: it stands. The same status
        // again is answered as before; any other word about it is refused and shown to staff.
        std::optional<ZvtRecord> booked = transaction.zvt;
        if (booked)
            booked->notice.clear();
        if (booked && zvt_records::recordOf(information, today) == *booked) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("_book(): the terminal repeated the booked status of transaction ") +
                       transactionId;
            session.acknowledgeStatus();
            return;
        }
        session.refuseStatus();
        const QString summary = zvt_records::summary(information);
        const QString notice =
            _context.texts(&AppLocalizations::zvtLaterResultRefused,
                           "After this payment was booked, the terminal sent another result; "
                           "it was refused. Check the terminal.") +
            QStringLiteral(" (") + summary + QLatin1Char(')');
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_book(): transaction ") + transactionId +
                   QStringLiteral(" is booked with result 00; a later status is refused: ") + summary;
        if (transaction.zvt) {
            transaction.zvt->notice = notice;
            _context.ledger.keep(transaction);
        }
        emit this->notice(notice);
        return;
    }
    if (const QString mismatch = _mismatch(transaction, information); !mismatch.isEmpty()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_book(): the terminal's status does not fit transaction ") + transactionId +
                   QStringLiteral(" (") + mismatch + QStringLiteral("); refused");
        _unbooked = true;
        session.refuseStatus();
        return;
    }
    transaction.zvt = zvt_records::recordOf(information, today);
    const bool succeeded = transaction.zvt->resultCode == 0;
    qCInfo(lcTransactionService).noquote() << QStringLiteral("_book(): result ") +
                                                  QString::number(transaction.zvt->resultCode.value_or(-1)) +
                                                  QStringLiteral(" of transaction ") + transactionId +
                                                  QStringLiteral(" goes to disk before the terminal is told");
    // The terminal hears that the result is booked only once the file holds it; a write that
    // started before this point does not count.
    QFuture<bool> kept = _context.ledger.keepDurably(transaction);
    kept.then(this, [this, session = QPointer<ZvtSession>(&session), transactionId, succeeded](bool ok) {
        if (!session || session != _moneySession)
            return; // the command has ended meanwhile: its result says what became of it
        // A booked result 00 stands for the rest of the command; what the terminal says after
        // the acknowledgement (handed on within it) is checked against it.
        _bookedSuccess = ok && succeeded;
        if (!ok || !session->acknowledgeStatus()) {
            _bookedSuccess = false;
            _unbooked = true;
            qCWarning(lcTransactionService).noquote()
                << QStringLiteral("_book(): the result of transaction ") + transactionId +
                       (ok ? QStringLiteral(" reached the disk too late")
                           : QStringLiteral(" could not be written")) +
                       QStringLiteral("; the terminal is not told it is booked");
        }
    });
    emit statusChanged();
}

void ZvtCardDevice::run(const Transaction& transaction) {
    _running = transaction;
    _setStatusText(QString());
    _run(transaction);
}

std::function<bool(ZvtSession&)> ZvtCardDevice::_command(const Transaction& transaction,
                                                         QString& refusal) const {
    const TransactionStartRequest& request = transaction.startRequest;
    const std::optional<vn_zvt::Amount> amount = vn_zvt::Amount::fromCents(request.price);
    switch (request.type) {
    case TransactionType::payment:
        if (amount)
            return [amount](ZvtSession& session) { return session.startPayment(*amount); };
        break;
    case TransactionType::refund: {
        // A refund of the whole payment is the terminal's reversal of it.
        const Transaction source = _context.ledger.refundSource(request.id);
        if (source.valid() && request.price == source.startRequest.price) {
            const std::optional<vn_zvt::ReceiptNumber> receipt =
                source.zvt && source.zvt->receiptNumber
                    ? vn_zvt::ReceiptNumber::fromInt(static_cast<int>(*source.zvt->receiptNumber))
                    : std::nullopt;
            if (!receipt) {
                refusal = _context.texts(
                    &AppLocalizations::zvtNoReceiptNumber,
                    "The payment has no terminal receipt number, so the terminal cannot reverse "
                    "it. Refund it on the terminal with the card.");
                return {};
            }
            return [receipt, amount](ZvtSession& session) { return session.startReversal(*receipt, amount); };
        }
        if (amount)
            return [amount](ZvtSession& session) { return session.startRefund(*amount); };
        break;
    }
    case TransactionType::reprint:
        return [](ZvtSession& session) { return session.startRepeatReceipt(false); };
    case TransactionType::unknown:
        break;
    }
    refusal = _context.texts(&AppLocalizations::transactionServiceInvalid, "Transaction is not valid.");
    return {};
}

QCoro::Task<void> ZvtCardDevice::_run(Transaction transaction) {
    const EcTerminal terminal = *transaction.terminal;
    const QString id = transaction.transactionId;
    QString refusal;
    const std::function<bool(ZvtSession&)> command = _command(transaction, refusal);
    if (!command) {
        _finish(transaction, nullptr, false, refusal);
        co_return;
    }
    const bool books = transaction.startRequest.type != TransactionType::reprint;
    if (books && !_context.ledger.storage().problem().isEmpty()) {
        // The terminal's result could not be put on disk before it is booked: nothing is started.
        _finish(
            transaction, nullptr, false,
            _context.texts(&AppLocalizations::zvtNotStartedFileProblem,
                           "Not started: the transactions file cannot be written, so the terminal's result "
                           "could not be kept. No card was charged."));
        co_return;
    }

    const std::optional<SessionResult> registration = co_await _register(terminal);
    if (!registration)
        co_return;
    if (registration->outcome != SessionOutcome::Completed) {
        // Nothing but the registration ran: no card was charged.
        _finish(transaction, &*registration, false, _registrationMessage(*registration));
        co_return;
    }

    const std::optional<QString> bookFor = books ? std::optional<QString>(id) : std::nullopt;
    const std::optional<SessionResult> result = co_await _runCommand(terminal, command, bookFor);
    if (!result)
        co_return;
    _moneySession.clear();
    // With the terminal's booked result, if any.
    const Transaction current = _context.ledger.value(id, transaction);
    if (!books) {
        // A reprint moves no money: the terminal's receipts, or why there are none.
        // A terminal that prints itself sends no receipts to the register.
        const bool completed =
            result->outcome == SessionOutcome::Completed && result->resultCode.value_or(0) == 0;
        const bool ok = completed && (!result->receipts.isEmpty() || !terminal.kasseDruck);
        _finish(current, &*result, ok,
                ok ? QString()
                : completed
                    ? _context.texts(&AppLocalizations::transactionNoReason, "failed, no reason given")
                    : _resultMessage(*result));
    } else if (result->transactionBooked()) {
        _finish(current, &*result, true, QString());
    } else if (_unbooked || result->reason == vn_zvt::SessionEndReason::StatusNotAcknowledged) {
        // The result could not be put on disk in time, so the terminal was not told it is booked:
        // it reverses by itself, or the payment stands there. Staff must look.
        _finishUnknown(current, &*result);
    } else if (result->outcome == SessionOutcome::Unknown ||
               result->reason == vn_zvt::SessionEndReason::CompletionTimeout ||
               (result->outcome == SessionOutcome::Completed && !result->statusAcknowledged)) {
        // A completion without an acknowledged result is no answer either: the terminal is asked.
        // Also when T4 ran out and the app aborted: the abort may have crossed a payment the
        // terminal had just finished, so the terminal is asked for its last transaction.
        const QString why = QString::fromLatin1(vn_zvt::sessionEndReasonName(result->reason));
        _recover(current, why, false);
    } else {
        // The terminal's final word without a booked result: declined, aborted, refused, or never
        // reached. No card was charged.
        _finish(current, &*result, false, _resultMessage(*result));
    }
}

void ZvtCardDevice::_finish(Transaction transaction, const SessionResult* result, bool success,
                            const QString& message) {
    _setStatusText(QString());
    _moneySession.clear();
    _running.reset();
    const TransactionStatusRequest request(vn_json::Json::object(), transaction.deviceId());
    const std::int64_t number = transactionNumber(_context.clock);
    TransactionStatusResponse response = success ? TransactionStatusResponse::success(request, number)
                                                 : TransactionStatusResponse::error(request, number, message);
    response.kasseDruck = transaction.terminal && transaction.terminal->kasseDruck;
    if (result && response.kasseDruck) {
        response.drucktext = result->receiptText(vn_zvt::ReceiptKind::Customer);
        response.drucktext2 = result->receiptText(vn_zvt::ReceiptKind::Merchant);
        response.haendlerbeleg = response.drucktext2;
    }
    if (result && result->statusInformation && !transaction.zvt)
        transaction.zvt = zvt_records::recordOf(*result->statusInformation, _context.clock.now().date());
    if (result && _deps.showOutput)
        _deps.showOutput(zvt_records::regOutputOf(*result, success ? QStringLiteral("OK") : message));
    transaction.finalStatusResponse = response;
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_finish(): transaction ") + transaction.transactionId +
               (success ? QStringLiteral(" succeeded") : QStringLiteral(" failed: ") + message);
    finishSoon(transaction);
}

void ZvtCardDevice::_finishUnknown(Transaction transaction, const SessionResult* result) {
    transaction = _context.ledger.value(transaction.transactionId, transaction);
    // Kept with the transaction: the terminal may hold a booking of it the app does not know.
    if (!transaction.zvt)
        transaction.zvt = result && result->statusInformation
                              ? zvt_records::recordOf(*result->statusInformation, _context.clock.now().date())
                              : ZvtRecord();
    transaction.zvt->outcomeUnknown = true;
    const QString message = _unknownMessage(transaction);
    _finish(std::move(transaction), result, false, message);
}

} // namespace vn_vedavodo
