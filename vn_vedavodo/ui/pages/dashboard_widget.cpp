#include "ui/pages/dashboard_widget.h"

#include "ui/app.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

constexpr int statusCardHeight = 185;

template <typename Page> auto opener(Page* page, AppRoute route) {
    return [page, route] {
        if (AppWidget* app = findAppWidget(page))
            app->openRoute(route);
    };
}

} // namespace

DashboardWidget::DashboardWidget(QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this)) {
    setObjectName(QStringLiteral("dashboard"));
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    auto* cardRow = new QHBoxLayout();
    cardRow->setSpacing(0);

    auto makeCard = [&](const QString& name, const QString& title, AppRoute route) {
        auto* status = new QLabel();
        status->setObjectName(name + QStringLiteral("Status"));
        status->setWordWrap(true);
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextRole(status, TextRole::bodyMedium);
        auto* footer = new QWidget();
        auto* footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(0, 0, 0, 0);
        auto* button = new ButtonWidget(QString(), opener(this, route), QColor(app_colors::accentBlue));
        button->setObjectName(name + QStringLiteral("Button"));
        footerRow->addWidget(button);
        footerRow->addStretch(1);
        auto* card = new DecoratedCard({.title = title,
                                        .statusColor = QColor(app_colors::statusGrey),
                                        .height = statusCardHeight,
                                        .content = status,
                                        .footer = footer});
        card->setObjectName(name + QStringLiteral("Card"));
        cardRow->addWidget(card, 1);
        return StatusCard{card, status, button};
    };
    _easyZvt = makeCard(QStringLiteral("easyZvt"), QStringLiteral("easyZVT"), AppRoute::easyzvtconf);
    _cashGuard = makeCard(QStringLiteral("cashGuard"), QStringLiteral("CashGuard"), AppRoute::cashguard);
    _pos = makeCard(QStringLiteral("pos"), QStringLiteral("POS"), AppRoute::terminals);
    column->addLayout(cardRow);

    auto* transactionsPlaceholder = new QWidget();
    transactionsPlaceholder->setObjectName(QStringLiteral("transactionsPlaceholder"));
    transactionsPlaceholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _transactions = new ContentCard(std::nullopt, transactionsPlaceholder);
    _transactions->setObjectName(QStringLiteral("transactionCard"));
    column->addWidget(_transactions, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));
    rebuild();
}

void DashboardWidget::reload() {
    safeSetState({});
}

void DashboardWidget::build() {
    const AppLocalizations& texts = uiTexts();
    _easyZvt.button->setLabel(texts.buttonConfig());
    _cashGuard.button->setLabel(texts.buttonConfig());
    _pos.button->setLabel(texts.buttonManageTerminals());
}

} // namespace vn_vedavodo
