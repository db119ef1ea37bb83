#pragma once

#include "core/entities/transaction.h"
#include "core/storage/element_storage_manager.h"
#include "vn_easyzvt/easyzvt.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <variant>

namespace vn_vedavodo {

class AppLocalizations;
class CashGuardService;
class EcTerminalService;

struct TransactionTimings {
    std::chrono::milliseconds queueRetry{1500};
    std::chrono::milliseconds cashFirstPoll{2000};
    std::chrono::milliseconds cashPoll{200};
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
    };
    using Device = std::variant<std::monostate, EcTerminal, CashGuardDevice>;

    static constexpr const char* fileName = "transactions.json";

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

    // VnEasyzvtActivityAware
    void easyzvtBecameActive() override;
    void easyzvtBecameInactive() override;

signals:
    void changed();

private:
    struct SortKey {
        QDateTime timeCreated;
        QString transactionId;
        bool operator<(const SortKey& other) const;
    };

    void _replaceTransaction(const Transaction& transaction);
    void _clearTransactions();
    void _storageDidLoad();
    void _queueProcessNext();
    void _processNextNow();
    void _processEasyZvt(const EcTerminal& terminal, const TransactionStartRequest& request);
    void _startCashGuardProcessing(const CashGuardDevice& device, const Transaction& transaction,
                                   std::function<void()> done);
    void _processPendingCashGuardTransaction();
    void _finalizePendingCashGuardTransaction(const Transaction& transaction, bool success,
                                              const QString& errorMessage = QString());
    [[nodiscard]] Transaction _findRefundSource(const QString& id) const;
    [[nodiscard]] bool _isDuplicateOfOpenRequest(const TransactionStartRequest& request) const;
    [[nodiscard]] QString _text(QString (AppLocalizations::*key)() const, const char* english) const;
    std::vector<vn_json::Json> _elements() const;
    std::vector<std::string> _elementTexts() const;
    template <typename Predicate> [[nodiscard]] Transaction _newest(Predicate matches) const;

    Dependencies _deps;
    TransactionTimings _timings;
    std::deque<TransactionStartRequest> _queue;
    QHash<QString, Transaction> _transactions;
    std::map<SortKey, QString> _sortedTransactions; // newest first, to the transaction's identifier
    QSet<QString> _pendingIds;
    // Each stored transaction's JSON text, made at its first save after a change: every change
    // saves the whole store, and most transactions in it never change again.
    mutable QHash<QString, std::string> _jsonTexts;
    bool _ezActive = false;
    bool _ezProcessing = false;
    bool _cgProcessing = false;
    bool _processingMutex = false;
    bool _simulateSuccess = true;
    bool _initialLoadDone = false;
    ElementStorageManager _storageManager;
};

} // namespace vn_vedavodo
