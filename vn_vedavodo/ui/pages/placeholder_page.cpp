#include "ui/pages/placeholder_page.h"

#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/cards.h"

#include <QVBoxLayout>

namespace vn_vedavodo {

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
    _card->setTitle(appRouteTitle(_route, uiTexts()));
}

} // namespace vn_vedavodo
