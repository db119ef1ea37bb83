/*
 * Asks whether to quit, with wording taken from a `QuitCheck`. The constructor creates the text
 * and buttons empty and `refresh` fills them, both at the start and whenever the connected signal
 * reports a change. The buttons accept or reject the dialog, and `start` turns that result into
 * the call of `done`.
 */
#include "ui/widgets/quit_dialog.h"

#include "core/l10n/locale_formats.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/dialog_frame.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vn_vedavodo {

QuitDialog::QuitDialog(QuitCheck check, ShopCurrency currency, QWidget* parent)
    : QDialog(parent)
    , _check(std::move(check))
    , _currency(currency) {
    const AppLocalizations& texts = uiTexts();
    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("quitDialog"));
    column->addWidget(
        dialogText(texts.quitTitle(), TextRole::titleLarge, QStringLiteral("quitDialogTitle"), this));
    _text = dialogText(QString(), TextRole::bodyMedium, QStringLiteral("quitDialogText"), this);
    _text->setMaximumWidth(520);
    column->addWidget(_text);
    _stay = dialogButton(
        QString(), [this] { reject(); }, QColor(app_colors::accentBlue), QStringLiteral("quitDialogStay"),
        this);
    _quit = dialogButton(
        QString(), [this] { accept(); }, QColor(app_colors::statusRed), QStringLiteral("quitDialogQuit"),
        this);
    column->addLayout(endAlignedRow({_stay, _quit}));
    // Must come after the text and both buttons exist, since it writes to all three.
    refresh();
}

QString QuitDialog::question() const {
    return _text->text();
}

// Text and button labels are set together, so they describe the same state: wait or quit anyway
// while something runs, otherwise cancel or quit.
void QuitDialog::refresh() {
    const AppLocalizations& texts = uiTexts();
    const bool running = _check.somethingRuns();
    _text->setText(_check.question(texts, LocaleFormats::of(uiLanguage()), _currency));
    _stay->setLabel(running ? texts.buttonWait() : texts.buttonCancel());
    _quit->setLabel(running ? texts.buttonQuitAnyway() : texts.buttonQuit());
    // The new question may be longer or shorter, so the open dialog is fitted to it.
    adjustSize();
}

QuitDialog* QuitDialog::start(QuitDialog* dialog, QWidget* parent, std::function<void(bool)> done) {
    return openDialog(dialog, parent, [done = std::move(done)](QuitDialog&, bool accepted) {
        // An empty `done` is allowed; the answer is then dropped.
        if (done)
            done(accepted);
    });
}

} // namespace vn_vedavodo
