#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vn_vedavodo {

class ToggleSwitch;

// A yes/no value: "1" or "0" (or the state texts given) in bold, a switch showing the state and, in bold
// after it, the text for the state when one is given. Toggling the switch hands the new state to `onChanged`
// at once; the switch then shows whatever state the owner hands back. A disabled field shows its state and
// cannot be toggled.
class EditableBinaryField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableBinaryField)

public:
    struct Config {
        bool value = false;
        std::function<void(bool)> onChanged = {};
        bool enabled = true;
        std::optional<QString> trueText = {};
        std::optional<QString> falseText = {};
        // What the state shows instead of "1" and "0" ("On", "Off").
        std::optional<QString> trueState = {};
        std::optional<QString> falseState = {};
    };

    explicit EditableBinaryField(Config config, QWidget* parent = nullptr);

    void configure(Config config);

    [[nodiscard]] bool value() const { return _config.value; }
    [[nodiscard]] ToggleSwitch* toggle() const { return _switch; }
    [[nodiscard]] QLabel* stateLabel() const { return _state; }
    [[nodiscard]] QLabel* textLabel() const { return _text; }

private:
    void showState();

    Config _config;
    QLabel* _state;
    ToggleSwitch* _switch;
    QLabel* _text;
};

} // namespace vn_vedavodo
