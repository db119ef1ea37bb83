#pragma once

#include "core/entities/cash_guard_status.h"
#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_storage_repository/storage_repository.h"

#include <memory>
#include <optional>

class QLabel;
class QTabWidget;

namespace vn_vedavodo {

class ButtonWidget;
class CashGuardService;
class CashGuardServiceStatusSubscription;
class CoalescedUpdate;
class ContentCard;
class CustomerDisplayService;
class DashboardTransactionList;
class DecoratedCard;
class EcTerminalService;
class HttpService;
class StorageHealth;
class TransactionService;

// What the dashboard shows and listens to.
struct DashboardServices {
    vn_easyzvt::VnEasyzvt& easyzvt;
    HttpService& http;
    EcTerminalService& terminals;
    CustomerDisplayService& display;
    TransactionService& transactions;
    CashGuardService& cashGuard;
    StorageHealth& storageHealth;
    vn_storage_repository::VnStorageRepository& settings;
};

// The first page: the status cards of easyZVT, CashGuard and the POS interface, each with the
// button to its page, and below them the card and cash transactions in two tabs.
//
// The page rebuilds (guarded by `safeSetState`) after the easyZVT driver, the HTTP, terminal,
// transaction, CashGuard or customer display service notifies a change, and when easyZVT becomes
// active or inactive: at most once per frame however many changes arrive, and in the transaction
// lists only the lines whose text changed. The selected tab is kept in the setting "dashboard_tab_index".
class DashboardWidget final : public AppPage,
                              private SafeSetState,
                              public vn_easyzvt::VnEasyzvtActivityAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardWidget)

public:
    static constexpr int statusCardHeight = 185;

    explicit DashboardWidget(DashboardServices services, QWidget* parent = nullptr);
    ~DashboardWidget() override;

    // Asks for a rebuild on a service notification; safe at any time. Many requests within one
    // frame rebuild the page once.
    void reload();
    // How often the page has followed the services' changes.
    [[nodiscard]] int updates() const;
    // The transaction lists are built one turn of the event loop after the page, so that the
    // first frame does not wait for them.
    [[nodiscard]] bool listsShown() const { return _listsShown; }

    // VnEasyzvtActivityAware
    void easyzvtBecameActive() override { reload(); }
    void easyzvtBecameInactive() override { reload(); }

protected:
    void build() override;

private:
    struct StatusCard {
        DecoratedCard* card;
        QLabel* status;
        ButtonWidget* button;
    };

    void _buildStorageProblems();
    void _buildTerminalNotices();
    void _buildEasyZvtCard();
    void _buildCashGuardCard();
    void _buildPosCard();
    void _buildTransactions();
    void _subscribeCashGuardStatus();
    // Staff's "Cancel" on a running card payment's line.
    void _cancelTransaction(const QString& transactionId);

    DashboardServices _services;
    CoalescedUpdate* _changes = nullptr;
    CoalescedUpdate* _posCalls = nullptr;
    bool _ezActive = false;
    bool _listsShown = false;
    QLabel* _storageProblems = nullptr;
    QLabel* _terminalNotices = nullptr;

    std::unique_ptr<CashGuardServiceStatusSubscription> _cgStatusSubscription;
    std::optional<CashGuardServiceStatus> _cgStatus;

    StatusCard _easyZvt;
    StatusCard _cashGuard;
    StatusCard _pos;
    ContentCard* _transactions;
    QTabWidget* _tabController;
    DashboardTransactionList* _ezTransactionList;
    DashboardTransactionList* _cgTransactionList;
};

} // namespace vn_vedavodo
