#include "ui/pages/safe_setstate_mixin.h"

#include "ui/pages/app_page.h"

#include <QTimer>

namespace vn_vedavodo {

namespace {
void applyChange(AppPage& page, const std::function<void()>& change) {
    if (change)
        change();
    page.rebuild();
}
} // namespace

SafeSetState::SafeSetState(AppPage& page)
    : _page(&page) {}

void SafeSetState::safeSetState(std::function<void()> change) {
    AppPage* page = _page.data();
    if (!page || !page->mounted())
        return;
    if (page->building()) {
        // The timer belongs to the page: it is dropped when the page is deleted first.
        QTimer::singleShot(0, page, [page, change = std::move(change)] {
            if (page->mounted())
                applyChange(*page, change);
        });
        return;
    }
    applyChange(*page, change);
}

} // namespace vn_vedavodo
