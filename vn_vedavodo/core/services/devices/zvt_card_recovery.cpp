// What became of a card transaction whose outcome the app did not see: the terminal's last
// transaction (Repeat Receipt) counts only when it is certainly this one.
#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/devices/zvt_card_device.h"
#include "core/services/devices/zvt_records.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/while_alive.h"
#include "core/storage/transaction_ledger.h"
#include "vn_json/vn_json_impl.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

namespace vn_vedavodo {

using vn_zvt::SessionOutcome;
using vn_zvt::SessionResult;
using vn_zvt::ZvtSession;

void ZvtCardDevice::recover(const Transaction& transaction) {
    _running = transaction;
    _setStatusText(QString());
    const TransactionType type = transaction.startRequest.type;
    if (type != TransactionType::payment && type != TransactionType::refund) {
        // A reprint moves no money: nothing to ask the terminal.
        _running.reset();
        finishCancelledAtStart(transaction,
                               _context.texts(&AppLocalizations::transactionServiceCancelledByKorvaApp,
                                              "Cancelled by KORVA app."));
        return;
    }
    // A real terminal may have charged the card: it is asked before anything is cancelled.
    _recover(transaction, QStringLiteral("left pending when the app stopped"), true);
}

QFuture<bool> ZvtCardDevice::_after(std::chrono::milliseconds wait) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QTimer::singleShot(wait, this, [promise] {
        promise->addResult(true);
        promise->finish();
    });
    return future;
}

QCoro::Task<void> ZvtCardDevice::_recover(Transaction transaction, QString why, bool atStartup) {
    const EcTerminal terminal = *transaction.terminal;
    const QString id = transaction.transactionId;
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_recover(): outcome of transaction ") + id + QStringLiteral(" not seen (") + why +
               QStringLiteral("); asking the terminal for its last transaction");
    // At start-up the terminal's password comes with the terminals' file and the secure store,
    // which may still be read.
    if (!_deps.terminals.passwordsLoaded()) {
        qCInfo(lcTransactionService).noquote()
            << "_recover(): waiting for the terminals and their passwords to be loaded";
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
        repeat = co_await _runCommand(terminal, repeatCommand, noBooking);
        if (!repeat)
            co_return;
        const bool reached =
            repeat->outcome != SessionOutcome::NotConnected && repeat->outcome != SessionOutcome::Failed;
        if (reached || !atStartup)
            break;
        if (asking.hasExpired(_context.timings.zvtRecoveryLimit.count())) {
            qCWarning(lcTransactionService).noquote()
                << QStringLiteral("_recover(): the terminal could not be reached in ") +
                       QString::number(attempt) + QStringLiteral(" attempts within ") +
                       QString::number(_context.timings.zvtRecoveryLimit.count()) + QStringLiteral(" ms (") +
                       repeat->errorText + QStringLiteral("); giving up");
            break;
        }
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_recover(): attempt ") + QString::number(attempt) +
                   QStringLiteral(": the terminal cannot be reached (") + repeat->errorText +
                   QStringLiteral("); asking again in ") +
                   QString::number(_context.timings.zvtRecoveryRetry.count()) + QStringLiteral(" ms");
        const QFuture<bool> pause = _after(_context.timings.zvtRecoveryRetry);
        if (!co_await whileAlive(this, pause))
            co_return;
    }
    const Transaction current = _context.ledger.value(id, transaction);
    const std::optional<vn_zvt::StatusInformation>& last = repeat->statusInformation;
    if (last && _isThisTransaction(current, *last)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_recover(): the terminal's last transaction is ") + id +
                   QStringLiteral(", result ") + QString::number(last->resultCode.value_or(0xFF));
        SessionResult recovered = *repeat;
        Transaction withRecord = current;
        withRecord.zvt = zvt_records::recordOf(*last, _context.clock.now().date());
        _context.ledger.keep(withRecord);
        const bool success = last->succeeded();
        recovered.resultCode = last->resultCode;
        _finish(withRecord, &recovered, success, success ? QString() : _resultMessage(recovered));
    } else {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_recover(): the terminal did not confirm transaction ") + id +
                   QStringLiteral(" (") + QString::fromLatin1(vn_zvt::sessionOutcomeName(repeat->outcome)) +
                   QStringLiteral("); its outcome stays unknown");
        _finishUnknown(current, nullptr);
    }
}

bool ZvtCardDevice::_isThisTransaction(const Transaction& current,
                                       const vn_zvt::StatusInformation& last) const {
    // The terminal's last transaction is this one only when its amount is this one's, it is of
    // this kind (a reversal names the payment it reverses), and its trace is new: no other
    // transaction of this terminal has it. When an earlier transaction of this terminal ended
    // without the app learning its trace, the terminal's last one may be that one: unclear.
    if (!last.readable() || !last.amountCents || *last.amountCents != current.startRequest.price ||
        !last.traceNumber)
        return false;
    // A terminal's own end of day with the same total is no payment.
    if (!zvt_records::isCardTransaction(last))
        return false;
    const Transaction source = current.startRequest.type == TransactionType::refund
                                   ? _context.ledger.refundSource(current.startRequest.id)
                                   : Transaction();
    const bool reversal = source.valid() && source.startRequest.price == current.startRequest.price;
    if (last.originalTraceNumber.has_value() != reversal)
        return false;
    // A reversal names the payment it reverses, exactly as the booking checks it.
    if (reversal && !(source.zvt && source.zvt->trace && *source.zvt->trace == *last.originalTraceNumber))
        return false;
    if (_context.ledger.traceTaken(current.terminal->terminalId, *last.traceNumber, current.transactionId))
        return false;
    return !_context.ledger.earlierOutcomeUnclear(current);
}

} // namespace vn_vedavodo
