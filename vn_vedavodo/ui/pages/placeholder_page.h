#pragma once

#include "ui/pages/app_page.h"
#include "ui/routes.h"

namespace vn_vedavodo {

class ContentCard;

// Stands in for a page whose services are not wired in yet (terminals, easyZVT configuration,
// CashGuard, customer display): the frame and a card with the page's name.
class PlaceholderPage final : public AppPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPage)

public:
    explicit PlaceholderPage(AppRoute route, QWidget* parent = nullptr);

    [[nodiscard]] AppRoute route() const { return _route; }
    [[nodiscard]] ContentCard* card() const { return _card; }

protected:
    void build() override;

private:
    AppRoute _route;
    ContentCard* _card;
};

} // namespace vn_vedavodo
