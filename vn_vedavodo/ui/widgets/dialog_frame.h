#pragma once

#include "ui/theming.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vn_vedavodo {

class ButtonWidget;

// The frame every dialog of the app has: on white (a disabled button's grey would vanish on the
// window colour), modal, and a column with the dialogs' margins. Returns the column.
QVBoxLayout* setUpDialogFrame(QDialog* dialog, const QString& objectName, int spacing = 16);

// A text of a dialog: plain text, wrapped, in `role`.
QLabel* dialogText(const QString& text, TextRole role, const QString& objectName, QWidget* parent);

// A button of a dialog's button row; Enter in a field does not press it.
ButtonWidget* dialogButton(const QString& label, std::function<void()> action, const QColor& color,
                           const QString& objectName, QWidget* parent);

// The row of a dialog's buttons, aligned to the end.
QHBoxLayout* endAlignedRow(std::initializer_list<QWidget*> widgets);

// Opens `dialog` modal to its window and hands it, with whether it was accepted, to `done` once
// it closes (while `context` lives); the dialog is deleted after that. The one way the app opens
// a dialog and takes its result.
template <typename Dialog, typename Done> Dialog* openDialog(Dialog* dialog, QObject* context, Done done) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QDialog::finished, context ? context : dialog,
        [dialog, done = std::move(done)](int result) { done(*dialog, result == QDialog::Accepted); });
    dialog->open();
    return dialog;
}

} // namespace vn_vedavodo
