/*
 * Each rebuild wraps the derived page's build() in a depth counter, and a language change triggers
 * one only until dispose() is called.
 */
#include "ui/pages/app_page.h"

#include <QEvent>

namespace vn_vedavodo {

AppPage::AppPage(QWidget* parent)
    : QWidget(parent) {}

void AppPage::rebuild() {
    ++_buildDepth;
    ++_builds;
    build();
    --_buildDepth;
}

void AppPage::dispose() {
    _mounted = false;
}

void AppPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && _mounted)
        rebuild();
    QWidget::changeEvent(event);
}

} // namespace vn_vedavodo
