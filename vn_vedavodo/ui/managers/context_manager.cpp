/*
 * Wraps one child widget without margins and registers itself with a ContextService at most once.
 * Registration needs both a service and a visible widget, which can come in either order, so
 * registerWith() and showEvent() both end in _registerIfShown() and the later of the two does the
 * work.
 */
#include "ui/managers/context_manager.h"

#include "core/logging/log_categories.h"

#include "core/managers/context_service.h"
#include "ui/ui_texts.h"
#include "ui/widgets/snackbar.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace vn_vedavodo {

ContextManager::ContextManager(QWidget* child, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contextManager"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

QString ContextManager::localeName() const {
    const rodezer_ododod::AppLanguage language = uiLanguage();
    return language.languageCode() + QLatin1Char('_') + language.countryCode();
}

void ContextManager::showSnackbarMessage(const QString& message) {
    // The qualified name selects the free function; unqualified, the lookup would stop at this
    // method, which takes one argument.
    vn_vedavodo::showSnackbarMessage(this, message);
}

void ContextManager::registerWith(ContextService& service) {
    _service = &service;
    _registerIfShown();
}

void ContextManager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _registerIfShown();
}

void ContextManager::_registerIfShown() {
    if (_registered || !_service || !isVisible())
        return;
    _service->registerContext(this);
    _registered = true;
    qCDebug(lcContextManager).noquote() << "_registerIfShown(): registered the UI context";
}

} // namespace vn_vedavodo
