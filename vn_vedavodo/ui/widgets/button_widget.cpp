/*
 * Runs a stored action on a click and derives its state from that action: usable() is true exactly
 * while _onPressed holds a function. configure() sets action, colour and enabled state together
 * and then restyles, so the background follows usability.
 */
#include "ui/widgets/button_widget.h"

#include "ui/theming.h"

namespace vn_vedavodo {

ButtonWidget::ButtonWidget(const QString& label, std::function<void()> onPressed, const QColor& color,
                           bool enabled, QWidget* parent)
    : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    connect(this, &QPushButton::clicked, this, [this] {
        if (_onPressed) {
            // The action may replace the page that holds this button; keep it alive meanwhile.
            const std::function<void()> action = _onPressed;
            action();
        }
    });
    configure(std::move(onPressed), color, enabled);
}

void ButtonWidget::configure(std::function<void()> onPressed, const QColor& color, bool enabled) {
    // With enabled false the action is dropped, so it must be passed again to make the button
    // usable. With enabled true and an empty function the button is disabled as well, because
    // usable() looks at _onPressed alone.
    _onPressed = enabled ? std::move(onPressed) : std::function<void()>();
    _color = color;
    setEnabled(usable());
    applyStyle();
}

QColor ButtonWidget::backgroundColor() const {
    return usable() ? _color : QColor(app_colors::greyBlue);
}

void ButtonWidget::applyStyle() {
    setStyleSheet(themedStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: @cardWhite; border: none; border-radius: 4px;"
                       " padding: 8px 16px; font-family: \"Inter\"; font-size: 14px; font-weight: 600; }")
            .arg(backgroundColor().name())));
}

} // namespace vn_vedavodo
