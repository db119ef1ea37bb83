#pragma once

#include "ui/theming.h"

#include <QLineEdit>

#include <functional>

namespace vn_vedavodo {

// A one-line editor for a text or a number inside a table cell or a dialog row. Its owner hands it
// `text`; staff edit it in place and the committed text goes to `onChanged`, after which the owner
// changes its record and hands over the new text. The field keeps showing what it showed when the
// owner hands it another text later: only the comparison for the next commit changes.
//
// Gaining the focus selects everything. Enter commits the text trimmed and leaves the field;
// leaving the field commits the text as it is; Escape shows the owner's text again and commits
// nothing (with `commitWhileTyping`, every edit commits as it is made). Nothing is committed while the shown
// text equals the owner's text.
class EditableTextField final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableTextField)

public:
    enum class InputFilter { none, digitsOnly };

    struct Config {
        QString text = {};
        std::function<void(const QString&)> onChanged = {};
        InputFilter filter = InputFilter::none;
        bool enabled = true;
        // The outline of the app's form fields (for a dialog row); without it the field has no
        // border and no padding (for a table cell).
        bool decorated = false;
        // Every character shows as "•".
        bool obscured = false;
        // Every edit commits at once, so that a dialog's Save sees what was typed last even
        // while the focus is still in the field.
        bool commitWhileTyping = false;
    };

    static constexpr QRgb textColor = app_colors::textGrey;
    static constexpr QRgb disabledTextColor = app_colors::disabledText;

    explicit EditableTextField(Config config, QWidget* parent = nullptr);

    // Takes the owner's new properties; the shown text stays as it is.
    void configure(Config config);

    // The owner's text, which commits are compared with.
    [[nodiscard]] const QString& givenText() const { return _config.text; }
    [[nodiscard]] bool editing() const { return _editing; }
    [[nodiscard]] bool obscured() const { return _config.obscured; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLook();
    void commitIfChanged(const QString& shown);

    Config _config;
    bool _editing = false;
};

} // namespace vn_vedavodo
