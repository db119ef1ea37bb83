/*
 * Runs card transactions through easyZVT and turns the end of each such run into a simulated
 * result. run() fills easyZVT's input and starts it; the end arrives in easyzvtBecameInactive(),
 * or _easyzvtChanged() notices that the watch was cancelled. _running holds this device's
 * transaction and _easyzvtRunning covers runs started by hand too, so together they tell whether
 * an end finishes a transaction or only frees the device. Final statuses leave through
 * finishSoon(), after _running has been cleared.
 */
#include "core/services/devices/simulated_card_device.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/ec_terminal_service.h"
#include "core/storage/transaction_ledger.h"
#include "vn_json/vn_json_impl.h"

#include <QLoggingCategory>
#include <QTimer>

namespace vn_vedavodo {

namespace {

// Formats with a dot whatever the system's locale: 1250 gives "12.50", 5 gives "0.05".
QString receiptAmount(std::int64_t cents) {
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

// The test receipts of a simulated card payment.
void fillSimulatedReceipts(TransactionStatusResponse& response, std::int64_t number, std::int64_t price,
                           bool success) {
    const QString body =
        QStringLiteral("\nQuellmark Unternehmensberatung\nMastercard-TESTZAHLUNG\nTID: ") +
        QString::number(number) + QStringLiteral("\nBetrag: ") + receiptAmount(price) + QLatin1Char('\n') +
        (success ? QStringLiteral("Zahlung erfolgt") : QStringLiteral("Karte nicht lesbar")) +
        QLatin1Char('\n');
    // Both receipts share the body; only the merchant's gets the signature line.
    response.drucktext = QStringLiteral("Kundenbeleg") + body;
    response.drucktext2 = QStringLiteral("Händlerbeleg") + body + QStringLiteral("\n\n\n") +
                          QString(22, QLatin1Char('_')) + QStringLiteral("\nUnterschrift\n");
    response.haendlerbeleg = response.drucktext2;
}

// `input` is a copy of easyZVT's current input, so settings not assigned here carry over from it.
vn_easyzvt::EasyZvtRegInput inputFor(vn_easyzvt::EasyZvtRegInput input, const EcTerminal& terminal,
                                     const QString& password, const TransactionStartRequest& request) {
    input.kasseNr = terminal.kasseNr;
    input.com = terminal.com;
    input.comSpeed = terminal.comSpeed;
    input.comStop = terminal.comStop;
    input.ip = terminal.ip;
    input.port = terminal.port;
    input.typ = terminal.typ;
    input.passwort = password;
    input.kassedruck = terminal.kasseDruck;
    switch (request.type) {
    case TransactionType::payment:
        input.funktion = vn_easyzvt::EasyZvtFunktion::Zahlung;
        input.betrag = request.price;
        break;
    case TransactionType::refund:
        input.funktion = vn_easyzvt::EasyZvtFunktion::StornoEC;
        input.betrag = request.price;
        input.stornoBetrag = request.price;
        input.stornoBelegNr = request.transactionId;
        break;
    case TransactionType::reprint:
        input.funktion = vn_easyzvt::EasyZvtFunktion::Druckwiederholung;
        break;
    case TransactionType::unknown:
        break;
    }
    return input;
}

} // namespace

// easyZVT may already be running when the device is built, so the flag starts from its present
// state; recover() relies on this to pick up a run that is still going.
SimulatedCardDevice::SimulatedCardDevice(DeviceContext context, vn_easyzvt::VnEasyzvt& easyzvt,
                                         EcTerminalService& terminals, QObject* parent)
    : PaymentDevice(parent)
    , _context(std::move(context))
    , _easyzvt(easyzvt)
    , _terminals(terminals)
    , _easyzvtRunning(easyzvt.active() || easyzvt.watching()) {
    _easyzvt.addActivityAwareListener(this);
    // The page's Cancel stops easyZVT's watch without a word to its listeners. Looked at on the
    // next turn: a run that ends normally stops the watch too, and says so right after.
    connect(&_easyzvt, &vn_easyzvt::VnEasyzvt::changed, this,
            [this] { QTimer::singleShot(0, this, &SimulatedCardDevice::_easyzvtChanged); });
}

SimulatedCardDevice::~SimulatedCardDevice() {
    // easyZVT holds a pointer to this object from the constructor on, so it must be taken out
    // before the object goes; easyZVT itself has to outlive the device.
    _easyzvt.removeActivityAwareListener(this);
}

bool SimulatedCardDevice::held() const {
    // A run of this device's own transaction does not count as held, only one without a
    // transaction here.
    return _easyzvtRunning && !_running;
}

void SimulatedCardDevice::run(const Transaction& transaction) {
    // Without a terminal there is nothing to fill the input from: the transaction ends with number
    // -1, and neither _running nor easyZVT is touched.
    if (!transaction.terminal) {
        Transaction refused = transaction;
        refused.finalStatusResponse = TransactionStatusResponse::error(
            TransactionStatusRequest(vn_json::Json::object(), transaction.deviceId()), -1,
            _context.texts(&AppLocalizations::transactionServiceInvalid, "Transaction is not valid."));
        finishSoon(refused);
        return;
    }
    // Set before start(), so that a report from easyZVT finds the transaction it belongs to.
    _running = transaction;
    // The transaction's copy of the terminal carries no password; the registry's does.
    const EcTerminal& terminal = *transaction.terminal;
    // If the registry no longer has the terminal, the password goes in empty.
    const auto stored = _terminals.getTerminal(terminal.terminalId);
    _easyzvt.updateRegInput(inputFor(_easyzvt.regInputCopy(), terminal, stored ? stored->password : QString(),
                                     transaction.startRequest));
    _easyzvt.start();
}

void SimulatedCardDevice::recover(const Transaction& transaction) {
    if (_easyzvtRunning) {
        // easyZVT still runs what the earlier run of the app started: its end gives the result.
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("recover(): easyZVT still runs transaction ") + transaction.transactionId +
                   QStringLiteral("; its result is taken when it ends");
        // No finished() yet: from here the transaction ends the same way as one begun by run().
        _running = transaction;
        return;
    }
    finishCancelledAtStart(
        transaction,
        _context.texts(&AppLocalizations::transactionServiceCancelledByKorvaApp, "Cancelled by KORVA app."));
}

void SimulatedCardDevice::easyzvtBecameActive() {
    _easyzvtRunning = true;
    // Asked for again with each start, including runs by hand, whose end has to lead to
    // readyAgain().
    _easyzvt.notifyWhenInactive();
}

void SimulatedCardDevice::easyzvtBecameInactive() {
    // Cleared first: held() is then already false for whoever reacts to readyAgain(), and the
    // queued _easyzvtChanged() of a normal end returns early instead of cancelling.
    _easyzvtRunning = false;
    if (_running) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("easyzvtBecameInactive(): easyZVT has finished transaction ") +
                   _running->transactionId;
        _easyzvt.readRegOutput();
        // Takes the current value and flips it for the next run: success, decline, success and so
        // on, starting with success for a new device object. What easyZVT read as output has no
        // part in it, and runs by hand or cancelled ones do not advance it.
        const bool success = std::exchange(_nextSucceeds, !_nextSucceeds);
        _finishRunning(success);
        return;
    }
    emit readyAgain();
}

void SimulatedCardDevice::_easyzvtChanged() {
    // Goes on only when the flag still says running but the watch is gone. Several queued calls do
    // no harm: the first clears the flag and the others return here.
    if (!_easyzvtRunning || _easyzvt.watching())
        return;
    // Staff cancelled the watch on the easyZVT page: no end will be told.
    qCInfo(lcTransactionService).noquote()
        << "_easyzvtChanged(): easyZVT's watch was cancelled on its page; simulated payments go on";
    _easyzvtRunning = false;
    if (_running)
        _cancelRunning();
    else
        emit readyAgain();
}

void SimulatedCardDevice::_finishRunning(bool success) {
    // Needs _running to be set. The ledger's entry is preferred and the device's own copy is the
    // fallback, so the reset must come after this line; it comes before the queued finished(),
    // when the device has to be free for the next run.
    Transaction finished = _context.ledger.value(_running->transactionId, *_running);
    _running.reset();
    // One number serves both the response and the TID line of the receipts.
    const std::int64_t number = transactionNumber(_context.clock);
    const TransactionStatusRequest request(vn_json::Json::object(), finished.deviceId());
    // A simulated decline says so: staff and the POS must not look for a card problem.
    TransactionStatusResponse response =
        success ? TransactionStatusResponse::success(request, number)
                : TransactionStatusResponse::error(
                      request, number,
                      _context.texts(&AppLocalizations::transactionServiceSimulatedDecline,
                                     "Declined (simulated card result, no card was charged)."));
    if (success)
        response.message = _context.texts(&AppLocalizations::transactionServiceSimulatedCard,
                                          "Simulated: no card was charged.");
    // False without a terminal; the receipt texts are then not filled in.
    response.kasseDruck = finished.terminal && finished.terminal->kasseDruck;
    if (response.kasseDruck)
        fillSimulatedReceipts(response, number, finished.startRequest.price, success);
    finished.finalStatusResponse = response;
    // On the next turn: easyZVT is still telling its other listeners that it ended.
    finishSoon(finished);
}

// Ends the transaction as an error without receipts. Unlike a cancel at start, which gets -1, it
// takes a number from the clock, and it leaves the success and decline sequence as it was.
void SimulatedCardDevice::_cancelRunning() {
    Transaction cancelled = _context.ledger.value(_running->transactionId, *_running);
    _running.reset();
    cancelled.finalStatusResponse = TransactionStatusResponse::error(
        TransactionStatusRequest(vn_json::Json::object(), cancelled.deviceId()),
        transactionNumber(_context.clock),
        _context.texts(&AppLocalizations::transactionServiceCancelledByKorvaApp, "Cancelled by KORVA app."));
    finishSoon(cancelled);
}

} // namespace vn_vedavodo
