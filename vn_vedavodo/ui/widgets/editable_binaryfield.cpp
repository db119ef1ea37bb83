/*
 * Shows a boolean as a state label, a switch and an optional text, all drawn from one stored
 * `Config`. Data runs one way: `configure` replaces the config and `showState` redraws the child
 * widgets from it. A click only reports the wanted state to the owner, so the display changes when
 * the owner calls `configure` with the new value.
 */
#include "ui/widgets/editable_binaryfield.h"

#include "ui/theming.h"
#include "ui/widgets/autostart_switch_widget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

namespace vn_vedavodo {

EditableBinaryField::EditableBinaryField(Config config, QWidget* parent)
    : QWidget(parent)
    , _state(new QLabel(this))
    , _switch(new ToggleSwitch(this))
    , _text(new QLabel(this)) {
    setObjectName(QStringLiteral("editableBinaryField"));
    _state->setObjectName(QStringLiteral("binaryFieldState"));
    _switch->setObjectName(QStringLiteral("binaryFieldSwitch"));
    _text->setObjectName(QStringLiteral("binaryFieldText"));
    for (QLabel* label : {_state, _text}) {
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_state);
    row->addWidget(_switch);
    row->addWidget(_text);
    row->addStretch(1);
    auto* dimmed = new QGraphicsOpacityEffect(_switch);
    dimmed->setOpacity(0.5);
    _switch->setGraphicsEffect(dimmed);
    // The new state is the opposite of the stored value, not the switch's own position: with
    // `value` false a click reports true. The callback is copied and the field watched through a
    // `QPointer` because the owner may call `configure` or delete the field while the callback
    // runs.
    connect(_switch, &ToggleSwitch::clicked, this, [this](bool) {
        const bool newState = !_config.value;
        const std::function<void(bool)> onChanged = _config.onChanged;
        QPointer<EditableBinaryField> self(this);
        if (onChanged)
            onChanged(newState);
        // If the owner kept the old value, this puts the switch back to it.
        if (self)
            self->showState();
    });
    configure(std::move(config));
}

void EditableBinaryField::configure(Config config) {
    _config = std::move(config);
    showState();
}

void EditableBinaryField::showState() {
    _state->setText(_config.value ? _config.trueState.value_or(QStringLiteral("1"))
                                  : _config.falseState.value_or(QStringLiteral("0")));
    {
        // Setting the switch from code must not send its signals as if someone had toggled it.
        const QSignalBlocker blocker(_switch);
        _switch->setChecked(_config.value);
    }
    _switch->setEnabled(_config.enabled);
    // The half-transparent effect is active only while the field is disabled.
    _switch->graphicsEffect()->setEnabled(!_config.enabled);
    const std::optional<QString>& text = _config.value ? _config.trueText : _config.falseText;
    _text->setText(text.value_or(QString()));
    _text->setVisible(text.has_value());
}

} // namespace vn_vedavodo
