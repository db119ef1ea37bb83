/*
 * Takes one cash payment or payout at a time to the recycler and turns the status answers into one
 * final result. A new payment is checked, announced with its balance due and then polled, while
 * one left pending goes straight to being asked about; both meet in _take(), which finishes the
 * payment or sets a timer for the next question. Statuses published by the shared service enter
 * through _judgePublished() and reach the same _take(). _running names the current payment:
 * _finish() clears it, and timers and resumed coroutines compare their own transaction id with it,
 * so an answer that comes too late changes nothing.
 */
#include "core/services/devices/cash_recycler_device.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/cash_guard_service.h"
#include "core/services/while_alive.h"
#include "core/storage/transaction_ledger.h"
#include "vn_json/vn_json_impl.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QTimer>

namespace vn_vedavodo {

CashRecyclerDevice::CashRecyclerDevice(DeviceContext context, CashGuardService& cashGuard, QString deviceId,
                                       QObject* parent)
    : PaymentDevice(parent)
    , _context(std::move(context))
    , _cashGuard(cashGuard)
    , _deviceId(std::move(deviceId)) {
    // The status polling and this device's own questions share the recycler's answers: a result
    // shown in one answer only counts, whoever asked.
    connect(&_cashGuard, &CashGuardService::deviceStatusPublished, this,
            &CashRecyclerDevice::_judgePublished);
}

// False too when nothing runs, so a true result also means that _running may be dereferenced. It
// has to be asked again after each wait, because the payment can end, or another one begin, in
// between.
bool CashRecyclerDevice::_runs(const QString& transactionId) const {
    return _running && _running->transactionId == transactionId;
}

// Needs _running to be set. The same signed amount goes to balanceDue() and to judgeCashStatus(),
// so a status is judged against what was asked: a price of 1250 gives -1250 for a refund and 1250
// otherwise.
std::int64_t CashRecyclerDevice::_amount() const {
    const std::int64_t price = _running->startRequest.price;
    return _running->startRequest.type == TransactionType::refund ? -price : price;
}

void CashRecyclerDevice::run(const Transaction& transaction) {
    _running = transaction;
    // Time counted for an earlier payment must not shorten the limits of this one.
    _unclearSince.invalidate();
    _start(transaction);
}

void CashRecyclerDevice::recover(const Transaction& transaction) {
    _running = transaction;
    _unclearSince.invalidate();
    // _finish() is not used on this path, so _running is cleared here by hand before the
    // cancellation is reported.
    if (_cashGuard.simulationMode()) {
        // Nothing ran on a recycler.
        _running.reset();
        finishCancelledAtStart(transaction,
                               _context.texts(&AppLocalizations::transactionServiceCancelledByKorvaApp,
                                              "Cancelled by KORVA app."));
        return;
    }
    // The recycler may still be collecting, or have finished, what an earlier run started: it is
    // asked before the payment is taken for cancelled.
    qCInfo(lcTransactionService).noquote() << QStringLiteral("recover(): transaction ") +
                                                  transaction.transactionId +
                                                  QStringLiteral(" was left pending; asking the recycler");
    _askOutcome(transaction.transactionId, Query::atStartup);
}

// Takes its argument by value: the coroutine outlives the call to run(), and a reference could
// dangle after the first wait. The transaction must have its cashGuardDevice set, as it is
// dereferenced without a check. After each wait an empty result or a different running payment
// ends the coroutine without a result.
QCoro::Task<void> CashRecyclerDevice::_start(Transaction transaction) {
    const bool simulation = _cashGuard.simulationMode();
    const QString id = transaction.transactionId;
    const CashGuardDevice device = *transaction.cashGuardDevice;

    // Arguments of a co_await are named first (GCC 12 destroys a co_await's temporaries twice).
    const QFuture<QString> passwordAnswer = _cashGuard.password();
    const std::optional<QString> password = co_await whileAlive(this, passwordAnswer);
    if (!password || !_runs(id))
        co_return;
    const QFuture<CashGuardAvailability> availabilityAnswer =
        _cashGuard.deviceAvailability(device, *password);
    const std::optional<CashGuardAvailability> availability = co_await whileAlive(this, availabilityAnswer);
    if (!availability || !_runs(id))
        co_return;
    // Only an available recycler is sent a balance due. Any other answer ends the payment before
    // money is asked for; simulation goes on whatever the answer was.
    if (*availability != CashGuardAvailability::available && !simulation) {
        _finish(false, _availabilityMessage(*availability));
        co_return;
    }
    // Simulation sends no balance due: it waits as long as a real payment would before its first
    // poll, and _poll() then makes up the result.
    if (simulation) {
        QTimer::singleShot(_context.timings.cashFirstPoll, this, [this, id] {
            if (_runs(id))
                _poll();
        });
        co_return;
    }

    const QFuture<QString> secondPasswordAnswer = _cashGuard.password();
    const std::optional<QString> secondPassword = co_await whileAlive(this, secondPasswordAnswer);
    if (!secondPassword || !_runs(id))
        co_return;
    // The transaction id goes along with the amount; later statuses are matched to this payment by
    // that id.
    const QFuture<bool> balanceDueAnswer = _cashGuard.balanceDue(device, *secondPassword, id, _amount());
    const std::optional<bool> ok = co_await whileAlive(this, balanceDueAnswer);
    if (!ok || !_runs(id))
        co_return;
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_start(): the balance due of transaction ") + id +
               (*ok ? QStringLiteral(" was taken") : QStringLiteral(" got no answer; asking the recycler"));
    if (*ok) {
        // The id is captured by value, so a timer that fires after this payment has ended finds
        // _runs() false and does not poll for its successor.
        QTimer::singleShot(_context.timings.cashFirstPoll, this, [this, id] {
            if (_runs(id))
                _poll();
        });
    } else {
        // No answer is not a refusal: the server may have taken the payment, and the customer
        // may be paying. The recycler says.
        _askOutcome(id, Query::afterFailedStart);
    }
}

// Callers check _runs() first, since _running is dereferenced here.
void CashRecyclerDevice::_poll() {
    if (_cashGuard.simulationMode()) {
        // Hands out the stored value and stores its opposite, so simulated payments go success,
        // error, success from the initial true. The error text is passed either way; _finish()
        // uses it only on failure.
        const bool success = std::exchange(_nextSucceeds, !_nextSucceeds);
        _finish(success, _context.texts(&AppLocalizations::transactionServiceCgSimulatedError,
                                        "CashGuard processing error (simulation mode)."));
        return;
    }
    _askOutcome(_running->transactionId, Query::polling);
}

// Runs for each status the service publishes, also those of other recyclers and those that come
// while nothing runs, hence the checks at the top. A final status taken here ends the payment
// while an _askOutcome() may still be waiting; that one then finds _runs() false and stops.
void CashRecyclerDevice::_judgePublished(const CashGuardDeviceStatusData& data) {
    // Answers that end nothing are left to the payment's own questions, which also pace the next.
    if (!_running || _cashGuard.simulationMode() || data.device.id != _deviceId)
        return;
    // Ongoing payments must not pass: _take() would set another poll timer for each published
    // status, and the chains of questions would multiply.
    if (isFinal(judgeCashStatus(data, _running->transactionId, _amount())))
        _take(Query::polling, data);
}

// Asks once for the status and hands the answer to _take(), which decides whether to ask again.
// The reason `why` travels with the question, because the same answer can mean different things
// after a failed start, at startup and while polling.
QCoro::Task<void> CashRecyclerDevice::_askOutcome(QString transactionId, Query why) {
    // Arguments of a co_await are named first (GCC 12 destroys a co_await's temporaries twice).
    const QFuture<QString> passwordAnswer = _cashGuard.password();
    const std::optional<QString> password = co_await whileAlive(this, passwordAnswer);
    if (!password || !_runs(transactionId))
        co_return;
    const QFuture<CashGuardDeviceStatusData> statusAnswer =
        _cashGuard.deviceStatus(*_running->cashGuardDevice, *password);
    const std::optional<CashGuardDeviceStatusData> data = co_await whileAlive(this, statusAnswer);
    // A published status may have finished this payment during the wait; without this check
    // _take() would dereference an empty _running.
    if (!data || !_runs(transactionId))
        co_return;
    _take(why, *data);
}

// Keeps `why` for the next question, unlike the timer for an ongoing payment, which goes through
// _poll() and so continues as plain polling.
void CashRecyclerDevice::_askAgainAfter(std::chrono::milliseconds wait, Query why) {
    QTimer::singleShot(wait, this, [this, id = _running->transactionId, why] {
        if (_runs(id))
            _askOutcome(id, why);
    });
}

// The one place where a status becomes a result or another question. Cases that return have
// finished the payment or set the next timer; those that break go on to the shared time limit
// below the switch.
void CashRecyclerDevice::_take(Query why, const CashGuardDeviceStatusData& data) {
    const QString id = _running->transactionId;
    const CashOutcome outcome = judgeCashStatus(data, id, _amount());
    // Any word on this payment restarts the limit, so it measures one unbroken stretch without
    // news and not the length of the payment.
    if (outcome != CashOutcome::noAnswer && outcome != CashOutcome::notThisPayment)
        _unclearSince.invalidate();
    switch (outcome) {
    case CashOutcome::ongoing:
        if (why == Query::atStartup)
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("_take(): the recycler is still collecting transaction ") + id +
                       QStringLiteral("; following it");
        // Following by _poll() also drops Query::atStartup: once the recycler was seen collecting,
        // a status of another transaction no longer counts as cancelled.
        QTimer::singleShot(_context.timings.cashPoll, this, [this, id] {
            if (_runs(id))
                _poll();
        });
        return;
    case CashOutcome::paid:
        _finish(true, QString(), data.response);
        return;
    case CashOutcome::failed:
        // The recycler's own word: the payment ended there without success.
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_take(): the recycler reports transaction ") + id +
                   QStringLiteral(" failed (") + data.toString() + QLatin1Char(')');
        _finish(false,
                _context.texts(&AppLocalizations::transactionServiceCgPaymentFailedAtMachine,
                               "The payment was ended at the CashGuard machine without success (cancelled or "
                               "failed there). Check the machine before taking the payment again."),
                data.response);
        return;
    case CashOutcome::unclear:
        // Only the recycler's own word on this transaction is a failure; ready again without it
        // may follow a success that nobody saw.
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_take(): the recycler is done with transaction ") + id + QStringLiteral(" (") +
                   data.toString() + QStringLiteral(") without telling its result; outcome unknown");
        // Reported as a failure to the POS, but with the text that sends staff to the recycler,
        // and with the amounts it told.
        _finish(false, _unknownMessage(data), data.response);
        return;
    case CashOutcome::notThisPayment:
        // The recycler answers, and knows nothing of this payment.
        if (why == Query::afterFailedStart) {
            // A slow server may name the previous payment a moment longer: it is asked again
            // for as long as a payment's first poll would wait.
            if (!_unclearSince.isValid())
                _unclearSince.start();
            // With the default timings the question is repeated every 200 ms until more than 2000
            // ms have passed on the clock; only then is the start reported as failed.
            if (!_unclearSince.hasExpired(_context.timings.cashFirstPoll.count())) {
                _askAgainAfter(_context.timings.cashPoll, why);
                return;
            }
            _finish(false, _context.texts(&AppLocalizations::transactionServiceCgStartFailed,
                                          "Payment process could not be started."));
            return;
        }
        // No second question here: the recycler answered and names another payment, so the one
        // left pending is closed as cancelled.
        if (why == Query::atStartup) {
            _finish(false, _context.texts(&AppLocalizations::transactionServiceCancelledByKorvaApp,
                                          "Cancelled by KORVA app."));
            return;
        }
        break; // while it runs, a status of another transaction is no result of this one
    case CashOutcome::noAnswer:
        break;
    }
    if (!_unclearSince.isValid())
        _unclearSince.start();
    // By default this allows 60000 ms. A server that does not answer is asked every 2000 ms, about
    // 30 times at most, while one that names another transaction is asked every 200 ms.
    if (!_unclearSince.hasExpired(_context.timings.cashOutcomeLimit.count())) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_take(): no result for transaction ") + id + QStringLiteral(" yet (") +
                   data.toString() +
                   (data.response ? QStringLiteral(", tID ") + data.response->tId : QString()) +
                   QStringLiteral("); asking again");
        _askAgainAfter(outcome == CashOutcome::noAnswer ? _context.timings.cashOutcomeRetry
                                                        : _context.timings.cashPoll,
                       why);
        return;
    }
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_take(): the recycler told no result for transaction ") + id +
               QStringLiteral(" within ") + QString::number(_context.timings.cashOutcomeLimit.count()) +
               QStringLiteral(" ms; outcome unknown");
    // No amounts are passed on: the last answer may belong to another transaction, whose money
    // must not be booked on this one.
    _finish(false, _unknownMessage(data));
}

// The state's words fill the %1, so the text ends in the form "(last state: …)".
QString CashRecyclerDevice::_unknownMessage(const CashGuardDeviceStatusData& data) const {
    // The recycler's last state in words (the log line before names it as the server does).
    const CashStatusWords words = cashStatusWords(data.status());
    return _context.texts(&AppLocalizations::transactionServiceCashOutcomeUnknown,
                          "Cash result unknown: check the recycler before taking the payment again.") +
           QStringLiteral(" (") +
           _context.texts(&AppLocalizations::transactionServiceCgLastState,
                          _context.texts(words.key, words.english), "last state: %1") +
           QLatin1Char(')');
}

// Called only for a recycler that is not available, so the default covers the remaining reasons.
QString CashRecyclerDevice::_availabilityMessage(CashGuardAvailability availability) const {
    switch (availability) {
    case CashGuardAvailability::serverOffline:
        return _context.texts(&AppLocalizations::transactionServiceCgServerOffline,
                              "CashGuard Server is offline.");
    case CashGuardAvailability::unavailable:
        return _context.texts(&AppLocalizations::transactionServiceCgDeviceUnavailable,
                              "CashGuard device is unavailable or busy.");
    default:
        return _context.texts(&AppLocalizations::transactionServiceCgNotAvailable,
                              "CashGuard device is not available for unknown reason.");
    }
}

// Ends the running payment, which must be set. `counted` is given only with a status that belongs
// to this payment; without it the amounts already in the transaction stay as they are.
void CashRecyclerDevice::_finish(bool success, const QString& errorMessage,
                                 const std::optional<CashGuardDeviceStatusResponse>& counted) {
    // The ledger's copy is preferred to the one kept since the start, which serves as the
    // fallback. Both are read before _running is cleared.
    Transaction finished = _context.ledger.value(_running->transactionId, *_running);
    // From here on _runs() is false for this payment, so its outstanding timers and answers cannot
    // finish it a second time.
    _running.reset();
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_finish(): cash transaction ") + finished.transactionId +
               (success ? QStringLiteral(" succeeded") : QStringLiteral(" failed: ") + errorMessage);
    const std::int64_t number = transactionNumber(_context.clock);
    const TransactionStatusRequest request(vn_json::Json::object(), finished.deviceId());
    TransactionStatusResponse response =
        success ? TransactionStatusResponse::success(request, number)
                : TransactionStatusResponse::error(request, number, errorMessage);
    response.kasseDruck = false;
    response.canPrint = false;
    finished.finalStatusResponse = response;
    if (counted) {
        finished.insertedAmount = counted->insertedAmount;
        finished.changeDispensed = counted->changeDispensed;
    }
    finishSoon(finished);
}

} // namespace vn_vedavodo
