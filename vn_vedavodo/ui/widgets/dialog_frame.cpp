/*
 * Supplies the shared parts from which dialogs are put together: the frame with its column,
 * wrapped texts, buttons and the row that holds them.
 */
#include "ui/widgets/dialog_frame.h"

#include "ui/widgets/button_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vn_vedavodo {

QVBoxLayout* setUpDialogFrame(QDialog* dialog, const QString& objectName, int spacing) {
    dialog->setObjectName(objectName);
    dialog->setModal(true);
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background: %1; }").arg(QColor(app_colors::cardWhite).name()));
    // Constructing the layout on the dialog installs it as the dialog's layout. A widget can have
    // only one, so this function is meant for a dialog that has none yet.
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    return column;
}

QLabel* dialogText(const QString& text, TextRole role, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

ButtonWidget* dialogButton(const QString& label, std::function<void()> action, const QColor& color,
                           const QString& objectName, QWidget* parent) {
    auto* button = new ButtonWidget(label, std::move(action), color, true, parent);
    button->setObjectName(objectName);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter would then
    // click one of them.
    button->setAutoDefault(false);
    return button;
}

// The row has no parent until the caller adds it to a layout, which then takes ownership and gives
// the widgets their parent. The leading stretch takes the spare width and pushes them to the end.
QHBoxLayout* endAlignedRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    return row;
}

} // namespace vn_vedavodo
