#pragma once

// A window over a registry of the case's own with short timers, and helpers to answer the
// dialogs of the terminals and easyZVT pages.
#include "ui_test_support.h"

#include "ui/widgets/editable_textfield.h"
#include "ui/widgets/snackbar.h"

#include <QApplication>
#include <QDialog>

namespace vn::test {

// Builds the case's registry, with short transaction timers, before anything else asks for one.
inline vn_vedavodo::Globals& buildQuickRegistry(CaseRegistry& registry) {
    vn_vedavodo::GlobalsOptions options;
    options.transactionTimings = {std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                                  std::chrono::milliseconds(10)};
    return registry.build(std::move(options));
}

// The dialog on top, once it is a `T` and active.
template <typename T = QDialog> T* waitForDialog() {
    T* dialog = nullptr;
    const bool shown = waitUntil([&] {
        dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    });
    if (!shown)
        return nullptr;
    // The offscreen platform leaves the window below active; focus events need the dialog active.
    QApplication::setActiveWindow(dialog);
    return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
}

// Puts the caret into `field` (which selects its text), types `text` over it (deletes it for an
// empty `text`) and presses Enter.
inline void enterText(vn_vedavodo::EditableTextField* field, const QString& text) {
    if (field->hasFocus())
        field->clearFocus();
    field->setFocus(Qt::TabFocusReason);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace vn::test
