#include "ui/pages/placeholder_page.h"

#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/cards.h"

#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {
QString pageName(AppRoute route, const AppLocalizations& texts) {
    switch (route) {
    case AppRoute::terminals:
        return texts.drawerTerminals();
    case AppRoute::easyzvtconf:
        return texts.drawerEasyZvt();
    case AppRoute::cashguard:
        return QStringLiteral("CashGuard");
    case AppRoute::customerDisplayConfig:
        return texts.drawerCustomerDisplay();
    case AppRoute::dashboard:
        return texts.drawerDashboard();
    case AppRoute::info:
        return texts.drawerAppInfo();
    case AppRoute::impressum:
        return texts.drawerImpressum();
    }
    return {};
}
} // namespace

PlaceholderPage::PlaceholderPage(AppRoute route, QWidget* parent)
    : AppPage(parent)
    , _route(route) {
    setObjectName(QStringLiteral("placeholder_") + appRouteName(route));
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    _card = new ContentCard(QString(), nullptr);
    column->addWidget(_card);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));
    rebuild();
}

void PlaceholderPage::build() {
    _card->setTitle(pageName(_route, uiTexts()));
}

} // namespace vn_vedavodo
