/*
 * A line edit that compares its shown text with the owner's text in `_config` and calls
 * `onChanged` only when they differ. Commits come from Enter, from losing the focus or, if
 * configured, from each edit, and they all pass through `commitIfChanged`. `_editing` links the
 * focus and key handlers, so that Enter does not commit again through the loss of focus it causes.
 * `configure` replaces filter, echo mode and look but leaves the shown text alone.
 */
#include "ui/widgets/editable_textfield.h"

#include <QColor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace vn_vedavodo {

namespace {

// Drops every character that is not a decimal digit, also from pasted text.
class DigitsOnlyValidator final : public QValidator {
public:
    explicit DigitsOnlyValidator(QObject* parent)
        : QValidator(parent) {}

    // Rewrites the input in place and accepts the result, an empty one included. The caret moves
    // back by the number of characters dropped before it: "1a2" with the caret at 3 becomes "12"
    // with the caret at 2. Only ASCII digits pass, so signs and decimal separators are dropped
    // too.
    State validate(QString& input, int& position) const override {
        QString digits;
        int removedBeforeCaret = 0;
        for (int index = 0; index < input.size(); ++index) {
            const QChar character = input.at(index);
            if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
                digits.append(character);
            else if (index < position)
                ++removedBeforeCaret;
        }
        input = digits;
        position -= removedBeforeCaret;
        return Acceptable;
    }
};

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

EditableTextField::EditableTextField(Config config, QWidget* parent)
    : QLineEdit(parent) {
    setObjectName(QStringLiteral("editableTextField"));
    configure(std::move(config));
    // `configure` does not touch the shown text, so the first text is set here. `setText` does not
    // emit `textEdited`, so text set from code does not commit through the connection below.
    setText(_config.text);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& shown) {
        if (_config.commitWhileTyping)
            commitIfChanged(shown);
    });
}

void EditableTextField::configure(Config config) {
    // Must be worked out before `_config` is replaced. It is also true whenever no validator is
    // set, which covers the first call; deleting a null validator does nothing.
    const bool filterChanged = config.filter != _config.filter || validator() == nullptr;
    _config = std::move(config);
    if (filterChanged) {
        delete validator();
        setValidator(_config.filter == InputFilter::digitsOnly ? new DigitsOnlyValidator(this) : nullptr);
    }
    setEchoMode(_config.obscured ? QLineEdit::Password : QLineEdit::Normal);
    setEnabled(_config.enabled);
    applyLook();
}

void EditableTextField::applyLook() {
    // A style sheet colour replaces the palette's, so the disabled colour is chosen here and
    // `applyLook` has to run on each change of `enabled`.
    const QString colour = rgba(QColor::fromRgba(_config.enabled ? textColor : disabledTextColor));
    QString frame = QStringLiteral("border: none; padding: 0px; margin: 0px;");
    QString focus;
    if (_config.decorated) {
        // The outline of the theme's text fields, a little inside the row so that rows keep apart.
        const AppTheme& theme = appTheme();
        const TextFieldTheme& field = theme.textField;
        const QColor border = _config.enabled ? field.borderColor : QColor::fromRgba(disabledTextColor);
        frame =
            QStringLiteral("border: %1px solid %2; border-radius: %3px; padding: 4px 8px; margin: 4px 0px;")
                .arg(field.borderWidth)
                .arg(rgba(border))
                .arg(field.borderRadius);
        focus = QStringLiteral(" QLineEdit:focus { border-color: %1; }").arg(rgba(theme.secondary));
    }
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; %2 "
                                 "lineedit-password-character: 8226; }%3")
                      .arg(colour, frame, focus));
}

void EditableTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    _editing = true;
    selectAll();
    if (event->reason() == Qt::MouseFocusReason) {
        // The click that brought the focus places the caret after this event; select again then.
        QTimer::singleShot(0, this, [field = QPointer<EditableTextField>(this)] {
            if (field && field->hasFocus())
                field->selectAll();
        });
    }
}

void EditableTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // `_editing` is already false when Enter caused the loss of focus; the key handler makes that
    // commit itself.
    if (!_editing)
        return;
    _editing = false;
    commitIfChanged(text());
}

void EditableTextField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString trimmed = text().trimmed();
        // Shows what is committed, so that leaving the field later does not commit the
        // untrimmed text a second time.
        setText(trimmed);
        // Order matters: `clearFocus` runs `focusOutEvent` at once, which would commit first if
        // `_editing` were still true. The commit comes last because the owner may rebuild around
        // the field.
        _editing = false;
        clearFocus();
        commitIfChanged(trimmed);
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        // With the owner's text back in place, the commit on losing the focus finds no difference
        // and reports nothing.
        setText(_config.text);
        clearFocus();
        event->accept();
        return;
    case Qt::Key_Space:
        // A space, with or without Shift, is inserted directly and replaces a selection; under the
        // digits filter the validator drops it again. With other modifiers the key goes to the
        // base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
            insert(QStringLiteral(" "));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void EditableTextField::commitIfChanged(const QString& shown) {
    if (shown == _config.text || !_config.onChanged)
        return;
    // The owner may rebuild around this field; keep the action alive while it runs.
    const std::function<void(const QString&)> onChanged = _config.onChanged;
    // `_config.text` is not updated here. Until the owner passes the new text to `configure`, the
    // same text still counts as changed.
    onChanged(shown);
}

} // namespace vn_vedavodo
