// Card transactions on a real EC terminal, through the app's own ZVT client. A run registers with
// the terminal (who prints, receipts as text blocks), then sends the transaction's command and
// maps the terminal's final word onto the transaction. Money is never reported as paid unless
// the terminal's status information with result 00 arrived and was booked; an outcome the app
// did not see is asked of the terminal (Repeat Receipt), and what stays unclear sends staff to
// the terminal.
#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/transaction_service.h"
#include "core/services/while_alive.h"
#include "vn_json/vn_json_impl.h"
#include "vn_zvt/pan_mask.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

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

QString dateTimeText(const vn_zvt::StatusInformation& information) {
    if (!information.time)
        return {};
    QDate date = information.fullDate.value_or(QDate());
    if (!date.isValid() && information.date) {
        const QDate today = QDate::currentDate();
        date = QDate(today.year(), information.date->month, information.date->day);
        if (date > today) // a receipt from 31 December read on 1 January
            date = date.addYears(-1);
    }
    const QTime time = *information.time;
    return date.isValid() ? QDateTime(date, time).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                          : time.toString(QStringLiteral("HH:mm:ss"));
}

ZvtRecord recordOf(const vn_zvt::StatusInformation& information) {
    ZvtRecord record;
    if (information.receiptNumber)
        record.receiptNumber = *information.receiptNumber;
    if (information.traceNumber)
        record.trace = *information.traceNumber;
    record.terminalId = information.terminalId.value_or(QString());
    record.maskedPan = vn_zvt::maskPan(information.pan.value_or(QString()));
    record.cardType = information.cardName.value_or(
        information.cardType
            ? QStringLiteral("%1").arg(*information.cardType, 2, 16, QLatin1Char('0')).toUpper()
            : QString());
    record.aid = information.aid.value_or(QString());
    record.dateTime = dateTimeText(information);
    if (information.resultCode)
        record.resultCode = *information.resultCode;
    return record;
}

bool hasCardData(const vn_zvt::StatusInformation& information) {
    return information.pan || information.cardType || information.cardName || information.aid;
}

// A card transaction (payment, reversal, refund): a receipt number, card data, and no end-of-day
// totals.
bool isCardTransaction(const vn_zvt::StatusInformation& information) {
    return information.receiptNumber && hasCardData(information) && !information.singleTotals;
}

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

// The easyZVT page's output values, from what the terminal said.
vn_easyzvt::EasyZvtRegOutput regOutputOf(const SessionResult& result, const QString& resultText) {
    vn_easyzvt::EasyZvtRegOutput output;
    const vn_zvt::StatusInformation information =
        result.statusInformation.value_or(vn_zvt::StatusInformation());
    const auto code = result.resultCode.value_or(0xFF);
    output.ergebnis = static_cast<int>(code);
    output.ergebnisText = resultText;
    output.pan = vn_zvt::maskPan(information.pan.value_or(QString()));
    output.betrag = information.amountCents.value_or(0);
    output.kartentyp = information.cardType ? static_cast<int>(*information.cardType) : 0;
    output.kartentypLang = information.cardName.value_or(QString());
    output.belegNr = information.receiptNumber.value_or(0);
    output.tid = information.terminalId.value_or(QString());
    output.aid = information.aid.value_or(QString());
    output.bmp0B = information.traceNumber ? QString::number(*information.traceNumber) : QString();
    output.bmp0C = information.time ? information.time->toString(QStringLiteral("HHmmss")) : QString();
    output.bmp22 = output.pan;
    output.bmp29 = output.tid;
    output.bmp3B = output.aid;
    output.bmp87 = information.receiptNumber ? QString::number(*information.receiptNumber) : QString();
    output.bmp8A = information.cardType ? QString::number(*information.cardType) : QString();
    output.bmp8B = output.kartentypLang;
    output.drucktext = result.receiptText(vn_zvt::ReceiptKind::Customer);
    output.drucktext2 = result.receiptText(vn_zvt::ReceiptKind::Merchant);
    output.haendlerbeleg = output.drucktext2;
    return output;
}

} // namespace

vn_zvt::SessionSettings TransactionService::_zvtSettings(const EcTerminal& terminal) const {
    const ZvtPreferences preferences = _zvtPreferences();
    vn_zvt::SessionSettings settings;
    settings.host = terminal.ip;
    settings.port = static_cast<quint16>(terminal.port);
    // The transaction's copy of the terminal carries no password; the registry's does.
    const auto stored = _deps.terminals.getTerminal(terminal.terminalId);
    settings.password = vn_zvt::Password::fromDigits(stored ? stored->password : QString());
    settings.currency = currencyCodeOf(preferences.currency);
    settings.charset =
        terminal.charset == ReceiptCharset::latin1 ? vn_zvt::Charset::Latin1 : vn_zvt::Charset::Cp437;
    settings.language = _zvtLanguage();
    settings.connectTimeout = _timings.zvtConnect;
    settings.t3 = _timings.zvtT3;
    settings.t4 = _timings.zvtT4;
    settings.runLimit = _timings.zvtRunLimit;
    settings.trace = preferences.trace;
    return settings;
}

QCoro::Task<std::optional<SessionResult>>
TransactionService::_runZvtCommand(const EcTerminal& terminal, const std::function<bool(ZvtSession&)>& start,
                                   const std::optional<QString>& bookFor) {
    auto* session = new ZvtSession(_zvtSettings(terminal), this);
    connect(session, &ZvtSession::intermediateStatus, this, [this](const QString& text) {
        _zvtStatusText = text;
        emit changed();
    });
    connect(session, &ZvtSession::statusInformation, this,
            [this, session, bookFor, terminal](const vn_zvt::StatusInformation& information) {
                if (bookFor)
                    _bookZvtStatus(*session, *bookFor, information);
                else
                    _refuseUnbookedStatus(*session, terminal, information);
            });
    if (bookFor) {
        _zvtMoneySession = session;
        _zvtMoneyTransactionId = *bookFor;
        connect(session, &ZvtSession::abortRefused, this, [this, id = *bookFor](quint8 errorId) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("requestCancel(): the terminal refused the cancel of transaction ") + id +
                       QString::asprintf(" (%02X); it runs on", errorId);
            _zvtStatusText = _text(&AppLocalizations::zvtCancelRefused,
                                   "The terminal refused the cancel; the payment runs on.");
            emit changed();
        });
    }
    if (!start(*session)) {
        session->deleteLater();
        SessionResult refused;
        refused.outcome = SessionOutcome::NotConnected;
        refused.errorText = session->settings().password
                                ? QStringLiteral("the session did not start")
                                : QStringLiteral("no six-digit terminal password is set");
        co_return refused;
    }
    const QFuture<SessionResult> finished = session->future();
    const std::optional<SessionResult> result = co_await whileAlive(this, finished);
    if (result)
        session->deleteLater();
    co_return result;
}

bool TransactionService::canCancel(const QString& transactionId) const {
    return _zvtMoneySession && _zvtMoneyTransactionId == transactionId && _zvtMoneySession->isRunning();
}

bool TransactionService::requestCancel(const QString& transactionId) {
    if (!canCancel(transactionId)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("requestCancel(): transaction ") + transactionId +
                   QStringLiteral(" is not a running card transaction that can be cancelled");
        return false;
    }
    const bool sent = _zvtMoneySession->requestAbort();
    if (sent) {
        _zvtStatusText =
            _text(&AppLocalizations::zvtCancelRequested, "Cancelling: waiting for the terminal…");
        emit changed();
    }
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("requestCancel(): transaction ") + transactionId +
               (sent ? QStringLiteral(": abort sent to the terminal")
                     : QStringLiteral(": the terminal cannot be asked to abort now"));
    return sent;
}

QCoro::Task<std::optional<SessionResult>> TransactionService::_registerZvt(const EcTerminal& terminal) {
    // Arguments of a co_await are named first: GCC 12 destroys temporaries of a co_await
    // expression twice, which frees a shared string early.
    const bool registerPrints = terminal.kasseDruck;
    const std::function<bool(ZvtSession&)> registration = [registerPrints](ZvtSession& session) {
        return session.startRegistration(registerPrints ? configRegisterPrints : configTerminalPrints,
                                         serviceByte, registerPrints);
    };
    const std::optional<QString> noBooking;
    std::optional<SessionResult> result = co_await _runZvtCommand(terminal, registration, noBooking);
    co_return result;
}

void TransactionService::_bookZvtStatus(ZvtSession& session, const QString& transactionId,
                                        const vn_zvt::StatusInformation& information) {
    const Transaction* found = _store.find(transactionId);
    if (found == nullptr || !found->isPending()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_bookZvtStatus(): no pending transaction ") + transactionId +
                   QStringLiteral("; the terminal's status is not acknowledged");
        return;
    }
    Transaction transaction = *found;
    if (_zvtBookedSuccess.contains(transactionId)) {
        // The terminal booked a result 00 of this command already: it stands. The same status
        // again is answered as before; any other word about it is refused and shown to staff.
        std::optional<ZvtRecord> booked = transaction.zvt;
        if (booked)
            booked->notice.clear();
        if (booked && recordOf(information) == *booked) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral(
                       "_bookZvtStatus(): the terminal repeated the booked status of transaction ") +
                       transactionId;
            session.acknowledgeStatus();
            return;
        }
        session.refuseStatus();
        const QString notice = _text(&AppLocalizations::zvtLaterResultRefused,
                                     "After this payment was booked, the terminal sent another result; "
                                     "it was refused. Check the terminal.") +
                               QStringLiteral(" (") + _statusSummary(information) + QLatin1Char(')');
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_bookZvtStatus(): transaction ") + transactionId +
                   QStringLiteral(" is booked with result 00; a later status is refused: ") +
                   _statusSummary(information);
        if (transaction.zvt) {
            transaction.zvt->notice = notice;
            _store.replace(transaction);
        }
        _addTerminalNotice(notice);
        return;
    }
    // What the terminal reports must be this transaction: its amount, and for a reversal the
    // payment it names. Anything else (a receipt number that came round again, a result code
    // that could not be read, a field given twice with different values, a result 00 without a
    // readable amount) is refused, so the terminal does not book it, and staff check.
    QString mismatch;
    if (!information.readable())
        mismatch = QStringLiteral("no readable result code, or a field given twice with different values");
    else if (information.succeeded() && !information.amountCents)
        mismatch = QStringLiteral("result 00 without a readable amount");
    else if (information.amountCents && *information.amountCents != transaction.startRequest.price)
        mismatch = QStringLiteral("amount ") + QString::number(*information.amountCents) +
                   QStringLiteral(" instead of ") + QString::number(transaction.startRequest.price);
    else if (transaction.startRequest.type == TransactionType::refund && information.originalTraceNumber) {
        const Transaction source = _findRefundSource(transaction.startRequest.id);
        if (source.zvt && source.zvt->trace && *source.zvt->trace != *information.originalTraceNumber)
            mismatch = QStringLiteral("reversal of trace ") +
                       QString::number(*information.originalTraceNumber) + QStringLiteral(" instead of ") +
                       QString::number(*source.zvt->trace);
    }
    if (!mismatch.isEmpty()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_bookZvtStatus(): the terminal's status does not fit transaction ") +
                   transactionId + QStringLiteral(" (") + mismatch + QStringLiteral("); refused");
        _zvtUnbooked.insert(transactionId);
        session.refuseStatus();
        return;
    }
    transaction.zvt = recordOf(information);
    _replaceTransaction(transaction);
    // The terminal hears that the result is booked only once the file holds it; a write that
    // started before this point does not count.
    _zvtBooking = ZvtBooking{&session, transactionId, false};
    qCInfo(lcTransactionService).noquote() << QStringLiteral("_bookZvtStatus(): result ") +
                                                  QString::number(transaction.zvt->resultCode.value_or(-1)) +
                                                  QStringLiteral(" of transaction ") + transactionId +
                                                  QStringLiteral(" goes to disk before the terminal is told");
    _storageManager.save();
    emit changed();
}

QCoro::Task<void> TransactionService::_processZvt(Transaction transaction, std::function<void()> done) {
    const EcTerminal terminal = *transaction.terminal;
    const TransactionStartRequest request = transaction.startRequest;
    const QString id = transaction.transactionId;
    _zvtStatusText.clear();

    // What the command will be; a refund of the whole payment is the terminal's reversal of it.
    std::function<bool(ZvtSession&)> command;
    const std::optional<vn_zvt::Amount> amount = vn_zvt::Amount::fromCents(request.price);
    switch (request.type) {
    case TransactionType::payment:
        if (amount)
            command = [amount](ZvtSession& session) { return session.startPayment(*amount); };
        break;
    case TransactionType::refund: {
        const Transaction source = _findRefundSource(request.id);
        const bool whole = source.valid() && request.price == source.startRequest.price;
        if (whole) {
            const std::optional<vn_zvt::ReceiptNumber> receipt =
                source.zvt && source.zvt->receiptNumber
                    ? vn_zvt::ReceiptNumber::fromInt(static_cast<int>(*source.zvt->receiptNumber))
                    : std::nullopt;
            if (!receipt) {
                _finishZvt(transaction, nullptr, false,
                           _text(&AppLocalizations::zvtNoReceiptNumber,
                                 "The payment has no terminal receipt number, so the terminal cannot reverse "
                                 "it. Refund it on the terminal with the card."));
                done();
                co_return;
            }
            command = [receipt, amount](ZvtSession& session) {
                return session.startReversal(*receipt, amount);
            };
        } else if (amount) {
            command = [amount](ZvtSession& session) { return session.startRefund(*amount); };
        }
        break;
    }
    case TransactionType::reprint:
        command = [](ZvtSession& session) { return session.startRepeatReceipt(false); };
        break;
    case TransactionType::unknown:
        break;
    }
    if (!command) {
        _finishZvt(transaction, nullptr, false,
                   _text(&AppLocalizations::transactionServiceInvalid, "Transaction is not valid."));
        done();
        co_return;
    }

    const bool books = request.type != TransactionType::reprint;
    if (books && !_storageManager.problem().isEmpty()) {
        // The terminal's result could not be put on disk before it is booked: nothing is started.
        _finishZvt(
            transaction, nullptr, false,
            _text(&AppLocalizations::zvtNotStartedFileProblem,
                  "Not started: the transactions file cannot be written, so the terminal's result could not "
                  "be kept. No card was charged."));
        done();
        co_return;
    }

    const std::optional<SessionResult> registration = co_await _registerZvt(terminal);
    if (!registration)
        co_return;
    if (registration->outcome != SessionOutcome::Completed) {
        // Nothing but the registration ran: no card was charged.
        _finishZvt(transaction, &*registration, false, _zvtRegistrationMessage(*registration));
        done();
        co_return;
    }

    const std::optional<QString> bookFor = books ? std::optional<QString>(id) : std::nullopt;
    const std::optional<SessionResult> result = co_await _runZvtCommand(terminal, command, bookFor);
    if (!result)
        co_return;
    _zvtBooking.reset();
    _zvtBookedSuccess.remove(id);
    const Transaction current = _store.value(id, transaction);
    if (!books) {
        // A reprint moves no money: the terminal's receipts, or why there are none.
        // A terminal that prints itself sends no receipts to the register.
        const bool completed =
            result->outcome == SessionOutcome::Completed && result->resultCode.value_or(0) == 0;
        const bool ok = completed && (!result->receipts.isEmpty() || !terminal.kasseDruck);
        _finishZvt(current, &*result, ok,
                   ok          ? QString()
                   : completed ? _text(&AppLocalizations::transactionNoReason, "failed, no reason given")
                               : _zvtResultMessage(*result));
    } else if (result->transactionBooked()) {
        _finishZvt(current, &*result, true, QString());
    } else if (_zvtUnbooked.remove(id) || result->reason == vn_zvt::SessionEndReason::StatusNotAcknowledged) {
        // The result could not be put on disk in time, so the terminal was not told it is booked:
        // it reverses by itself, or the payment stands there. Staff must look.
        _finishZvtUnknown(current, &*result);
    } else if (result->outcome == SessionOutcome::Unknown ||
               result->reason == vn_zvt::SessionEndReason::CompletionTimeout ||
               (result->outcome == SessionOutcome::Completed && !result->statusAcknowledged)) {
        // A completion without an acknowledged result is no answer either: the terminal is asked.
        // Also when T4 ran out and the app aborted: the abort may have crossed a payment the
        // terminal had just finished, so the terminal is asked for its last transaction.
        const QString why = QString::fromLatin1(vn_zvt::sessionEndReasonName(result->reason));
        _recoverZvt(current, why, false, done);
        co_return;
    } else {
        // The terminal's final word without a booked result: declined, aborted, refused, or never
        // reached. No card was charged.
        _finishZvt(current, &*result, false, _zvtResultMessage(*result));
    }
    done();
}

QCoro::Task<void> TransactionService::_recoverZvt(Transaction transaction, QString why, bool atStartup,
                                                  std::function<void()> done) {
    const EcTerminal terminal = *transaction.terminal;
    const QString id = transaction.transactionId;
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_recoverZvt(): outcome of transaction ") + id + QStringLiteral(" not seen (") +
               why + QStringLiteral("); asking the terminal for its last transaction");
    // At start-up the terminal's password comes with the terminals' file and the secure store,
    // which may still be read.
    if (!_deps.terminals.passwordsLoaded()) {
        qCInfo(lcTransactionService).noquote()
            << "_recoverZvt(): waiting for the terminals and their passwords to be loaded";
        const QFuture<bool> loaded =
            QtFuture::connect(&_deps.terminals, &EcTerminalService::loadedWithPasswords).then([] {
                return true;
            });
        if (!co_await whileAlive(this, loaded))
            co_return;
    }
    const std::function<bool(ZvtSession&)> repeatCommand = [](ZvtSession& session) {
        return session.startRepeatReceipt(true);
    };
    const std::optional<QString> noBooking;
    // At start-up a terminal that cannot be reached (it starts up with the till) is asked again
    // for a while: it alone can say whether the card was charged.
    QElapsedTimer asking;
    asking.start();
    std::optional<SessionResult> repeat;
    for (int attempt = 1;; ++attempt) {
        repeat = co_await _runZvtCommand(terminal, repeatCommand, noBooking);
        if (!repeat)
            co_return;
        const bool reached =
            repeat->outcome != SessionOutcome::NotConnected && repeat->outcome != SessionOutcome::Failed;
        if (reached || !atStartup)
            break;
        if (asking.hasExpired(_timings.zvtRecoveryLimit.count())) {
            qCWarning(lcTransactionService).noquote()
                << QStringLiteral("_recoverZvt(): the terminal could not be reached in ") +
                       QString::number(attempt) + QStringLiteral(" attempts within ") +
                       QString::number(_timings.zvtRecoveryLimit.count()) + QStringLiteral(" ms (") +
                       repeat->errorText + QStringLiteral("); giving up");
            break;
        }
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_recoverZvt(): attempt ") + QString::number(attempt) +
                   QStringLiteral(": the terminal cannot be reached (") + repeat->errorText +
                   QStringLiteral("); asking again in ") +
                   QString::number(_timings.zvtRecoveryRetry.count()) + QStringLiteral(" ms");
        const QFuture<bool> pause = _after(_timings.zvtRecoveryRetry);
        if (!co_await whileAlive(this, pause))
            co_return;
    }
    const Transaction current = _store.value(id, transaction);
    const std::optional<vn_zvt::StatusInformation>& last = repeat->statusInformation;
    const bool thisOne = last && _isThisZvtTransaction(current, *last);
    if (thisOne) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_recoverZvt(): the terminal's last transaction is ") + id +
                   QStringLiteral(", result ") + QString::number(last->resultCode.value_or(0xFF));
        SessionResult recovered = *repeat;
        Transaction withRecord = current;
        withRecord.zvt = recordOf(*last);
        _replaceTransaction(withRecord);
        const bool success = last->succeeded();
        recovered.resultCode = last->resultCode;
        _finishZvt(withRecord, &recovered, success, success ? QString() : _zvtResultMessage(recovered));
    } else {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_recoverZvt(): the terminal did not confirm transaction ") + id +
                   QStringLiteral(" (") + QString::fromLatin1(vn_zvt::sessionOutcomeName(repeat->outcome)) +
                   QStringLiteral("); its outcome stays unknown");
        _finishZvtUnknown(current, nullptr);
    }
    done();
}

void TransactionService::_finishZvt(Transaction transaction, const SessionResult* result, bool success,
                                    const QString& message) {
    _zvtStatusText.clear();
    // A transaction keeps the first final status it was given: the POS may have seen it.
    if (const Transaction* stored = _store.find(transaction.transactionId); stored && !stored->isPending()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_finishZvt(): transaction ") + transaction.transactionId +
                   QStringLiteral(" has its final status already; kept");
        return;
    }
    const TransactionStatusRequest request(vn_json::Json::object(), transaction.deviceId());
    const std::int64_t number = _generateTransactionId();
    TransactionStatusResponse response = success ? TransactionStatusResponse::success(request, number)
                                                 : TransactionStatusResponse::error(request, number, message);
    response.kasseDruck = transaction.terminal && transaction.terminal->kasseDruck;
    if (result && response.kasseDruck) {
        response.drucktext = result->receiptText(vn_zvt::ReceiptKind::Customer);
        response.drucktext2 = result->receiptText(vn_zvt::ReceiptKind::Merchant);
        response.haendlerbeleg = response.drucktext2;
    }
    if (result && result->statusInformation && !transaction.zvt)
        transaction.zvt = recordOf(*result->statusInformation);
    if (result)
        _deps.easyzvt.showRegOutput(regOutputOf(*result, success ? QStringLiteral("OK") : message));
    transaction.finalStatusResponse = response;
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_finishZvt(): transaction ") + transaction.transactionId +
               (success ? QStringLiteral(" succeeded") : QStringLiteral(" failed: ") + message);
    _replaceTransaction(transaction);
    _storageManager.save();
    emit changed();
}

bool TransactionService::_isThisZvtTransaction(const Transaction& current,
                                               const vn_zvt::StatusInformation& last) const {
    // The terminal's last transaction is this one only when its amount is this one's, it is of
    // this kind (a reversal names the payment it reverses), and its trace is new: no other
    // transaction of this terminal has it. When an earlier transaction of this terminal ended
    // without the app learning its trace, the terminal's last one may be that one: unclear.
    if (!last.readable() || !last.amountCents || *last.amountCents != current.startRequest.price ||
        !last.traceNumber)
        return false;
    // A terminal's own end of day with the same total is no payment.
    if (!isCardTransaction(last))
        return false;
    const Transaction source = current.startRequest.type == TransactionType::refund
                                   ? _findRefundSource(current.startRequest.id)
                                   : Transaction();
    const bool reversal = source.valid() && source.startRequest.price == current.startRequest.price;
    if (last.originalTraceNumber.has_value() != reversal)
        return false;
    // A reversal names the payment it reverses, exactly as the booking checks it.
    if (reversal && !(source.zvt && source.zvt->trace && *source.zvt->trace == *last.originalTraceNumber))
        return false;
    const QString terminalId = current.terminal->terminalId;
    const qint64 trace = *last.traceNumber;
    const Transaction clash = _store.newest([&](const Transaction& t) {
        return t.transactionId != current.transactionId && t.terminal &&
               t.terminal->terminalId == terminalId && t.zvt && t.zvt->trace == trace;
    });
    if (clash.valid())
        return false;
    const Transaction previous = _store.newest([&](const Transaction& t) {
        return t.transactionId != current.transactionId && !t.isPending() && t.terminal &&
               t.terminal->terminalId == terminalId && t.terminal->isReal() &&
               t.timeCreated <= current.timeCreated;
    });
    return !(previous.valid() && previous.zvt && previous.zvt->outcomeUnknown && !previous.zvt->trace);
}

void TransactionService::_finishZvtUnknown(Transaction transaction, const SessionResult* result) {
    // Kept with the transaction: the terminal may hold a booking of it the app does not know.
    if (!transaction.zvt)
        transaction.zvt =
            result && result->statusInformation ? recordOf(*result->statusInformation) : ZvtRecord();
    transaction.zvt->outcomeUnknown = true;
    const QString message = _zvtUnknownMessage(transaction);
    _finishZvt(std::move(transaction), result, false, message);
}

ZvtPreferences TransactionService::_zvtPreferences() const {
    return _deps.zvtPreferences ? _deps.zvtPreferences() : ZvtPreferences{};
}

vn_zvt::Language TransactionService::_zvtLanguage() const {
    return _zvtPreferences().german ? vn_zvt::Language::German : vn_zvt::Language::English;
}

QString TransactionService::_zvtUnknownMessage(const Transaction& transaction) const {
    if (transaction.startRequest.type == TransactionType::refund)
        return _text(
            &AppLocalizations::zvtRefundOutcomeUnknown,
            "The terminal's result is unknown. Check on the terminal whether the refund went through "
            "before refunding again.");
    return _text(&AppLocalizations::zvtOutcomeUnknown,
                 "The terminal's result is unknown. Check on the terminal whether the payment went through "
                 "before charging again.");
}

QString TransactionService::_zvtNotReachedMessage(const QString& reason) const {
    return _text(&AppLocalizations::zvtNotReached, reason,
                 "The terminal could not be reached: %1. No card was charged.");
}

QString TransactionService::_zvtRegistrationMessage(const SessionResult& registration) const {
    // A registration moves no money: whatever became of it, no card was charged. A terminal that
    // refuses it mostly does so for its password (84 37 on some terminals, which as a result code
    // would read as a card issuer's decline).
    if (registration.outcome == SessionOutcome::Refused) {
        const QString code = QString::asprintf("%02X", registration.refusalErrorId.value_or(0));
        return _text(&AppLocalizations::zvtRegistrationRefused, code,
                     "The terminal refused the registration (code %1). Check the terminal password in the "
                     "terminal's settings. No card was charged.");
    }
    if (registration.outcome != SessionOutcome::Unknown)
        return _zvtResultMessage(registration);
    return _zvtNotReachedMessage(QString::fromLatin1(vn_zvt::sessionEndReasonName(registration.reason)));
}

QString TransactionService::_zvtResultMessage(const SessionResult& result) const {
    const vn_zvt::Language language = _zvtLanguage();
    switch (result.outcome) {
    case SessionOutcome::NotConnected:
    case SessionOutcome::Failed: {
        const QString reason = result.errorText.isEmpty()
                                   ? QString::fromLatin1(vn_zvt::sessionEndReasonName(result.reason))
                                   : result.errorText;
        return _zvtNotReachedMessage(reason);
    }
    case SessionOutcome::Refused: {
        const QString reason =
            result.refusalErrorId ? vn_zvt::resultCodeText(*result.refusalErrorId, language) : QString();
        return _text(&AppLocalizations::zvtRefused, reason, "The terminal refused the command: %1");
    }
    case SessionOutcome::Unknown:
        return _zvtUnknownMessage(Transaction());
    case SessionOutcome::Completed:
    case SessionOutcome::AbortedByTerminal:
        break;
    }
    const QString text = result.resultText(language);
    return text.isEmpty() ? QString::fromLatin1(vn_zvt::sessionEndReasonName(result.reason)) : text;
}

void TransactionService::_refuseUnbookedStatus(ZvtSession& session, const EcTerminal& terminal,
                                               const vn_zvt::StatusInformation& information) {
    // The end of day reports its totals in a status information: that is its answer, no booking.
    if (information.singleTotals && !hasCardData(information) && !information.receiptNumber) {
        session.acknowledgeStatus();
        return;
    }
    // Acknowledging a status information is what makes a terminal book it. A command that books
    // nothing (registration, repeat receipt, connection check) refuses it, and staff are told.
    session.refuseStatus();
    const QString summary = _statusSummary(information);
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_refuseUnbookedStatus(): terminal ") + terminal.terminalId + QStringLiteral(" (") +
               terminal.name +
               QStringLiteral(") sent a status information while nothing was to be booked; "
                              "refused: ") +
               summary;
    _addTerminalNotice(
        _text(&AppLocalizations::zvtUnbookedStatusRefused, terminal.name + QStringLiteral(": ") + summary,
              "The terminal sent a transaction result the app did not expect; it was refused. Check "
              "the terminal: %1"));
}

QString TransactionService::_statusSummary(const vn_zvt::StatusInformation& information) {
    const auto number = [](const auto& value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    return QStringLiteral("result ") +
           (information.resultCode ? QString::asprintf("%02X", *information.resultCode)
                                   : QStringLiteral("-")) +
           QStringLiteral(", amount ") + number(information.amountCents) + QStringLiteral(", trace ") +
           number(information.traceNumber) + QStringLiteral(", receipt ") + number(information.receiptNumber);
}

void TransactionService::_addTerminalNotice(const QString& notice) {
    _terminalNotices.append(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + notice);
    while (_terminalNotices.size() > maxTerminalNotices)
        _terminalNotices.removeFirst();
    emit changed();
}

QFuture<bool> TransactionService::_after(std::chrono::milliseconds wait) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QTimer::singleShot(wait, this, [promise] {
        promise->addResult(true);
        promise->finish();
    });
    return future;
}

QFuture<TransactionService::ZvtTerminalReport>
TransactionService::checkZvtConnection(const QString& terminalId) {
    return _startZvtAdministration(terminalId, false);
}

QFuture<TransactionService::ZvtTerminalReport> TransactionService::zvtEndOfDay(const QString& terminalId) {
    return _startZvtAdministration(terminalId, true);
}

QFuture<TransactionService::ZvtTerminalReport>
TransactionService::_startZvtAdministration(const QString& terminalId, bool endOfDay) {
    auto promise = std::make_shared<QPromise<ZvtTerminalReport>>();
    QFuture<ZvtTerminalReport> future = promise->future();
    promise->start();
    const std::optional<EcTerminal> terminal = _deps.terminals.getTerminal(terminalId);
    if (!terminal || !terminal->isReal()) {
        ZvtTerminalReport report;
        report.error = _text(&AppLocalizations::transactionServiceTerminalNotFound,
                             "Terminal not found. Please create one.");
        promise->addResult(report);
        promise->finish();
        return future;
    }
    // One command at a time on a terminal: a running or queued sale goes first.
    if (_processingMutex || hasPendingTransaction() || !_queue.empty()) {
        ZvtTerminalReport report;
        report.error =
            _text(&AppLocalizations::zvtBusy, "A transaction is running. Try again when it has ended.");
        promise->addResult(report);
        promise->finish();
        return future;
    }
    _processingMutex = true;
    emit changed();
    _runZvtAdministration(*terminal, endOfDay, promise);
    return future;
}

QCoro::Task<void>
TransactionService::_runZvtAdministration(EcTerminal terminal, bool endOfDay,
                                          std::shared_ptr<QPromise<ZvtTerminalReport>> promise) {
    const auto answer = [this, promise](ZvtTerminalReport report) {
        _processingMutex = false;
        emit changed();
        promise->addResult(std::move(report));
        promise->finish();
    };
    const auto failed = [](const QString& error) {
        ZvtTerminalReport report;
        report.error = error;
        return report;
    };
    const std::optional<SessionResult> registration = co_await _registerZvt(terminal);
    if (!registration)
        co_return;
    if (registration->outcome != SessionOutcome::Completed) {
        answer(failed(_zvtRegistrationMessage(*registration)));
        co_return;
    }
    const std::function<bool(ZvtSession&)> command = [endOfDay](ZvtSession& session) {
        return endOfDay ? session.startEndOfDay() : session.startStatusEnquiry();
    };
    const std::optional<QString> noBooking;
    const std::optional<SessionResult> result = co_await _runZvtCommand(terminal, command, noBooking);
    if (!result)
        co_return;
    if (result->outcome != SessionOutcome::Completed || result->resultCode.value_or(0) != 0) {
        answer(failed(_zvtResultMessage(*result)));
        co_return;
    }
    ZvtTerminalReport report;
    report.ok = true;
    if (endOfDay) {
        report.totalCents =
            result->statusInformation ? result->statusInformation->amountCents.value_or(0) : 0;
        report.receipt = result->receiptText(vn_zvt::ReceiptKind::Administration);
        report.currency = _zvtPreferences().currency;
    } else {
        const vn_zvt::Completion completion = result->completion.value_or(vn_zvt::Completion());
        report.terminalId = completion.terminalId.value_or(
            registration->completion ? registration->completion->terminalId.value_or(QString()) : QString());
        report.software = completion.softwareVersion.value_or(QString());
        const quint8 status = completion.terminalStatus.value_or(0);
        report.status = vn_zvt::resultCodeText(status, _zvtLanguage()) + QStringLiteral(" (") +
                        QString::number(status, 16).rightJustified(2, QLatin1Char('0')).toUpper() +
                        QLatin1Char(')');
    }
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_runZvtAdministration(): ") +
               (endOfDay ? QStringLiteral("end of day") : QStringLiteral("check")) + QStringLiteral(" on ") +
               terminal.terminalId + QStringLiteral(" done");
    answer(std::move(report));
}

} // namespace vn_vedavodo
