#include "ui/widgets/page_frame.h"

#include "ui/pages/app_page.h"

#include <QVBoxLayout>

namespace vn_vedavodo {

PageFrame::PageFrame(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pageFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PageFrame::setPage(QWidget* page) {
    if (QWidget* old = _page.data()) {
        if (auto* oldPage = qobject_cast<AppPage*>(old))
            oldPage->dispose();
        layout()->removeWidget(old);
        old->hide();
        // The replacement usually starts in a click on the old page; delete it afterwards.
        old->deleteLater();
    }
    _page = page;
    if (page) {
        page->setParent(this);
        layout()->addWidget(page);
        page->show();
    }
}

} // namespace vn_vedavodo
