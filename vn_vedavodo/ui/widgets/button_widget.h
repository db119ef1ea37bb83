#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

namespace vn_vedavodo {

// A flat button with white text. It is usable when `enabled` holds and an action is given: then
// its background is `color` and a press runs the action. Otherwise it is grey (0xFFD5DFE6) and
// inert; a disabled button never gets the action attached.
class ButtonWidget final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonWidget)

public:
    ButtonWidget(const QString& label, std::function<void()> onPressed, const QColor& color,
                 bool enabled = true, QWidget* parent = nullptr);

    void setLabel(const QString& label) { setText(label); }
    // Changes what the button does and whether it can be used.
    void configure(std::function<void()> onPressed, const QColor& color, bool enabled);

    [[nodiscard]] bool usable() const { return static_cast<bool>(_onPressed); }
    [[nodiscard]] QColor backgroundColor() const;

private:
    void applyStyle();

    std::function<void()> _onPressed;
    QColor _color;
};

} // namespace vn_vedavodo
