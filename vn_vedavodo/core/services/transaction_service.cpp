#include "core/services/transaction_service.h"

#include "core/l10n/app_localizations.h"
#include "core/services/cash_guard_service.h"
#include "core/services/ec_terminal_service.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTransactionService, "TransactionService")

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

QString availabilityMessage(CashGuardAvailability availability) {
    switch (availability) {
    case CashGuardAvailability::serverOffline:
        return QStringLiteral("CashGuard Server is offline.");
    case CashGuardAvailability::unavailable:
        return QStringLiteral("CashGuard device is unavailable or busy.");
    default:
        return QStringLiteral("CashGuard device is not available for unknown reason.");
    }
}

} // namespace

bool TransactionService::SortKey::operator<(const SortKey& other) const {
    if (timeCreated != other.timeCreated)
        return timeCreated > other.timeCreated;
    return transactionId < other.transactionId;
}

TransactionService::TransactionService(Dependencies dependencies, TransactionTimings timings,
                                       const QString& directory, QObject* parent)
    : QObject(parent)
    , _deps(std::move(dependencies))
    , _timings(timings)
    , _ezActive(_deps.easyzvt.active())
    , _storageManager([this](const Json& json) { _replaceTransaction(Transaction(json)); },
                      QString::fromLatin1(fileName), [this] { return _elements(); },
                      [this] { _storageDidLoad(); }, [this] { _clearTransactions(); }, directory) {
    _storageManager.setElementTexts([this] { return _elementTexts(); });
    _storageManager.load();
    _deps.easyzvt.addActivityAwareListener(this);
}

TransactionService::~TransactionService() {
    _deps.easyzvt.removeActivityAwareListener(this);
}

// --- store

void TransactionService::_replaceTransaction(const Transaction& transaction) {
    const auto existing = _transactions.constFind(transaction.transactionId);
    if (existing != _transactions.constEnd())
        _sortedTransactions.erase(SortKey{existing->timeCreated, existing->transactionId});
    _jsonTexts.remove(transaction.transactionId);
    _transactions.insert(transaction.transactionId, transaction);
    _sortedTransactions.emplace(SortKey{transaction.timeCreated, transaction.transactionId},
                                transaction.transactionId);
    if (transaction.isPending())
        _pendingIds.insert(transaction.transactionId);
    else
        _pendingIds.remove(transaction.transactionId);
}

void TransactionService::_clearTransactions() {
    _transactions.clear();
    _sortedTransactions.clear();
    _pendingIds.clear();
    _jsonTexts.clear();
}

std::vector<Json> TransactionService::_elements() const {
    // Newest first, so that an archive keeps the newest transactions (those the POS may still
    // poll, and the pending one) in the file and moves the oldest out.
    std::vector<Json> list;
    list.reserve(_sortedTransactions.size());
    for (const auto& [key, id] : _sortedTransactions)
        list.push_back(_transactions.value(id).toJson());
    return list;
}

std::vector<std::string> TransactionService::_elementTexts() const {
    std::vector<std::string> texts;
    texts.reserve(_sortedTransactions.size());
    for (const auto& [key, id] : _sortedTransactions) {
        auto text = _jsonTexts.find(id);
        if (text == _jsonTexts.end())
            text = _jsonTexts.insert(id, vn_json::dumpJson(_transactions.value(id).toJson()));
        texts.push_back(*text);
    }
    return texts;
}

template <typename Predicate> Transaction TransactionService::_newest(Predicate matches) const {
    for (const auto& [key, id] : _sortedTransactions) {
        const auto it = _transactions.constFind(id);
        if (it != _transactions.constEnd() && matches(*it))
            return *it;
    }
    return Transaction();
}

QList<Transaction> TransactionService::allTransactions() const {
    QList<Transaction> list;
    list.reserve(static_cast<qsizetype>(_sortedTransactions.size()));
    for (const auto& [key, id] : _sortedTransactions)
        list.append(_transactions.value(id));
    return list;
}

QList<Transaction> TransactionService::cgTransactions() const {
    QList<Transaction> list;
    for (const auto& [key, id] : _sortedTransactions) {
        const Transaction& t = *_transactions.constFind(id);
        if (t.cashGuardDevice)
            list.append(t);
    }
    return list;
}

QList<Transaction> TransactionService::ezTransactions() const {
    QList<Transaction> list;
    for (const auto& [key, id] : _sortedTransactions) {
        const Transaction& t = *_transactions.constFind(id);
        if (t.terminal)
            list.append(t);
    }
    return list;
}

void TransactionService::_storageDidLoad() {
    // Only what an earlier run left pending is cancelled; the reload after an archive happens
    // while this run works, and its pending transaction is still running.
    const bool initialLoad = !_initialLoadDone;
    _initialLoadDone = true;
    if (initialLoad && hasPendingTransaction()) {
        Transaction pending = pendingTransaction();
        if (pending.cashGuardDevice || !_ezActive) {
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
    return _newest([&id](const Transaction& t) { return !t.isPending() && t.startRequest.id == id; });
}

Transaction TransactionService::_findRefundSource(const QString& id) const {
    // A refund pays back a successful payment, never an earlier refund with the same id.
    return _newest([&id](const Transaction& t) {
        return !t.isPending() && t.startRequest.id == id && t.startRequest.type == TransactionType::payment &&
               t.finalStatusResponse->status == TransactionStatus::success;
    });
}

Transaction TransactionService::pendingTransaction() const {
    Transaction newest;
    for (const QString& id : _pendingIds) {
        const Transaction& candidate = *_transactions.constFind(id);
        if (candidate.valid() &&
            (newest.transactionId.isEmpty() || Transaction::newerFirst(candidate, newest)))
            newest = candidate;
    }
    return newest;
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

std::int64_t TransactionService::_generateTransactionId() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLongLong();
}

// --- start requests

bool TransactionService::_isDuplicateOfOpenRequest(const TransactionStartRequest& request) const {
    const auto same = [&request](const TransactionStartRequest& other) {
        return other.id == request.id && other.type == request.type && other.terminalId == request.terminalId;
    };
    for (const TransactionStartRequest& queued : _queue) {
        if (same(queued))
            return true;
    }
    for (const QString& id : _pendingIds) {
        const Transaction& pending = *_transactions.constFind(id);
        if (pending.valid() && same(pending.startRequest))
            return true;
    }
    return false;
}

TransactionStartResponse TransactionService::queueNewTransaction(TransactionStartRequest request) {
    if (!hasDeviceWith(request.terminalId)) {
        qCInfo(lcTransactionService).noquote()
            << "queueNewTransaction(): device not found for start-request: " + request.toString();
        return {request.id, TransactionStartStatus::error,
                _text(&AppLocalizations::transactionServiceTerminalNotFound,
                      "Terminal not found. Please create one.")};
    }
    const Device device = getDeviceWith(request.terminalId);
    if (request.type == TransactionType::refund) {
        const Transaction source = _findRefundSource(request.id);
        if (!source.valid()) {
            qCInfo(lcTransactionService).noquote() << "queueNewTransaction(): original transaction for "
                                                      "REFUND not found or not valid; start-request: " +
                                                          request.toString();
            return {request.id, TransactionStartStatus::error,
                    _text(&AppLocalizations::transactionServiceSourceTransactionNotFound,
                          "Source transaction for refund not found.")};
        }
        qCInfo(lcTransactionService).noquote()
            << "queueNewTransaction(): original transaction for REFUND found; belegNr: " +
                   QString::number(source.finalStatusResponse->transactionId) +
                   "; start-request: " + request.toString();
        request.transactionId = source.finalStatusResponse->transactionId;
    }
    const bool terminal = std::holds_alternative<EcTerminal>(device);
    if (!terminal && request.type != TransactionType::payment && request.type != TransactionType::refund) {
        qCInfo(lcTransactionService).noquote()
            << "queueNewTransaction(): transactions of type " + transactionTypeLongName(request.type) +
                   " are not supported; start-request: " + request.toString();
        return {request.id, TransactionStartStatus::error,
                QStringLiteral("Transactions of type ") + transactionTypeLongName(request.type) +
                    QStringLiteral(" are not supported")};
    }
    // A POS that repeats a start (its call timed out, staff pressed twice) must not charge twice.
    if (_isDuplicateOfOpenRequest(request)) {
        qCInfo(lcTransactionService).noquote()
            << "queueNewTransaction(): same request already queued or running; not queued again: " +
                   request.toString();
        return {request.id, TransactionStartStatus::success};
    }
    _queue.push_back(request);
    _queueProcessNext();
    emit changed();
    return {request.id, TransactionStartStatus::success};
}

void TransactionService::queueTestTransaction(const QString& deviceId, std::int64_t price) {
    if (!hasDeviceWith(deviceId)) {
        qCInfo(lcTransactionService).noquote() << "queueTestTransaction(): device not found: " + deviceId;
        return;
    }
    const Device device = getDeviceWith(deviceId);
    const std::int64_t cashPoint =
        std::holds_alternative<EcTerminal>(device) ? std::get<EcTerminal>(device).kasseNr : 1;
    Json json{{"id", _deps.newId().toStdString()},
              {"terminalId", deviceId.toStdString()},
              {"price", price},
              {"type", "payment"},
              {"cashPoint", cashPoint}};
    (void)queueNewTransaction(TransactionStartRequest(json));
}

TransactionStatusResponse
TransactionService::queryTransactionStatus(const TransactionStatusRequest& request) {
    if (findQueuedStartRequest(request.id).valid())
        return TransactionStatusResponse::pending(request);
    if (const Transaction pending = pendingTransaction();
        pending.valid() && pending.startRequest.id == request.id)
        return TransactionStatusResponse::pending(request);
    Transaction found = findTransaction(request.id);
    if (found.valid()) {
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
            << "_queueProcessNext(): device was deleted; dropping start-request: " + request.toString();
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
            _finalizePendingCashGuardTransaction(transaction, false,
                                                 QStringLiteral("Transaction is not valid."));
        release();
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
    if (hasPendingTransaction() && pendingTransaction().terminal) {
        qCInfo(lcTransactionService).noquote()
            << "_ezChanged(): active and pending transaction in ZVT processing";
        _ezProcessing = true;
    }
}

void TransactionService::easyzvtBecameInactive() {
    _ezActive = false;
    if (hasPendingTransaction() && _ezProcessing) {
        Transaction pending = pendingTransaction();
        if (pending.terminal) {
            qCInfo(lcTransactionService).noquote()
                << "_ezChanged(): not active and pending transaction has finished";
            _deps.easyzvt.readRegOutput();
            const std::int64_t number = _generateTransactionId();
            const bool success = _simulateSuccess;
            _simulateSuccess = !_simulateSuccess;
            const TransactionStatusRequest request = requestForDevice(pending.deviceId());
            TransactionStatusResponse response =
                success ? TransactionStatusResponse::success(request, number)
                        : TransactionStatusResponse::error(request, number, QString());
            response.kasseDruck = pending.terminal->kasseDruck;
            if (response.kasseDruck)
                fillSimulatedReceipts(response, number, pending.startRequest.price, success);
            pending.finalStatusResponse = response;
            _replaceTransaction(pending);
            _storageManager.save();
            emit changed();
        }
    }
    if (_processingMutex && !hasPendingTransaction()) {
        qCInfo(lcTransactionService).noquote()
            << "_ezChanged(): not active and processing mutex set -> releasing";
        _processingMutex = false;
        emit changed();
    }
}

// --- cash payments through CashGuard

void TransactionService::_startCashGuardProcessing(const CashGuardDevice& device,
                                                   const Transaction& transaction,
                                                   std::function<void()> done) {
    if (_cgProcessing) {
        qCWarning(lcTransactionService).noquote()
            << "_startCashGuardProcessing(): already processing a transaction";
        done();
        return;
    }
    _cgProcessing = true;
    const bool simulation = _deps.cashGuard.simulationMode();
    _deps.cashGuard.getPassword(this, [=, this](const QString& password) {
        _deps.cashGuard.requestDeviceAvailability(
            device, password, this, [=, this](CashGuardAvailability availability) {
                if (availability != CashGuardAvailability::available && !simulation) {
                    _finalizePendingCashGuardTransaction(transaction, false,
                                                         availabilityMessage(availability));
                    done();
                    return;
                }
                const auto started = [=, this](bool ok) {
                    if (ok)
                        QTimer::singleShot(_timings.cashFirstPoll, this,
                                           &TransactionService::_processPendingCashGuardTransaction);
                    else
                        _finalizePendingCashGuardTransaction(
                            transaction, false, QStringLiteral("Payment process could not be started."));
                    done();
                };
                if (simulation) {
                    started(true);
                    return;
                }
                _deps.cashGuard.getPassword(this, [=, this](const QString& secondPassword) {
                    const std::int64_t price = transaction.startRequest.price;
                    const std::int64_t amount =
                        transaction.startRequest.type == TransactionType::refund ? -price : price;
                    _deps.cashGuard.requestBalanceDueCG(
                        device, secondPassword, transaction.transactionId, amount, this, [=](bool ok) {
                            qCInfo(lcTransactionService).noquote()
                                << QStringLiteral(
                                       "_startCashGuardProcessing(): requestBalanceDueCG() returned ") +
                                       (ok ? QStringLiteral("true") : QStringLiteral("false"));
                            started(ok);
                        });
                });
            });
    });
}

void TransactionService::_processPendingCashGuardTransaction() {
    if (!hasPendingTransaction() || !_cgProcessing)
        return;
    const Transaction pending = pendingTransaction();
    if (!pending.cashGuardDevice)
        return;
    if (_deps.cashGuard.simulationMode()) {
        _finalizePendingCashGuardTransaction(pending, _simulateSuccess,
                                             QStringLiteral("CashGuard processing error (simulation mode)."));
        _simulateSuccess = !_simulateSuccess;
        return;
    }
    const QString id = pending.transactionId;
    _deps.cashGuard.getPassword(this, [this, id](const QString& password) {
        const Transaction current = _transactions.value(id);
        if (!current.isPending() || !current.cashGuardDevice)
            return;
        _deps.cashGuard.requestDeviceStatus(
            *current.cashGuardDevice, password, this, [this, id](const CashGuardDeviceStatusData& data) {
                const Transaction polled = _transactions.value(id);
                if (!polled.isPending())
                    return;
                switch (data.status()) {
                case CashGuardDeviceStatus::paymentOngoing:
                    QTimer::singleShot(_timings.cashPoll, this,
                                       &TransactionService::_processPendingCashGuardTransaction);
                    return;
                case CashGuardDeviceStatus::deviceReady:
                case CashGuardDeviceStatus::paymentSuccess:
                    _finalizePendingCashGuardTransaction(polled, true);
                    return;
                default:
                    _finalizePendingCashGuardTransaction(
                        polled, false, QStringLiteral("CashGuard processing error: ") + data.toString());
                    return;
                }
            });
    });
}

void TransactionService::_finalizePendingCashGuardTransaction(const Transaction& transaction, bool success,
                                                              const QString& errorMessage) {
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
    Transaction finished = _transactions.value(transaction.transactionId, transaction);
    finished.finalStatusResponse = response;
    _replaceTransaction(finished);
    _cgProcessing = false;
    _storageManager.save();
    emit changed();
}

} // namespace vn_vedavodo
