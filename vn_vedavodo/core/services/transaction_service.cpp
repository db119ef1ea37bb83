#include "core/services/transaction_service.h"

#include "core/logging/log_categories.h"

#include "core/l10n/app_localizations.h"
#include "core/services/cash_guard_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/while_alive.h"
#include "vn_json/vn_json_impl.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <optional>

namespace vn_vedavodo {

using vn_json::Json;

namespace {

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
    response.drucktext = QStringLiteral("Kundenbeleg") + body;
    response.drucktext2 = QStringLiteral("Händlerbeleg") + body + QStringLiteral("\n\n\n") +
                          QString(22, QLatin1Char('_')) + QStringLiteral("\nUnterschrift\n");
    response.haendlerbeleg = response.drucktext2;
}

TransactionStatusRequest requestForDevice(const QString& deviceId) {
    return TransactionStatusRequest(Json::object(), deviceId);
}

} // namespace

TransactionService::TransactionService(Dependencies dependencies, TransactionTimings timings,
                                       const QString& directory, QObject* parent)
    : QObject(parent)
    , _deps(std::move(dependencies))
    , _timings(timings)
    , _ezActive(_deps.easyzvt.active())
    , _storageManager([this](const Json& json) { _replaceTransaction(Transaction(json)); },
                      QString::fromLatin1(fileName), [this] { return _elements(); },
                      [this] { _storageDidLoad(); }, [this] { _store.clear(); }, directory) {
    _storageManager.setElementTexts([this] { return _store.jsonTexts(); });
    _storageManager.setElementId([](const Json& json) {
        return json.is_object() ? vn_json::jsonValueText(json.value("transactionId", Json()))
                                : vn_json::dumpJson(json);
    });

    // A write takes every result set until now; once it has succeeded they may be told.
    connect(&_storageManager, &ElementStorageManager::writeStarted, this, [this] {
        _resultsInWrite = _unsavedResults.keys();
        if (_zvtBooking)
            _zvtBooking->inWrite = true;
    });
    connect(&_storageManager, &ElementStorageManager::saved, this, [this](bool ok) {
        const QList<QString> written = std::exchange(_resultsInWrite, {});
        if (_zvtBooking && _zvtBooking->inWrite) {
            // The booking point: the file holds the terminal's result, so the terminal may book it.
            const ZvtBooking booking = *std::exchange(_zvtBooking, std::nullopt);
            // A booked result 00 stands for the rest of the command; what the terminal says after
            // the acknowledgement (handed on within it) is checked against it.
            const Transaction* booked = _store.find(booking.transactionId);
            const bool success = ok && booked && booked->zvt && booked->zvt->resultCode == 0;
            if (success)
                _zvtBookedSuccess.insert(booking.transactionId);
            if (!ok || !booking.session || !booking.session->acknowledgeStatus()) {
                _zvtBookedSuccess.remove(booking.transactionId);
                qCWarning(lcTransactionService).noquote()
                    << QStringLiteral("saved(): the result of transaction ") + booking.transactionId +
                           (ok ? QStringLiteral(" reached the disk too late")
                               : QStringLiteral(" could not be written")) +
                           QStringLiteral("; the terminal is not told it is booked");
                _zvtUnbooked.insert(booking.transactionId);
            }
        }
        if (!ok)
            return;
        for (const QString& id : written)
            _unsavedResults.remove(id);
    });
    _storageManager.load();
    _deps.easyzvt.addActivityAwareListener(this);
}

TransactionService::~TransactionService() {
    _deps.easyzvt.removeActivityAwareListener(this);
}

// --- store

void TransactionService::_replaceTransaction(const Transaction& transaction) {
    const Transaction* existing = _store.find(transaction.transactionId);
    if (existing && existing->isPending() && !transaction.isPending()) {
        QElapsedTimer since;
        since.start();
        _unsavedResults.insert(transaction.transactionId, since);
    }
    _store.replace(transaction);
}

std::vector<Json> TransactionService::_elements() const {
    // Newest first, so that an archive keeps the newest transactions (those the POS may still
    // poll, and the pending one) in the file and moves the oldest out.
    std::vector<Json> list;
    list.reserve(static_cast<std::size_t>(_store.size()));
    for (const Transaction& transaction : _store.newestFirst())
        list.push_back(transaction.toJson());
    return list;
}

QList<Transaction> TransactionService::allTransactions() const {
    return _store.newestFirst();
}

QList<Transaction> TransactionService::cgTransactions() const {
    return _store.newestFirst([](const Transaction& t) { return t.cashGuardDevice.has_value(); });
}

QList<Transaction> TransactionService::ezTransactions() const {
    return _store.newestFirst([](const Transaction& t) { return t.terminal.has_value(); });
}

void TransactionService::_storageDidLoad() {
    // Only what an earlier run left pending is cancelled; the reload after an archive happens
    // while this run works, and its pending transaction is still running.
    const bool initialLoad = !_initialLoadDone;
    _initialLoadDone = true;
    if (initialLoad && hasPendingTransaction()) {
        Transaction pending = pendingTransaction();
        const bool moves = pending.startRequest.type == TransactionType::payment ||
                           pending.startRequest.type == TransactionType::refund;
        if (pending.terminal && pending.terminal->isReal() && moves) {
            // A real terminal may have charged the card: it is asked before anything is cancelled.
            _processingMutex = true;
            _recoverZvt(pending, QStringLiteral("left pending when the app stopped"), true, [this] {
                _processingMutex = false;
                emit changed();
            });
        } else if (pending.cashGuardDevice && !_deps.cashGuard.simulationMode()) {
            // The recycler may still be collecting, or have finished, what an earlier run started:
            // it is asked before the payment is taken for cancelled.
            qCInfo(lcTransactionService).noquote() << "_storageDidLoad(): we have a pending cash "
                                                      "transaction; asking the recycler for its result";
            _cgProcessing = true;
            _cashOutcomeUnclearSince.invalidate();
            _askCashOutcome(pending.transactionId, CashQuery::atStartup);
        } else if (pending.cashGuardDevice || !_ezActive) {
            qCInfo(lcTransactionService).noquote()
                << "_storageDidLoad(): we have a pending transaction. Cancelling it.";
            const QString text = _deps.texts && _deps.texts()
                                     ? _deps.texts()->transactionServiceCancelledByKorvaApp()
                                     : QStringLiteral("Cancelled by KORVA app.");
            pending.finalStatusResponse =
                TransactionStatusResponse::error(requestForDevice(pending.deviceId()), -1, text);
            _replaceTransaction(pending);
            _storageManager.save();
        }
    }
    emit changed();
}

// --- look-ups

Transaction TransactionService::findTransaction(const QString& id) const {
    return _store.newest([&id](const Transaction& t) { return !t.isPending() && t.startRequest.id == id; });
}

Transaction TransactionService::_findRefundSource(const QString& id) const {
    // A refund pays back a successful payment, never an earlier refund with the same id.
    return _store.newest([&id](const Transaction& t) {
        return !t.isPending() && t.startRequest.id == id && t.startRequest.type == TransactionType::payment &&
               t.finalStatusResponse->status == TransactionStatus::success;
    });
}

Transaction TransactionService::pendingTransaction() const {
    for (const Transaction& candidate : _store.pending()) {
        if (candidate.valid())
            return candidate;
    }
    return Transaction();
}

bool TransactionService::hasPendingTransaction() const {
    return pendingTransaction().valid();
}

TransactionStartRequest TransactionService::findQueuedStartRequest(const QString& id) const {
    for (const TransactionStartRequest& request : _queue) {
        if (request.id == id)
            return request;
    }
    return TransactionStartRequest(Json::object());
}

bool TransactionService::hasDeviceWith(const QString& deviceId) const {
    return _deps.terminals.hasTerminal(deviceId) || _deps.cashGuard.hasDevice(deviceId);
}

TransactionService::Device TransactionService::getDeviceWith(const QString& deviceId) const {
    if (auto terminal = _deps.terminals.getTerminal(deviceId))
        return *terminal;
    if (auto device = _deps.cashGuard.getDevice(deviceId))
        return *device;
    return std::monostate();
}

QString TransactionService::_text(QString (AppLocalizations::*key)() const, const char* english) const {
    if (const AppLocalizations* texts = _deps.texts ? _deps.texts() : nullptr)
        return (texts->*key)();
    return QString::fromUtf8(english);
}

QString TransactionService::_text(QString (AppLocalizations::*key)(const QString&) const,
                                  const QString& value, const char* english) const {
    if (const AppLocalizations* texts = _deps.texts ? _deps.texts() : nullptr)
        return (texts->*key)(value);
    return QString::fromUtf8(english).arg(value);
}

QString TransactionService::_availabilityMessage(CashGuardAvailability availability) const {
    switch (availability) {
    case CashGuardAvailability::serverOffline:
        return _text(&AppLocalizations::transactionServiceCgServerOffline, "CashGuard Server is offline.");
    case CashGuardAvailability::unavailable:
        return _text(&AppLocalizations::transactionServiceCgDeviceUnavailable,
                     "CashGuard device is unavailable or busy.");
    default:
        return _text(&AppLocalizations::transactionServiceCgNotAvailable,
                     "CashGuard device is not available for unknown reason.");
    }
}

std::int64_t TransactionService::_generateTransactionId() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLongLong();
}

// --- start requests

std::vector<TransactionStartRequest> TransactionService::_openRequests() const {
    std::vector<TransactionStartRequest> open(_queue.begin(), _queue.end());
    for (const Transaction& pending : _store.pending()) {
        if (pending.valid())
            open.push_back(pending.startRequest);
    }
    return open;
}

TransactionService::OpenRequestMatch
TransactionService::_matchOpenRequest(const TransactionStartRequest& request) const {
    for (const TransactionStartRequest& open : _openRequests()) {
        if (open.id != request.id || open.type != request.type || open.terminalId != request.terminalId)
            continue;
        // Only the very same request is the POS asking again; the same id with another amount
        // is a different sale that must not be taken for the one already running.
        return open == request ? OpenRequestMatch::retry : OpenRequestMatch::conflict;
    }
    return OpenRequestMatch::none;
}

std::int64_t TransactionService::_refundedOrOpen(const Transaction& source) const {
    const std::int64_t receipt = source.finalStatusResponse->transactionId;
    const auto refundsSource = [&](const TransactionStartRequest& request) {
        return request.type == TransactionType::refund && request.id == source.startRequest.id &&
               request.transactionId == receipt;
    };
    std::int64_t total = 0;
    for (const TransactionStartRequest& queued : _queue) {
        if (refundsSource(queued))
            total += queued.price;
    }
    const QList<Transaction> refunds = _store.newestFirst([&](const Transaction& t) {
        return t.valid() && refundsSource(t.startRequest) &&
               (t.isPending() || t.finalStatusResponse->status == TransactionStatus::success);
    });
    for (const Transaction& t : refunds)
        total += t.startRequest.price;
    return total;
}

TransactionStartResponse TransactionService::queueNewTransaction(TransactionStartRequest request) {
    if (!hasDeviceWith(request.terminalId)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("queueNewTransaction(): device not found for start-request: ") +
                   request.toString();
        return {request.id, TransactionStartStatus::error,
                _text(&AppLocalizations::transactionServiceTerminalNotFound,
                      "Terminal not found. Please create one.")};
    }
    const Device device = getDeviceWith(request.terminalId);
    // A refund's payment, looked up once: it gives the receipt number and the refund limit.
    Transaction source;
    if (request.type == TransactionType::refund) {
        source = _findRefundSource(request.id);
        if (!source.valid()) {
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("queueNewTransaction(): original transaction for "
                                  "REFUND not found or not valid; start-request: ") +
                       request.toString();
            return {request.id, TransactionStartStatus::error,
                    _text(&AppLocalizations::transactionServiceSourceTransactionNotFound,
                          "Source transaction for refund not found.")};
        }
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("queueNewTransaction(): original transaction for REFUND found; belegNr: ") +
                   QString::number(source.finalStatusResponse->transactionId) +
                   QStringLiteral("; start-request: ") + request.toString();
        request.transactionId = source.finalStatusResponse->transactionId;
        // A real terminal reverses a whole payment by its own receipt number: on another terminal
        // that number is another customer's payment. A part is refunded with the card, anywhere.
        const bool reversal = request.price == source.startRequest.price;
        if (reversal && std::holds_alternative<EcTerminal>(device) && std::get<EcTerminal>(device).isReal() &&
            source.terminal && source.terminal->terminalId != request.terminalId) {
            qCWarning(lcTransactionService).noquote()
                << QStringLiteral("queueNewTransaction(): the payment was made on terminal ") +
                       source.terminal->terminalId + QStringLiteral(", not on ") + request.terminalId +
                       QStringLiteral("; its reversal is refused: ") + request.toString();
            const QString name =
                source.terminal->name.isEmpty() ? source.terminal->terminalId : source.terminal->name;
            return {
                request.id, TransactionStartStatus::error,
                _text(&AppLocalizations::transactionServiceReversalOnOtherTerminal, name,
                      "This payment was made on terminal \"%1\". Refund it there, or refund a part with the "
                      "card.")};
        }
    }
    const bool terminal = std::holds_alternative<EcTerminal>(device);
    if (!terminal && request.type != TransactionType::payment && request.type != TransactionType::refund) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("queueNewTransaction(): transactions of type ") +
                   transactionTypeLongName(request.type) +
                   QStringLiteral(" are not supported; start-request: ") + request.toString();
        return {request.id, TransactionStartStatus::error,
                QStringLiteral("Transactions of type ") + transactionTypeLongName(request.type) +
                    QStringLiteral(" are not supported")};
    }
    // A POS that repeats a start (its call timed out, staff pressed twice) must not charge twice.
    switch (_matchOpenRequest(request)) {
    case OpenRequestMatch::retry:
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral(
                   "queueNewTransaction(): same request already queued or running; not queued again: ") +
                   request.toString();
        return {request.id, TransactionStartStatus::success};
    case OpenRequestMatch::conflict:
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral(
                   "queueNewTransaction(): another request with this id is queued or running; refused: ") +
                   request.toString();
        return {request.id, TransactionStartStatus::error,
                _text(&AppLocalizations::transactionServiceIdInUse,
                      "Another transaction with this id is already queued or running.")};
    case OpenRequestMatch::none:
        break;
    }
    const auto queuedForDevice = std::count_if(_queue.begin(), _queue.end(), [&request](const auto& queued) {
        return queued.terminalId == request.terminalId;
    });
    if (queuedForDevice >= static_cast<std::ptrdiff_t>(maxQueuedPerDevice)) {
        // One client queueing thousands of starts would make the next real sale wait for hours.
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("queueNewTransaction(): ") + QString::number(queuedForDevice) +
                   QStringLiteral(" start-requests wait for this device already; refused: ") +
                   request.toString();
        return {request.id, TransactionStartStatus::error,
                _text(&AppLocalizations::transactionServiceQueueFull,
                      "Too many transactions are waiting for this device. Please try again later.")};
    }
    if (request.type == TransactionType::refund) {
        // A refund never pays back more than was paid, counting the refunds that succeeded and
        // those still queued or running.
        const std::int64_t already = _refundedOrOpen(source);
        if (request.price <= 0 || request.price > source.startRequest.price - already) {
            qCWarning(lcTransactionService).noquote()
                << QStringLiteral("queueNewTransaction(): refund exceeds the payment (paid ") +
                       QString::number(source.startRequest.price) + QStringLiteral(", refunded or open ") +
                       QString::number(already) + QStringLiteral("); refused: ") + request.toString();
            return {request.id, TransactionStartStatus::error,
                    _text(&AppLocalizations::transactionServiceRefundExceedsPayment,
                          "The refund is larger than what is left of the payment.")};
        }
    }
    _queue.push_back(request);
    _queueProcessNext();
    emit changed();
    return {request.id, TransactionStartStatus::success};
}

void TransactionService::queueTestTransaction(const QString& deviceId, std::int64_t price) {
    if (!hasDeviceWith(deviceId)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("queueTestTransaction(): device not found: ") + deviceId;
        return;
    }
    const Device device = getDeviceWith(deviceId);
    const std::int64_t cashPoint =
        std::holds_alternative<EcTerminal>(device) ? std::get<EcTerminal>(device).kasseNr : 1;
    const QString id = _deps.newId();
    Json json{{"id", id.toStdString()},
              {"terminalId", deviceId.toStdString()},
              {"price", price},
              {"type", "payment"},
              {"cashPoint", cashPoint}};
    if (queueNewTransaction(TransactionStartRequest(json)).status == TransactionStartStatus::success)
        _queuedTestIds.insert(id);
}

TransactionStatusResponse
TransactionService::queryTransactionStatus(const TransactionStatusRequest& request) {
    // A payment and its refunds share the POS's id: a query that names its type gets that one.
    const auto asked = [&request](const TransactionStartRequest& start) {
        return start.id == request.id &&
               (request.type == TransactionType::unknown || start.type == request.type);
    };
    if (std::any_of(_queue.begin(), _queue.end(), asked))
        return TransactionStatusResponse::pending(request);
    if (const Transaction pending = pendingTransaction(); pending.valid() && asked(pending.startRequest)) {
        // A real terminal's latest status ("PIN eingeben") travels with the answer; a POS that
        // ignores the message is unaffected.
        TransactionStatusResponse answer = TransactionStatusResponse::pending(request);
        if (pending.terminal && pending.terminal->isReal())
            answer.message = _zvtStatusText;
        return answer;
    }
    Transaction found =
        _store.newest([&asked](const Transaction& t) { return !t.isPending() && asked(t.startRequest); });
    if (found.valid()) {
        // A result is told to the POS once the file holds it: a crash before that would
        // otherwise turn a sale the customer was told is paid into "cancelled" after the restart.
        if (_awaitsBookingPoint(found.transactionId))
            return TransactionStatusResponse::pending(request);
        // The answer carries the POS's id and is stored with it. The POS polls a finished
        // transaction again and again with the same id; such a poll changes nothing, and once
        // the file holds the store it is not written again for it.
        const bool changed = found.finalStatusResponse->id != request.id;
        if (changed) {
            found.finalStatusResponse =
                TransactionStatusResponse::withNewStatusRequest(*found.finalStatusResponse, request);
            _replaceTransaction(found);
        }
        if (changed || !_storageManager.lastWriteSucceeded())
            _storageManager.save();
        return *found.finalStatusResponse;
    }
    return TransactionStatusResponse::error(
        request, 0, _text(&AppLocalizations::transactionServiceTransactionNotFound, "Transaction not found"));
}

bool TransactionService::_awaitsBookingPoint(const QString& transactionId) {
    const auto unsaved = _unsavedResults.constFind(transactionId);
    if (unsaved == _unsavedResults.constEnd())
        return false;
    if (!unsaved->hasExpired(_timings.unsavedResultLimit.count()))
        return true;
    // The file cannot be written (the dashboard says so); the POS is not kept waiting for good.
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("queryTransactionStatus(): the result of transaction ") + transactionId +
               QStringLiteral(" is not on disk after ") +
               QString::number(_timings.unsavedResultLimit.count()) +
               QStringLiteral(" ms; answering it from memory");
    _unsavedResults.remove(transactionId);
    return false;
}

// --- the queue

void TransactionService::_queueProcessNext() {
    QTimer::singleShot(_timings.queueRetry, this, &TransactionService::_processNextNow);
}

void TransactionService::_processNextNow() {
    if (_queue.empty())
        return;
    if (_processingMutex || _ezActive || hasPendingTransaction()) {
        _queueProcessNext();
        return;
    }
    qCInfo(lcTransactionService).noquote() << "_queueProcessNext(): processing next transaction";
    _processingMutex = true;
    const TransactionStartRequest request = _queue.front();
    _queue.pop_front();
    const Device device = getDeviceWith(request.terminalId);
    if (std::holds_alternative<std::monostate>(device)) {
        // The device was deleted after the POS's request was accepted; the POS's polls then
        // answer "transaction not found".
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_queueProcessNext(): device was deleted; dropping start-request: ") +
                   request.toString();
        _processingMutex = false;
        emit changed();
        return;
    }
    const bool isTerminal = std::holds_alternative<EcTerminal>(device);
    Json json{{"transactionId", _deps.newId().toStdString()},
              {"timeCreated", isoLocalDateTime(QDateTime::currentDateTime()).toStdString()},
              {"terminal", isTerminal ? std::get<EcTerminal>(device).toJson() : Json()},
              {"cashGuardDevice", isTerminal ? Json() : std::get<CashGuardDevice>(device).toJson()},
              {"startRequest", request.toJson()}};
    if (_queuedTestIds.remove(request.id))
        json["test"] = true;
    // A simulated run stands out on its line and in the POS's answer: no money moves.
    const bool simulated =
        isTerminal ? !std::get<EcTerminal>(device).isReal() : _deps.cashGuard.simulationMode();
    if (simulated)
        json["simulated"] = true;
    const Transaction transaction(json);
    _replaceTransaction(transaction);
    emit changed();
    _storageManager.save();

    const auto release = [this] {
        _processingMutex = false;
        emit changed();
    };
    if (!transaction.valid()) {
        if (transaction.cashGuardDevice)
            _finalizePendingCashGuardTransaction(
                transaction, false,
                _text(&AppLocalizations::transactionServiceInvalid, "Transaction is not valid."));
        release();
        return;
    }
    if (transaction.terminal && transaction.terminal->isReal()) {
        _processZvt(transaction, release);
        return;
    }
    if (transaction.terminal) {
        _processEasyZvt(*transaction.terminal, transaction.startRequest);
        release();
        return;
    }
    _startCashGuardProcessing(*transaction.cashGuardDevice, transaction, release);
}

// --- card payments through easyZVT

void TransactionService::_processEasyZvt(const EcTerminal& terminal, const TransactionStartRequest& request) {
    _ezProcessing = false;
    vn_easyzvt::EasyZvtRegInput input = _deps.easyzvt.regInputCopy();
    input.kasseNr = terminal.kasseNr;
    input.com = terminal.com;
    input.comSpeed = terminal.comSpeed;
    input.comStop = terminal.comStop;
    input.ip = terminal.ip;
    input.port = terminal.port;
    input.typ = terminal.typ;
    // The transaction's copy of the terminal carries no password; the registry's does.
    const auto stored = _deps.terminals.getTerminal(terminal.terminalId);
    input.passwort = stored ? stored->password : QString();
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
    _deps.easyzvt.updateRegInput(input);
    _deps.easyzvt.start();
}

void TransactionService::easyzvtBecameActive() {
    _ezActive = true;
    _deps.easyzvt.notifyWhenInactive();
    // easyZVT's run concerns simulated terminals only: a real terminal's payment is the ZVT
    // client's, whatever staff start on the easyZVT page meanwhile.
    if (hasPendingTransaction() && pendingTransaction().terminal &&
        !pendingTransaction().terminal->isReal()) {
        qCInfo(lcTransactionService).noquote()
            << "_ezChanged(): active and pending transaction in ZVT processing";
        _ezProcessing = true;
    }
}

void TransactionService::easyzvtBecameInactive() {
    _ezActive = false;
    if (hasPendingTransaction() && _ezProcessing) {
        Transaction pending = pendingTransaction();
        if (pending.terminal && !pending.terminal->isReal()) {
            qCInfo(lcTransactionService).noquote()
                << "_ezChanged(): not active and pending transaction has finished";
            _deps.easyzvt.readRegOutput();
            const std::int64_t number = _generateTransactionId();
            const bool success = _simulateSuccess;
            _simulateSuccess = !_simulateSuccess;
            const TransactionStatusRequest request = requestForDevice(pending.deviceId());
            // A simulated decline says so: staff and the POS must not look for a card problem.
            TransactionStatusResponse response =
                success ? TransactionStatusResponse::success(request, number)
                        : TransactionStatusResponse::error(
                              request, number,
                              _text(&AppLocalizations::transactionServiceSimulatedDecline,
                                    "Declined (simulated card result, no card was charged)."));
            if (success)
                response.message = _text(&AppLocalizations::transactionServiceSimulatedCard,
                                         "Simulated: no card was charged.");
            response.kasseDruck = pending.terminal->kasseDruck;
            if (response.kasseDruck)
                fillSimulatedReceipts(response, number, pending.startRequest.price, success);
            pending.finalStatusResponse = response;
            _replaceTransaction(pending);
            _storageManager.save();
            emit changed();
        }
    }
    if (_processingMutex && !hasPendingTransaction() && !_zvtAdministration) {
        qCInfo(lcTransactionService).noquote()
            << "_ezChanged(): not active and processing mutex set -> releasing";
        _processingMutex = false;
        emit changed();
    }
}

// --- cash payments through CashGuard

QCoro::Task<void> TransactionService::_startCashGuardProcessing(CashGuardDevice device,
                                                                Transaction transaction,
                                                                std::function<void()> done) {
    if (_cgProcessing) {
        qCWarning(lcTransactionService).noquote()
            << "_startCashGuardProcessing(): already processing a transaction";
        done();
        co_return;
    }
    _cgProcessing = true;
    _cashOutcomeUnclearSince.invalidate();
    _followCashStatus();
    const bool simulation = _deps.cashGuard.simulationMode();
    const QString id = transaction.transactionId;

    // Arguments of a co_await are named first (GCC 12 destroys a co_await's temporaries twice).
    const QFuture<QString> passwordAnswer = _deps.cashGuard.password();
    const std::optional<QString> password = co_await whileAlive(this, passwordAnswer);
    if (!password)
        co_return;
    const QFuture<CashGuardAvailability> availabilityAnswer =
        _deps.cashGuard.deviceAvailability(device, *password);
    const std::optional<CashGuardAvailability> availability = co_await whileAlive(this, availabilityAnswer);
    if (!availability)
        co_return;
    if (*availability != CashGuardAvailability::available && !simulation) {
        _finalizePendingCashGuardTransaction(transaction, false, _availabilityMessage(*availability));
        done();
        co_return;
    }
    if (simulation) {
        QTimer::singleShot(_timings.cashFirstPoll, this,
                           &TransactionService::_processPendingCashGuardTransaction);
        done();
        co_return;
    }

    const QFuture<QString> secondPasswordAnswer = _deps.cashGuard.password();
    const std::optional<QString> secondPassword = co_await whileAlive(this, secondPasswordAnswer);
    if (!secondPassword)
        co_return;
    const QFuture<bool> balanceDueAnswer =
        _deps.cashGuard.balanceDue(device, *secondPassword, id, _cashAmount(transaction));
    const std::optional<bool> ok = co_await whileAlive(this, balanceDueAnswer);
    if (!ok)
        co_return;
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_startCashGuardProcessing(): requestBalanceDueCG() returned ") +
               (*ok ? QStringLiteral("true") : QStringLiteral("false"));
    if (*ok)
        QTimer::singleShot(_timings.cashFirstPoll, this,
                           &TransactionService::_processPendingCashGuardTransaction);
    else
        // No answer is not a refusal: the server may have taken the payment, and the customer
        // may be paying. The recycler says.
        _askCashOutcome(id, CashQuery::afterFailedStart);
    done();
}

std::int64_t TransactionService::_cashAmount(const Transaction& transaction) {
    const std::int64_t price = transaction.startRequest.price;
    return transaction.startRequest.type == TransactionType::refund ? -price : price;
}

void TransactionService::_processPendingCashGuardTransaction() {
    if (!hasPendingTransaction() || !_cgProcessing)
        return;
    const Transaction pending = pendingTransaction();
    if (!pending.cashGuardDevice)
        return;
    if (_deps.cashGuard.simulationMode()) {
        _finalizePendingCashGuardTransaction(pending, _simulateSuccess,
                                             _text(&AppLocalizations::transactionServiceCgSimulatedError,
                                                   "CashGuard processing error (simulation mode)."));
        _simulateSuccess = !_simulateSuccess;
        return;
    }
    _askCashOutcome(pending.transactionId, CashQuery::polling);
}

void TransactionService::_followCashStatus() {
    if (_followingCashStatus)
        return;
    _followingCashStatus = true;
    connect(&_deps.cashGuard, &CashGuardService::deviceStatusPublished, this,
            &TransactionService::_judgePublishedCashStatus);
}

void TransactionService::_judgePublishedCashStatus(const CashGuardDeviceStatusData& data) {
    // The status polling and this payment's own questions share the recycler's answers: a result
    // shown in one answer only counts whoever asked. Answers that end nothing are left to the
    // payment's own questions, which also pace the next one.
    if (!_cgProcessing || !hasPendingTransaction() || _deps.cashGuard.simulationMode())
        return;
    const Transaction pending = pendingTransaction();
    if (!pending.cashGuardDevice || pending.cashGuardDevice->id != data.device.id)
        return;
    if (isFinal(judgeCashStatus(data, pending.transactionId, _cashAmount(pending))))
        _takeCashOutcome(pending, CashQuery::polling, data);
}

QString TransactionService::_cashUnknownMessage(const CashGuardDeviceStatusData& data) const {
    return _text(&AppLocalizations::transactionServiceCashOutcomeUnknown,
                 "Cash result unknown: check the recycler before taking the payment again.") +
           QStringLiteral(" (") + data.toString() + QLatin1Char(')');
}

QCoro::Task<void> TransactionService::_askCashOutcome(QString id, CashQuery why) {
    _followCashStatus();
    // Arguments of a co_await are named first (GCC 12 destroys a co_await's temporaries twice).
    const QFuture<QString> passwordAnswer = _deps.cashGuard.password();
    const std::optional<QString> password = co_await whileAlive(this, passwordAnswer);
    if (!password)
        co_return;
    const Transaction current = _store.value(id);
    if (!current.isPending() || !current.cashGuardDevice)
        co_return;
    const QFuture<CashGuardDeviceStatusData> statusAnswer =
        _deps.cashGuard.deviceStatus(*current.cashGuardDevice, *password);
    const std::optional<CashGuardDeviceStatusData> data = co_await whileAlive(this, statusAnswer);
    if (!data)
        co_return;
    const Transaction polled = _store.value(id);
    if (polled.isPending())
        _takeCashOutcome(polled, why, *data);
}

void TransactionService::_takeCashOutcome(const Transaction& transaction, CashQuery why,
                                          const CashGuardDeviceStatusData& data) {
    const CashOutcome outcome = judgeCashStatus(data, transaction.transactionId, _cashAmount(transaction));
    const auto askAgain = [this, id = transaction.transactionId, why](std::chrono::milliseconds after) {
        QTimer::singleShot(after, this, [this, id, why] {
            if (_store.value(id).isPending())
                _askCashOutcome(id, why);
        });
    };
    if (outcome != CashOutcome::noAnswer && outcome != CashOutcome::notThisPayment)
        _cashOutcomeUnclearSince.invalidate();
    switch (outcome) {
    case CashOutcome::ongoing:
        if (why == CashQuery::atStartup)
            qCInfo(lcTransactionService).noquote()
                << QStringLiteral("_storageDidLoad(): the recycler is still collecting transaction ") +
                       transaction.transactionId + QStringLiteral("; following it");
        QTimer::singleShot(_timings.cashPoll, this, &TransactionService::_processPendingCashGuardTransaction);
        return;
    case CashOutcome::paid:
        _finalizePendingCashGuardTransaction(transaction, true, QString(), data.response);
        return;
    case CashOutcome::failed:
        _finalizePendingCashGuardTransaction(
            transaction, false,
            _text(&AppLocalizations::transactionServiceCgProcessingError, "CashGuard processing error:") +
                QLatin1Char(' ') + data.toString(),
            data.response);
        return;
    case CashOutcome::unclear:
        // Only the recycler's own word on this transaction is a failure; ready again without it
        // may follow a success that nobody saw.
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_takeCashOutcome(): the recycler is done with transaction ") +
                   transaction.transactionId + QStringLiteral(" (") + data.toString() +
                   QStringLiteral(") without telling its result; outcome unknown");
        _finalizePendingCashGuardTransaction(transaction, false, _cashUnknownMessage(data), data.response);
        return;
    case CashOutcome::notThisPayment:
        // The recycler answers, and knows nothing of this payment.
        if (why == CashQuery::afterFailedStart) {
            // A slow server may name the previous payment a moment longer: it is asked again
            // for as long as a payment's first poll would wait.
            if (!_cashOutcomeUnclearSince.isValid())
                _cashOutcomeUnclearSince.start();
            if (!_cashOutcomeUnclearSince.hasExpired(_timings.cashFirstPoll.count())) {
                askAgain(_timings.cashPoll);
                return;
            }
            _finalizePendingCashGuardTransaction(transaction, false,
                                                 _text(&AppLocalizations::transactionServiceCgStartFailed,
                                                       "Payment process could not be started."));
            return;
        }
        if (why == CashQuery::atStartup) {
            _finalizePendingCashGuardTransaction(
                transaction, false,
                _text(&AppLocalizations::transactionServiceCancelledByKorvaApp, "Cancelled by KORVA app."));
            return;
        }
        break; // while it runs, a status of another transaction is no result of this one
    case CashOutcome::noAnswer:
        break;
    }
    if (!_cashOutcomeUnclearSince.isValid())
        _cashOutcomeUnclearSince.start();
    if (!_cashOutcomeUnclearSince.hasExpired(_timings.cashOutcomeLimit.count())) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_askCashOutcome(): no result for transaction ") + transaction.transactionId +
                   QStringLiteral(" yet (") + data.toString() +
                   (data.response ? QStringLiteral(", tID ") + data.response->tId : QString()) +
                   QStringLiteral("); asking again");
        askAgain(outcome == CashOutcome::noAnswer ? _timings.cashOutcomeRetry : _timings.cashPoll);
        return;
    }
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_askCashOutcome(): the recycler told no result for transaction ") +
               transaction.transactionId + QStringLiteral(" within ") +
               QString::number(_timings.cashOutcomeLimit.count()) + QStringLiteral(" ms; outcome unknown");
    _finalizePendingCashGuardTransaction(transaction, false, _cashUnknownMessage(data));
}

void TransactionService::_finalizePendingCashGuardTransaction(
    const Transaction& transaction, bool success, const QString& errorMessage,
    const std::optional<CashGuardDeviceStatusResponse>& counted) {
    qCInfo(lcTransactionService).noquote()
        << QStringLiteral("_finalizePendingCashGuardTransaction(): success=") +
               (success ? QStringLiteral("true")
                        : QStringLiteral("false") + QStringLiteral(", errorMessage=") + errorMessage);
    const std::int64_t number = _generateTransactionId();
    const TransactionStatusRequest request = requestForDevice(transaction.deviceId());
    TransactionStatusResponse response =
        success ? TransactionStatusResponse::success(request, number)
                : TransactionStatusResponse::error(request, number, errorMessage);
    response.kasseDruck = false;
    response.canPrint = false;
    Transaction finished = _store.value(transaction.transactionId, transaction);
    finished.finalStatusResponse = response;
    if (counted) {
        finished.insertedAmount = counted->insertedAmount;
        finished.changeDispensed = counted->changeDispensed;
    }
    _replaceTransaction(finished);
    _cgProcessing = false;
    _storageManager.save();
    emit changed();
}

} // namespace vn_vedavodo
