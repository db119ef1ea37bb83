#pragma once

#include "core/entities/cash_guard_status.h"
#include "core/entities/transaction.h"
#include "core/l10n/shop_currency.h"
#include "core/services/cash_outcome.h"
#include "core/storage/element_storage_manager.h"
#include "core/storage/transaction_store.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_zvt/session_result.h"
#include "vn_zvt/zvt_session.h"

#include <QCoro/QCoroFwd>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace vn_vedavodo {

class AppLocalizations;
class CashGuardService;
class EcTerminalService;

struct TransactionTimings {
    std::chrono::milliseconds queueRetry{1500};
    std::chrono::milliseconds cashFirstPoll{2000};
    std::chrono::milliseconds cashPoll{200};
    // A final status is told to the POS once the file holds it, or after this long of failed
    // writes, so that a disk that cannot be written never leaves the POS waiting for good.
    std::chrono::milliseconds unsavedResultLimit{30000};
    // While the recycler cannot say what became of a cash payment (server not reached, status
    // of another transaction), it is asked again after `cashOutcomeRetry`, for at most
    // `cashOutcomeLimit`; then the outcome is unknown and staff must check the recycler.
    std::chrono::milliseconds cashOutcomeRetry{2000};
    std::chrono::milliseconds cashOutcomeLimit{60000};
    // A real terminal over ZVT: connecting, every acknowledgement (T3, also the time the result
    // may take to reach the disk before the terminal is told it is booked) and the terminal's
    // final word (T4, restarted by each status it sends).
    std::chrono::milliseconds zvtConnect{5000};
    std::chrono::milliseconds zvtT3{5000};
    std::chrono::milliseconds zvtT4{180000};
    // A payment's own limit from its start, whatever the terminal keeps saying (then the app
    // aborts, asks the terminal and ends as unknown).
    std::chrono::milliseconds zvtRunLimit{std::chrono::minutes(10)};
    // Asking a terminal what became of a transaction: while it cannot be reached, again after
    // `zvtRecoveryRetry`, for at most `zvtRecoveryLimit`.
    std::chrono::milliseconds zvtRecoveryRetry{5000};
    std::chrono::milliseconds zvtRecoveryLimit{std::chrono::minutes(2)};
};

// What a ZVT run takes from the settings and the window at the time it starts.
struct ZvtPreferences {
    ShopCurrency currency = ShopCurrency::eur;
    bool trace = false; // every APDU to the log, card numbers masked
    bool german = true; // result texts made up from codes in German (a German or Swiss German UI)
};

// Turns accepted start requests into transactions, runs them one at a time on their device (an
// EC terminal through easyZVT, or a CashGuard recycler), keeps every transaction with its final
// result in "transactions.json" and answers the POS's status queries.
class TransactionService final : public QObject, public vn_easyzvt::VnEasyzvtActivityAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionService)

public:
    struct Dependencies {
        vn_easyzvt::VnEasyzvt& easyzvt;
        EcTerminalService& terminals;
        CashGuardService& cashGuard;
        std::function<QString()> newId;
        // The texts of the current UI language, or nullptr while no UI context exists.
        std::function<const AppLocalizations*()> texts;
        // For card payments on real terminals; the defaults when not given.
        std::function<ZvtPreferences()> zvtPreferences = {};
    };
    using Device = std::variant<std::monostate, EcTerminal, CashGuardDevice>;

    static constexpr const char* fileName = "transactions.json";
    // Start requests that may wait for one device; a further one is refused.
    static constexpr std::size_t maxQueuedPerDevice = 20;

    explicit TransactionService(Dependencies dependencies, TransactionTimings timings = {},
                                const QString& directory = QString(), QObject* parent = nullptr);
    ~TransactionService() override;

    TransactionStartResponse queueNewTransaction(TransactionStartRequest request);
    void queueTestTransaction(const QString& deviceId, std::int64_t price = 9);
    TransactionStatusResponse queryTransactionStatus(const TransactionStatusRequest& request);

    [[nodiscard]] Transaction findTransaction(const QString& id) const;
    [[nodiscard]] Transaction pendingTransaction() const;
    [[nodiscard]] bool hasPendingTransaction() const;
    [[nodiscard]] bool hasQueuedRequests() const { return !_queue.empty(); }
    [[nodiscard]] TransactionStartRequest findQueuedStartRequest(const QString& id) const;
    [[nodiscard]] bool hasDeviceWith(const QString& deviceId) const;
    [[nodiscard]] Device getDeviceWith(const QString& deviceId) const;
    [[nodiscard]] QList<Transaction> cgTransactions() const;
    [[nodiscard]] QList<Transaction> ezTransactions() const;
    [[nodiscard]] QList<Transaction> allTransactions() const; // newest first
    [[nodiscard]] static std::int64_t _generateTransactionId();

    [[nodiscard]] ElementStorageManager& storageManager() { return _storageManager; }
    [[nodiscard]] bool processingMutex() const { return _processingMutex; }
    [[nodiscard]] bool cgProcessing() const { return _cgProcessing; }
    // What the terminals page shows after asking a real terminal something.
    struct ZvtTerminalReport {
        bool ok = false;
        QString error; // why it did not work, for staff
        // After a connection check:
        QString terminalId;
        QString software;
        QString status; // the terminal's status byte as text and code, "ready (00)"
        // After an end of day:
        std::optional<std::int64_t> totalCents;
        ShopCurrency currency = ShopCurrency::eur;
        QString receipt;
    };
    // Registration and status enquiry: the terminal's id, software and status. No money moves.
    QFuture<ZvtTerminalReport> checkZvtConnection(const QString& terminalId);
    // End of day 06 50: the totals and the day's receipt. Neither runs while a transaction runs,
    // and no transaction starts while one of them runs.
    QFuture<ZvtTerminalReport> zvtEndOfDay(const QString& terminalId);

    // The running card payment's latest status from its terminal ("PIN eingeben", ...); empty
    // when none runs on a real terminal or it has said nothing yet.
    [[nodiscard]] QString pendingStatusText() const { return _zvtStatusText; }

    // Staff's cancel of a running card payment or refund on a real terminal: the terminal is asked
    // to abort (it honours that while it waits for the card; when it refuses, the payment runs on
    // and the status text says so). True when the abort was sent.
    bool requestCancel(const QString& transactionId);
    // Whether `transactionId` is a running transaction that requestCancel() can ask to stop now.
    [[nodiscard]] bool canCancel(const QString& transactionId) const;

    // What a terminal said that staff must check on it: a status information the app refused
    // (a result after a booked one, a card transaction met while nothing was to be booked).
    // Newest last; at most `maxTerminalNotices`.
    [[nodiscard]] QStringList terminalNotices() const { return _terminalNotices; }
    static constexpr qsizetype maxTerminalNotices = 20;

    // VnEasyzvtActivityAware
    void easyzvtBecameActive() override;
    void easyzvtBecameInactive() override;

signals:
    void changed();

private:
    // Stores `transaction`; a pending one that gets its final status waits for the booking point.
    void _replaceTransaction(const Transaction& transaction);
    void _storageDidLoad();
    void _queueProcessNext();
    void _processNextNow();
    void _processEasyZvt(const EcTerminal& terminal, const TransactionStartRequest& request);
    // Coroutines: each ends where it waits when this service is destroyed meanwhile.
    QCoro::Task<void> _startCashGuardProcessing(CashGuardDevice device, Transaction transaction,
                                                std::function<void()> done);
    void _processPendingCashGuardTransaction();
    // Why the recycler is asked for a transaction's status.
    enum class CashQuery { polling, afterFailedStart, atStartup };
    QCoro::Task<void> _askCashOutcome(QString id, CashQuery why);
    void _takeCashOutcome(const Transaction& transaction, CashQuery why,
                          const CashGuardDeviceStatusData& data);
    // Every status answer of the recycler, whoever asked, can end the running cash payment.
    void _followCashStatus();
    void _judgePublishedCashStatus(const CashGuardDeviceStatusData& data);
    [[nodiscard]] QString _cashUnknownMessage(const CashGuardDeviceStatusData& data) const;
    // The amount asked of the recycler: the price, negative for a refund (paid out).
    [[nodiscard]] static std::int64_t _cashAmount(const Transaction& transaction);
    void _finalizePendingCashGuardTransaction(
        const Transaction& transaction, bool success, const QString& errorMessage = QString(),
        const std::optional<CashGuardDeviceStatusResponse>& counted = std::nullopt);
    [[nodiscard]] Transaction _findRefundSource(const QString& id) const;
    enum class OpenRequestMatch { none, retry, conflict };
    [[nodiscard]] std::vector<TransactionStartRequest> _openRequests() const;
    [[nodiscard]] OpenRequestMatch _matchOpenRequest(const TransactionStartRequest& request) const;
    // The cents of the refunds of `source` that succeeded or are queued or running.
    [[nodiscard]] std::int64_t _refundedOrOpen(const Transaction& source) const;
    // Whether the transaction's final status is not yet on disk (and may still wait for it).
    [[nodiscard]] bool _awaitsBookingPoint(const QString& transactionId);
    [[nodiscard]] QString _text(QString (AppLocalizations::*key)() const, const char* english) const;
    // A text with one placeholder; `english` holds "%1" for it while no UI context exists.
    [[nodiscard]] QString _text(QString (AppLocalizations::*key)(const QString&) const, const QString& value,
                                const char* english) const;
    [[nodiscard]] QString _availabilityMessage(CashGuardAvailability availability) const;

    // Card payments on a real terminal over ZVT (transaction_service_zvt.cpp). Coroutines: each
    // ends where it waits when this service is destroyed meanwhile.
    QCoro::Task<void> _processZvt(Transaction transaction, std::function<void()> done);
    // What became of a card transaction whose outcome the app did not see: the terminal's last
    // transaction, if it is this one, else an unknown outcome for staff to check.
    // At start-up (`atStartup`) a terminal that cannot be reached yet is asked again for a while;
    // during a run the POS waits, and one answer decides.
    QCoro::Task<void> _recoverZvt(Transaction transaction, QString why, bool atStartup,
                                  std::function<void()> done);
    // One command on a session of its own; nothing when the service went away or it did not start.
    QCoro::Task<std::optional<vn_zvt::SessionResult>>
    _runZvtCommand(const EcTerminal& terminal, const std::function<bool(vn_zvt::ZvtSession&)>& start,
                   const std::optional<QString>& bookFor);
    // Registration 06 00: who prints (the register from text blocks, or the terminal).
    QCoro::Task<std::optional<vn_zvt::SessionResult>> _registerZvt(const EcTerminal& terminal);
    [[nodiscard]] vn_zvt::SessionSettings _zvtSettings(const EcTerminal& terminal) const;
    // The booking point: the 04 0F's result goes to disk before the terminal hears it is booked.
    void _bookZvtStatus(vn_zvt::ZvtSession& session, const QString& transactionId,
                        const vn_zvt::StatusInformation& information);
    void _finishZvt(Transaction transaction, const vn_zvt::SessionResult* result, bool success,
                    const QString& message);
    [[nodiscard]] bool _isThisZvtTransaction(const Transaction& current,
                                             const vn_zvt::StatusInformation& last) const;
    void _finishZvtUnknown(Transaction transaction, const vn_zvt::SessionResult* result);
    [[nodiscard]] QString _zvtRegistrationMessage(const vn_zvt::SessionResult& registration) const;
    [[nodiscard]] ZvtPreferences _zvtPreferences() const;
    [[nodiscard]] vn_zvt::Language _zvtLanguage() const;
    [[nodiscard]] QString _zvtUnknownMessage(const Transaction& transaction) const;
    // A 04 0F met by a session that books nothing: refused, logged and shown to staff.
    void _refuseUnbookedStatus(vn_zvt::ZvtSession& session, const EcTerminal& terminal,
                               const vn_zvt::StatusInformation& information);
    // "result 05, amount 1250, trace 12, receipt 7", for logs and staff.
    [[nodiscard]] static QString _statusSummary(const vn_zvt::StatusInformation& information);
    void _addTerminalNotice(const QString& notice);
    // A future that completes after `wait` (cancelled when this service goes).
    QFuture<bool> _after(std::chrono::milliseconds wait);
    [[nodiscard]] QString _zvtNotReachedMessage(const QString& reason) const;
    [[nodiscard]] QString _zvtResultMessage(const vn_zvt::SessionResult& result) const;
    QFuture<ZvtTerminalReport> _startZvtAdministration(const QString& terminalId, bool endOfDay);
    QCoro::Task<void> _runZvtAdministration(EcTerminal terminal, bool endOfDay,
                                            std::shared_ptr<QPromise<ZvtTerminalReport>> promise);
    std::vector<vn_json::Json> _elements() const;

    Dependencies _deps;
    TransactionTimings _timings;
    std::deque<TransactionStartRequest> _queue;
    // Ids of queued start requests that are the app's own test payments.
    QSet<QString> _queuedTestIds;
    TransactionStore _store;
    // Transactions whose final status is not yet on disk, with the time it was set; and those
    // the write under way holds.
    QHash<QString, QElapsedTimer> _unsavedResults;
    QList<QString> _resultsInWrite;
    bool _ezActive = false;
    bool _ezProcessing = false;
    bool _cgProcessing = false;
    // Since when the recycler has told nothing about the running cash payment (invalid while it does).
    QElapsedTimer _cashOutcomeUnclearSince;
    bool _followingCashStatus = false;
    bool _processingMutex = false;
    bool _simulateSuccess = true;
    bool _initialLoadDone = false;
    QString _zvtStatusText;
    // A connection check or end of day runs on a real terminal (it holds the processing mutex).
    bool _zvtAdministration = false;
    // The booking of a 04 0F under way: the session that waits for it, and whether the write
    // that has started holds it.
    struct ZvtBooking {
        QPointer<vn_zvt::ZvtSession> session;
        QString transactionId;
        bool inWrite = false;
    };
    std::optional<ZvtBooking> _zvtBooking;
    // The session of the running card transaction that moves money, for staff's cancel.
    QPointer<vn_zvt::ZvtSession> _zvtMoneySession;
    QString _zvtMoneyTransactionId;
    // Transactions whose 04 0F could not be booked in time: their outcome is unknown.
    QSet<QString> _zvtUnbooked;
    // Transactions whose terminal booked a result 00 in the running command: it stands.
    QSet<QString> _zvtBookedSuccess;
    QStringList _terminalNotices;
    ElementStorageManager _storageManager;
};

} // namespace vn_vedavodo
