/*
 * Checks each start request against the registered devices, the open requests and the ledger, then
 * queues it on a lane shared by the entries with the same lane key. When its turn comes, the lane
 * calls back into _open(), which records a pending transaction before handing it over to run; the
 * lane later reports it finished and the result goes to the ledger. An open request is therefore
 * either waiting in a lane or pending in the ledger, and duplicate checks, refund limits and
 * status answers look at both places. Lanes are made on first need and kept until destruction. The
 * ledger is loaded last in construction, because what it finds may go straight onto the lanes.
 */
#include "core/services/transaction_service.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/services/cash_guard_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/transaction_start_rules.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_json/vn_json_impl.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vn_vedavodo {

using vn_json::Json;
namespace rules = start_rules;

// The initializers follow the declaration order of the members and depend on it: `dependencies` is
// moved into _deps first, so everything after reads _deps and not the emptied parameter, and
// _context takes the ledger once that is constructed.
TransactionService::TransactionService(Dependencies dependencies, TransactionTimings timings,
                                       const QString& directory, QObject* parent)
    : QObject(parent)
    , _deps(std::move(dependencies))
    , _ledger(timings.unsavedResultLimit, directory)
    , _context{_ledger, UiTexts(_deps.texts), _deps.clock ? *_deps.clock : Clock::system(), timings}
    , _services{_deps.terminals, _deps.cashGuard, _deps.easyzvt, _deps.zvtPreferences, _deps.serialPorts} {
    // Connected before load() is called, so the signal is caught even if it is emitted during that
    // call.
    connect(&_ledger, &TransactionLedger::loaded, this, [this](bool initial) {
        // Only what an earlier run left pending is looked into; the reload after an archive
        // happens while this run works, and its pending transactions are still running.
        if (initial)
            _recoverLeftPending();
        // Sent after the recovery has been queued, so listeners see the lanes with the left-over
        // transactions already on them.
        emit changed();
    });
    // easyZVT's lane exists from the start: it follows easyZVT also while staff run it by hand.
    EcTerminal simulated;
    // The driver is the one field set here: the lane is looked up or made for the entry, and the
    // returned reference is not needed.
    simulated.driver = CardDriver::simulated;
    (void)_laneFor(simulated);
    // Stays the last step: the loaded handler uses _laneFor(), _context and _services, and the
    // simulated lane should exist by then.
    _ledger.load();
}

// Clearing in the body, and not leaving it to member destruction, matters for the handlers
// connected in _laneFor(): here all members still live, including _terminalNotices, which is
// declared after _lanes and would otherwise be destroyed before it.
TransactionService::~TransactionService() {
    // The devices go before the ledger they hand their results to.
    _lanes.clear();
}

// --- lanes

DeviceLane& TransactionService::_laneFor(const Device& entry) {
    // Entries with equal keys share one lane. The device in it is built from the entry that came
    // first; a later entry with the same key gets that lane as it is, so what differs between the
    // two must travel with the transaction.
    const QString key = laneKeyOf(entry);
    auto found = _lanes.find(key);
    if (found != _lanes.end())
        return *found->second;
    // The opener captures the key by value, so that _open() can compare it with the key the device
    // has when the request's turn comes, which may be long after it was queued.
    auto lane = std::make_unique<DeviceLane>(
        makePaymentDevice(entry, _context, _services),
        [this, key](const DeviceLane::Request& request) { return _open(request, key); }, maxQueuedPerDevice);
    // The result is in the ledger before changed() goes out, so a page that refreshes on the
    // signal reads the final status and not the pending one.
    connect(lane.get(), &DeviceLane::transactionFinished, this, [this](const Transaction& transaction) {
        _ledger.finish(transaction);
        emit changed();
    });
    connect(lane.get(), &DeviceLane::changed, this, &TransactionService::changed);
    connect(&lane->device(), &PaymentDevice::statusChanged, this, &TransactionService::changed);
    connect(&lane->device(), &PaymentDevice::notice, this, &TransactionService::_addTerminalNotice);
    // The reference stays valid while other lanes are added: the map holds pointers, and the lane
    // itself does not move. Lanes are removed in the destructor and nowhere else.
    return *_lanes.emplace(key, std::move(lane)).first->second;
}

// Returns the lane that is running this transaction now, or nullptr for one that is finished,
// unknown or still waiting for its turn.
const DeviceLane* TransactionService::_laneRunning(const QString& transactionId) const {
    for (const auto& [key, lane] : _lanes) {
        // An empty id matches no lane, whatever an idle lane reports as its running id.
        if (!transactionId.isEmpty() && lane->runningTransactionId() == transactionId)
            return lane.get();
    }
    return nullptr;
}

// Turns a waiting request into a pending transaction at the moment its lane is ready for it.
// std::nullopt tells the lane that there is nothing to run; the request is then either dropped
// with a log line or already finished with an error in the ledger.
std::optional<Transaction> TransactionService::_open(const DeviceLane::Request& request,
                                                     const QString& laneKey) {
    const TransactionStartRequest& start = request.start;
    // Looked up again and not remembered from the queueing, so the transaction carries the
    // device's settings as they are at its start.
    const Device entry = getDeviceWith(start.terminalId);
    // The empty entry is tested first, so laneKeyOf() is asked about an existing device.
    if (std::holds_alternative<std::monostate>(entry) || laneKeyOf(entry) != laneKey) {
        // The device was deleted, or changed its kind, after the POS's request was accepted;
        // the POS's polls then answer "transaction not found".
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_open(): the device was deleted or changed; dropping start-request: ") +
                   start.toString();
        return std::nullopt;
    }
    // The empty entry is ruled out above, so a null `terminal` means a CashGuardDevice and the
    // std::get below cannot throw.
    const auto* terminal = std::get_if<EcTerminal>(&entry);
    // The transaction stores a copy of its device, with the other kind left null. Recovery and the
    // transaction lists work from this copy, so they do not depend on the device still being
    // registered.
    Json json{{"transactionId", _deps.newId().toStdString()},
              {"timeCreated", isoLocalDateTime(_context.clock.now()).toStdString()},
              {"terminal", terminal ? terminal->toJson() : Json()},
              {"cashGuardDevice", terminal ? Json() : std::get<CashGuardDevice>(entry).toJson()},
              {"startRequest", start.toJson()}};
    if (request.test)
        json["test"] = true;
    // A simulated run stands out on its line and in the POS's answer: no money moves.
    if (terminal ? !terminal->isReal() : _deps.cashGuard.simulationMode())
        json["simulated"] = true;
    Transaction transaction(json);
    // Kept before the validity check, so that an invalid start also leaves an entry in the ledger
    // that can be given a final status.
    _ledger.keep(transaction);
    if (!transaction.valid()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_open(): transaction is not valid: ") + transaction.toString();
        // No POS query exists yet, so the answer is built on an empty status request;
        // queryTransactionStatus() puts the POS's id into it at the first poll.
        transaction.finalStatusResponse = TransactionStatusResponse::error(
            TransactionStatusRequest(Json::object(), transaction.deviceId()),
            transactionNumber(_context.clock),
            _context.texts(&AppLocalizations::transactionServiceInvalid, "Transaction is not valid."));
        // Gives the kept entry its error result. Without it the transaction would stay pending and
        // later starts with the same id would be matched against it.
        _ledger.finish(transaction);
        emit changed();
        return std::nullopt;
    }
    qCInfo(lcTransactionService).noquote() << QStringLiteral("_open(): transaction ") +
                                                  transaction.transactionId + QStringLiteral(" starts on ") +
                                                  start.terminalId;
    emit changed();
    return transaction;
}

void TransactionService::_recoverLeftPending() {
    // Every transaction an earlier run left pending goes to its device first: a terminal or a
    // recycler is asked what became of it, the rest is cancelled.
    const QList<Transaction> left = _ledger.pending();
    // The ledger lists pending transactions newest first, so walking backwards queues the oldest
    // first and each lane works through them in the order they were started.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        const Transaction& transaction = *it;
        // Taken from the transaction's own copy of the device and not from the registry: a device
        // deleted since then is still asked. A transaction with neither copy falls to a default
        // CashGuardDevice.
        const Device entry = transaction.terminal
                                 ? Device(*transaction.terminal)
                                 : Device(transaction.cashGuardDevice.value_or(CashGuardDevice()));
        qCInfo(lcTransactionService).noquote() << QStringLiteral("_recoverLeftPending(): transaction ") +
                                                      transaction.transactionId +
                                                      QStringLiteral(" was left pending by an earlier run");
        _laneFor(entry).enqueueRecovery(transaction);
    }
}

void TransactionService::_addTerminalNotice(const QString& notice) {
    _terminalNotices.append(_context.clock.now().toString(QStringLiteral("HH:mm:ss ")) + notice);
    // Drops from the front, where the oldest notice is: with 20 kept, a new one makes 21 and the
    // first is removed.
    while (_terminalNotices.size() > maxTerminalNotices)
        _terminalNotices.removeFirst();
    emit changed();
}

// --- look-ups

Transaction TransactionService::findTransaction(const QString& id) const {
    // A payment and its refunds carry the same POS id, so this gives the most recently made of
    // them that has finished. When none matches, the result is not valid(), which is how callers
    // tell.
    return _ledger.newest([&id](const Transaction& t) { return !t.isPending() && t.startRequest.id == id; });
}

Transaction TransactionService::pendingTransaction() const {
    const QList<Transaction> pending = _ledger.pending();
    return pending.isEmpty() ? Transaction() : pending.first();
}

bool TransactionService::hasQueuedRequests() const {
    return std::any_of(_lanes.begin(), _lanes.end(),
                       [](const auto& lane) { return lane.second->hasWaiting(); });
}

// Looks at waiting requests; one that has started is found through the pending transactions. The
// match is returned as a copy, since the pointer leads into the lane's own queue, which changes
// when the request starts.
TransactionStartRequest TransactionService::findQueuedStartRequest(const QString& id) const {
    for (const auto& [key, lane] : _lanes) {
        if (const TransactionStartRequest* request =
                lane->findWaiting([&id](const TransactionStartRequest& waiting) { return waiting.id == id; }))
            return *request;
    }
    // A request built from an empty object stands for "not found".
    return TransactionStartRequest(Json::object());
}

bool TransactionService::hasDeviceWith(const QString& deviceId) const {
    return _deps.terminals.hasTerminal(deviceId) || _deps.cashGuard.hasDevice(deviceId);
}

// Terminals are asked first, so a terminal wins if both registries know the id. std::monostate
// means that neither does, and callers must test for it before using the entry.
TransactionService::Device TransactionService::getDeviceWith(const QString& deviceId) const {
    if (auto terminal = _deps.terminals.getTerminal(deviceId))
        return *terminal;
    if (auto device = _deps.cashGuard.getDevice(deviceId))
        return *device;
    return std::monostate();
}

QList<Transaction> TransactionService::cgTransactions() const {
    return _ledger.newestFirst([](const Transaction& t) { return t.cashGuardDevice.has_value(); });
}

QList<Transaction> TransactionService::ezTransactions() const {
    return _ledger.newestFirst([](const Transaction& t) { return t.terminal.has_value(); });
}

// Counts every kind other than cashRecycler, so easyZVT's simulated lane is included. Together
// with cgProcessing() each busy lane falls under exactly one of the two.
bool TransactionService::cardDeviceRunning() const {
    return std::any_of(_lanes.begin(), _lanes.end(), [](const auto& lane) {
        return lane.second->busy() && lane.second->device().kind() != rules::DeviceKind::cashRecycler;
    });
}

bool TransactionService::cgProcessing() const {
    return std::any_of(_lanes.begin(), _lanes.end(), [](const auto& lane) {
        return lane.second->busy() && lane.second->device().kind() == rules::DeviceKind::cashRecycler;
    });
}

// Needs both conditions. A pending transaction may still wait for its turn, as one left by an
// earlier run does, and a busy lane alone does not say which of the devices sharing it is at work.
bool TransactionService::deviceRunning(const QString& deviceId) const {
    const QList<Transaction> pending = _ledger.pending();
    return std::any_of(pending.begin(), pending.end(), [this, &deviceId](const Transaction& t) {
        return t.deviceId() == deviceId && _laneRunning(t.transactionId) != nullptr;
    });
}

QString TransactionService::statusText(const QString& transactionId) const {
    const DeviceLane* lane = _laneRunning(transactionId);
    return lane ? lane->device().statusText() : QString();
}

bool TransactionService::canCancel(const QString& transactionId) const {
    const DeviceLane* lane = _laneRunning(transactionId);
    return lane && lane->device().canCancel(transactionId);
}

// False when no lane runs the transaction or its device did not send the abort. True says nothing
// about the outcome: the transaction stays pending until the lane reports it finished.
bool TransactionService::requestCancel(const QString& transactionId) {
    const DeviceLane* lane = _laneRunning(transactionId);
    if (!lane) {
        qCInfo(lcTransactionService).noquote() << QStringLiteral("requestCancel(): transaction ") +
                                                      transactionId + QStringLiteral(" does not run");
        return false;
    }
    const bool sent = lane->device().requestCancel(transactionId);
    // Sent whether or not the abort went out, so pages read canCancel() and the status text afresh
    // in both cases.
    emit changed();
    return sent;
}

// --- start requests

std::vector<TransactionStartRequest> TransactionService::_openRequests() const {
    // A snapshot of copies, waiting requests first and then the pending ones. _queueStart() takes
    // it once and uses it for both the duplicate check and the refund sum, so the two judge the
    // same state.
    std::vector<TransactionStartRequest> open;
    for (const auto& [key, lane] : _lanes) {
        const std::vector<TransactionStartRequest> waiting = lane->waiting();
        open.insert(open.end(), waiting.begin(), waiting.end());
    }
    for (const Transaction& pending : _ledger.pending())
        open.push_back(pending.startRequest);
    return open;
}

// `why` is the English reason for the log, `message` the text for the POS or the page. Refusing
// changes no state, so the caller has to return the answer before anything is queued.
TransactionStartResponse TransactionService::_refuse(const TransactionStartRequest& request,
                                                     const QString& why, const QString& message) const {
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("_refuse(): ") + why + QStringLiteral("; refused: ") + request.toString();
    return {request.id, TransactionStartStatus::error, message};
}

TransactionStartResponse TransactionService::queueNewTransaction(TransactionStartRequest request) {
    return _queueStart(std::move(request), false);
}

// The order of the checks matters. A repeated start is recognised before the queue limit and the
// refund limit are applied; otherwise the repeat of an accepted full refund would find its own
// first copy counted as open and be refused. The request is taken by value because a refund gets
// its payment's number written into it.
TransactionStartResponse TransactionService::_queueStart(TransactionStartRequest request, bool test) {
    const Device entry = getDeviceWith(request.terminalId);
    const std::optional<rules::DeviceKind> kind = deviceKindOf(entry);
    if (!kind)
        return _refuse(request, QStringLiteral("device not found"),
                       _context.texts(&AppLocalizations::transactionServiceTerminalNotFound,
                                      "Terminal not found. Please create one."));
    // Checked before the refund look-up, so a device that cannot do refunds is refused for that
    // reason and not for a missing payment.
    if (!rules::supports(*kind, request.type))
        return _refuse(request, QStringLiteral("transactions of this type are not supported by the device"),
                       QStringLiteral("Transactions of type ") + transactionTypeLongName(request.type) +
                           QStringLiteral(" are not supported"));
    // A refund's payment, looked up once: it gives the receipt number and the refund limit.
    Transaction source;
    if (request.type == TransactionType::refund) {
        source = _ledger.refundSource(request.id);
        if (!source.valid())
            return _refuse(request, QStringLiteral("original transaction for REFUND not found or not valid"),
                           _context.texts(&AppLocalizations::transactionServiceSourceTransactionNotFound,
                                          "Source transaction for refund not found."));
        // Set before the comparison with the open requests, whose refunds were filled in the same
        // way when they were accepted. It relies on refundSource() returning a payment that has
        // its final status.
        request.transactionId = source.finalStatusResponse->transactionId;
        if (rules::reversalOnOtherTerminal(request, source, *kind)) {
            // The message names the terminal as staff know it, or by its id when it has no name.
            // The rule must hold just for payments that carry a terminal, since source.terminal is
            // read here without a test.
            const QString name =
                source.terminal->name.isEmpty() ? source.terminal->terminalId : source.terminal->name;
            return _refuse(
                request,
                QStringLiteral("the payment was made on terminal ") + source.terminal->terminalId +
                    QStringLiteral(", not on ") + request.terminalId,
                _context.texts(&AppLocalizations::transactionServiceReversalOnOtherTerminal, name,
                               "This payment was made on terminal \"%1\". Refund it there, or refund a "
                               "part with the card."));
        }
    }
    // A POS that repeats a start (its call timed out, staff pressed twice) must not charge twice.
    const std::vector<TransactionStartRequest> open = _openRequests();
    // The whole request is compared, not the id alone: the same id can be a repeat, which gets the
    // success answer of the first call without being queued, or a different request, which is
    // refused.
    switch (rules::matchOpen(request, open)) {
    case rules::OpenMatch::retry:
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("_queueStart(): same request already queued or running; not queued again: ") +
                   request.toString();
        return {request.id, TransactionStartStatus::success};
    case rules::OpenMatch::conflict:
        return _refuse(request, QStringLiteral("another request with this id is queued or running"),
                       _context.texts(&AppLocalizations::transactionServiceIdInUse,
                                      "Another transaction with this id is already queued or running."));
    case rules::OpenMatch::none:
        break;
    }
    // Reached after the device, type and duplicate checks, so a request refused by them does not
    // create a lane.
    DeviceLane& lane = _laneFor(entry);
    // The count is per device id and not per lane, so where devices share a lane, a full queue for
    // one leaves the room of the others untouched.
    if (!rules::queueHasRoom(lane.waitingFor(request.terminalId), maxQueuedPerDevice))
        // One client queueing thousands of starts would make the next real sale wait for hours.
        return _refuse(
            request, QStringLiteral("too many start-requests wait for this device"),
            _context.texts(&AppLocalizations::transactionServiceQueueFull,
                           "Too many transactions are waiting for this device. Please try again later."));
    if (request.type == TransactionType::refund) {
        // A refund never pays back more than was paid, counting the refunds that succeeded and
        // those still queued or running.
        const std::int64_t already =
            rules::refundedOrOpen(source, open, _ledger.newestFirst([&](const Transaction& t) {
                return t.startRequest.type == TransactionType::refund &&
                       t.startRequest.id == source.startRequest.id;
            }));
        // With 5000 paid, 2000 refunded and 1500 still queued, `already` is 3500: another 1500
        // fits, 1600 is refused. Counting the open ones stops two refunds queued shortly after
        // each other from each passing against the full payment.
        if (!rules::refundFits(request.price, source.startRequest.price, already))
            return _refuse(request,
                           QStringLiteral("refund exceeds the payment (paid ") +
                               QString::number(source.startRequest.price) +
                               QStringLiteral(", refunded or open ") + QString::number(already) +
                               QLatin1Char(')'),
                           _context.texts(&AppLocalizations::transactionServiceRefundExceedsPayment,
                                          "The refund is larger than what is left of the payment."));
    }
    // Started here and now when the device is free.
    lane.enqueue(DeviceLane::Request{request, test});
    emit changed();
    // Success means accepted, not paid. The outcome, including an error found when _open() builds
    // the transaction, is learned through queryTransactionStatus().
    return {request.id, TransactionStartStatus::success};
}

// Builds a payment and sends it through the same checks, queue and lane as one from the POS. The
// missing device is answered here, with an empty id, because no request exists yet that could be
// named.
TransactionStartResponse TransactionService::queueTestTransaction(const QString& deviceId,
                                                                  std::int64_t price) {
    const Device entry = getDeviceWith(deviceId);
    if (std::holds_alternative<std::monostate>(entry)) {
        qCInfo(lcTransactionService).noquote()
            << QStringLiteral("queueTestTransaction(): device not found: ") + deviceId;
        return {QString(), TransactionStartStatus::error,
                _context.texts(&AppLocalizations::transactionServiceTerminalNotFound,
                               "Terminal not found. Please create one.")};
    }
    const auto* terminal = std::get_if<EcTerminal>(&entry);
    // A recycler entry has no register number of its own to offer, so 1 is used.
    const std::int64_t cashPoint = terminal ? terminal->kasseNr : 1;
    // Each call gets a new id, so pressing the button twice queues two tests and the second is not
    // taken for a repeat of the first.
    const Json json{{"id", _deps.newId().toStdString()},
                    {"terminalId", deviceId.toStdString()},
                    {"price", price},
                    {"type", "payment"},
                    {"cashPoint", cashPoint}};
    return _queueStart(TransactionStartRequest(json), true);
}

// Searches waiting requests, then pending transactions, then finished ones, so open work hides
// older results. For a paid sale whose refund is running, a query without a type answers pending,
// while one that names the payment gets its result.
TransactionStatusResponse
TransactionService::queryTransactionStatus(const TransactionStatusRequest& request) {
    // A payment and its refunds share the POS's id: a query that names its type gets that one.
    const auto asked = [&request](const TransactionStartRequest& start) {
        return start.id == request.id &&
               (request.type == TransactionType::unknown || start.type == request.type);
    };
    // Every POS poll passes here: the waiting requests are looked at where they are.
    for (const auto& [key, lane] : _lanes) {
        if (lane->findWaiting(asked))
            return TransactionStatusResponse::pending(request);
    }
    for (const Transaction& pending : _ledger.pending()) {
        if (!asked(pending.startRequest))
            continue;
        // The device's latest status ("PIN eingeben") travels with the answer; a POS that
        // ignores the message is unaffected.
        TransactionStatusResponse answer = TransactionStatusResponse::pending(request);
        // Empty while the transaction waits for its lane, for example during recovery after a
        // restart, since no device is running it then.
        answer.message = statusText(pending.transactionId);
        return answer;
    }
    // Takes the newest match, so after several refunds with the same id the last one made answers.
    Transaction found =
        _ledger.newest([&asked](const Transaction& t) { return !t.isPending() && asked(t.startRequest); });
    if (found.valid()) {
        // A result is told to the POS once the file holds it: a crash before that would
        // otherwise turn a sale the customer was told is paid into "cancelled" after the restart.
        if (_ledger.awaitsDisk(found.transactionId))
            return TransactionStatusResponse::pending(request);
        // The answer carries the POS's id and is stored with it. The POS polls a finished
        // transaction again and again with the same id; such a poll changes nothing, and once
        // the file holds the store it is not written again for it.
        const bool changed = found.finalStatusResponse->id != request.id;
        // The first poll usually finds an answer without the POS's id: it is put in and kept. The
        // next poll with that id finds it equal and leaves the stored transaction alone.
        if (changed) {
            found.finalStatusResponse =
                TransactionStatusResponse::withNewStatusRequest(*found.finalStatusResponse, request);
            _ledger.keep(found);
        } else if (!_ledger.storage().lastWriteSucceeded()) {
            // An unchanged poll doubles as the retry of a failed write, so a POS that keeps asking
            // also keeps trying to get the file written.
            _ledger.storage().save();
        }
        return *found.finalStatusResponse;
    }
    // Also what a POS hears about a start that was accepted but dropped in _open() because its
    // device had gone.
    return TransactionStatusResponse::error(
        request, 0,
        _context.texts(&AppLocalizations::transactionServiceTransactionNotFound, "Transaction not found"));
}

// --- the terminal's administration

QFuture<TransactionService::ZvtTerminalReport>
TransactionService::checkZvtConnection(const QString& terminalId) {
    return _administer(terminalId, false);
}

QString TransactionService::foundSerialPort(const QString& terminalId) const {
    const Device entry = getDeviceWith(terminalId);
    if (deviceKindOf(entry) != rules::DeviceKind::zvtCard)
        return {};
    // Uses find() and not _laneFor(): a mere question must not create a lane, and without one no
    // search has been made whose result could be told.
    const auto lane = _lanes.find(laneKeyOf(entry));
    // The device's own kind is checked as well as the entry's, because the cast below is unchecked
    // and needs a ZvtCardDevice.
    if (lane == _lanes.end() || lane->second->device().kind() != rules::DeviceKind::zvtCard)
        return {};
    return static_cast<const ZvtCardDevice&>(lane->second->device()).foundSerialPort();
}

QFuture<TransactionService::ZvtTerminalReport> TransactionService::zvtEndOfDay(const QString& terminalId) {
    return _administer(terminalId, true);
}

// Reports failures through the future as well: a refusal is an already finished future with
// `error` set, so callers handle one path. The work itself runs as a job on the terminal's lane,
// which keeps sales from starting on it meanwhile.
QFuture<TransactionService::ZvtTerminalReport> TransactionService::_administer(const QString& terminalId,
                                                                               bool endOfDay) {
    const auto refused = [](const QString& error) {
        ZvtTerminalReport report;
        report.error = error;
        return QtFuture::makeReadyFuture(report);
    };
    const Device entry = getDeviceWith(terminalId);
    // An unknown id is caught here too: its kind is an empty optional, which is unequal to
    // zvtCard.
    if (deviceKindOf(entry) != rules::DeviceKind::zvtCard)
        return refused(_context.texts(&AppLocalizations::transactionServiceTerminalNotFound,
                                      "Terminal not found. Please create one."));
    DeviceLane& lane = _laneFor(entry);
    // One command at a time on a terminal: a running or queued sale goes first.
    if (lane.busy() || lane.hasWaiting())
        return refused(_context.texts(&AppLocalizations::zvtBusy,
                                      "A transaction is running. Try again when it has ended."));
    // Shared because a QPromise cannot be copied, and both the job and its continuation have to
    // hold it until the answer arrives.
    auto promise = std::make_shared<QPromise<ZvtTerminalReport>>();
    promise->start();
    QFuture<ZvtTerminalReport> future = promise->future();
    // The unchecked cast rests on the kind test above: a lane found under a ZVT terminal's key
    // must hold a ZvtCardDevice.
    auto* device = static_cast<ZvtCardDevice*>(&lane.device());
    lane.enqueueJob([device, endOfDay, promise](std::function<void()> done) {
        QFuture<ZvtTerminalReport> report = device->administer(endOfDay);
        // Bound to the device, so the continuation is dropped if the device is destroyed first.
        // The last reference to the promise then goes unfinished, which cancels the caller's
        // future. Otherwise the caller's answer is completed first, and done() then tells the lane
        // that the job has ended; without that call the lane could not go on to the next sale.
        report.then(device, [promise, done](const ZvtTerminalReport& answer) {
            promise->addResult(answer);
            promise->finish();
            done();
        });
    });
    return future;
}

} // namespace vn_vedavodo
