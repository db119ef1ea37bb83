#pragma once

#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"

class QLabel;

namespace vn_vedavodo {

class ButtonWidget;
class ContentCard;
class DecoratedCard;

// The first page: the status cards of easyZVT, CashGuard and the POS interface, each with the
// button to its page, and below them the transaction card.
//
// The cards' states and the transaction lists come from the easyZVT driver, the CashGuard,
// HTTP, terminal, transaction and customer display services, which are wired in later: until
// then every stripe is grey, the status lines are empty (`statusPlaceholder`) and the
// transaction card is empty (`transactionsPlaceholder`). Services call `reload()` on change.
class DashboardWidget final : public AppPage, private SafeSetState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardWidget)

public:
    explicit DashboardWidget(QWidget* parent = nullptr);

    // Rebuilds the page on a service notification; safe at any time.
    void reload();

protected:
    void build() override;

private:
    struct StatusCard {
        DecoratedCard* card;
        QLabel* statusPlaceholder;
        ButtonWidget* button;
    };

    StatusCard _easyZvt;
    StatusCard _cashGuard;
    StatusCard _pos;
    ContentCard* _transactions;
};

} // namespace vn_vedavodo
