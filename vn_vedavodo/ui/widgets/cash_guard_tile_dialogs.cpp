/*
 * Builds the contents of two dialogs, one that takes an amount and one that confirms a deletion.
 * Each constructor creates its buttons first, then stacks texts and the button row in the column
 * that setUpDialogFrame returns. The buttons end the dialog through accept() or reject(), and the
 * amount is the only data that leaves beyond that outcome.
 */
#include "ui/widgets/cash_guard_tile_dialogs.h"

#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// The label is created without a parent; adding it to the dialog's column gives it one. Plain text
// format keeps a device name that contains markup from being rendered as such.
QLabel* textLine(const QString& text, const QString& name, TextRole role = TextRole::bodyMedium) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

} // namespace

CashGuardTestDialogWidget::CashGuardTestDialogWidget(const QString& deviceName, QWidget* parent)
    : QDialog(parent)
    , _amount(new QLineEdit(QString::fromLatin1(defaultAmount))) {
    const AppLocalizations& texts = uiTexts();
    setWindowTitle(texts.terminalsTestTitle());

    _amount->setObjectName(QStringLiteral("cashGuardTestAmount"));
    _amount->setPlaceholderText(texts.cgAmountInCent());
    // With the appended end anchor the expression is ^-?[0-9]*$, so "2173" and "-5" pass while the
    // point in "21.73" cannot be typed. Empty text and a lone "-" match too, so the reader of
    // result() has to expect both.
    _amount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromLatin1(amountPattern) + QStringLiteral("$")), _amount));
    _amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    auto* cancel = dialogButton(
        texts.buttonCancel(), [this] { reject(); }, QColor(app_colors::accentBlue),
        QStringLiteral("cashGuardTestCancel"), this);
    auto* proceed = new ButtonWidget(
        texts.buttonProceed(),
        [this] {
            // Stored before accept(), because accept() emits finished() at once and a handler
            // given to openDialog may read result() right there.
            _result = _amount->text();
            accept();
        },
        QColor(app_colors::statusGreen));
    proceed->setObjectName(QStringLiteral("cashGuardTestProceed"));
    QHBoxLayout* buttons = endAlignedRow({cancel, proceed});

    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("cashGuardTestDialog"), 12);
    column->addWidget(
        textLine(texts.terminalsTestTitle(), QStringLiteral("cashGuardTestTitle"), TextRole::titleLarge));
    column->addWidget(textLine(texts.cgTestInfoText1(), QStringLiteral("cashGuardTestInfo1")));
    column->addWidget(textLine(texts.cgTestInfoText2(), QStringLiteral("cashGuardTestInfo2")));
    column->addWidget(
        textLine(texts.cgAmountInCent(), QStringLiteral("cashGuardTestAmountLabel"), TextRole::labelMedium));
    column->addWidget(_amount);
    column->addWidget(textLine(texts.terminalsTerminal(deviceName), QStringLiteral("cashGuardTestDevice")));
    column->addLayout(buttons);
    setMinimumWidth(420);
}

CashGuardDeleteDialogWidget::CashGuardDeleteDialogWidget(const QString& deviceName, QWidget* parent)
    : QDialog(parent) {
    const AppLocalizations& texts = uiTexts();
    setWindowTitle(texts.cgConfirmDelete(deviceName));

    auto* cancel = dialogButton(
        texts.buttonCancel(), [this] { reject(); }, QColor(app_colors::accentBlue),
        QStringLiteral("cashGuardDeleteCancel"), this);
    // The dialog stores no answer of its own: accepted means delete, and Escape ends in reject()
    // just like Cancel.
    auto* confirm = new ButtonWidget(
        texts.buttonDelete(), [this] { accept(); }, QColor(app_colors::statusRed));
    confirm->setObjectName(QStringLiteral("cashGuardDeleteConfirm"));
    QHBoxLayout* buttons = endAlignedRow({cancel, confirm});

    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("cashGuardDeleteDialog"), 16);
    column->addWidget(textLine(texts.cgConfirmDelete(deviceName), QStringLiteral("cashGuardDeleteTitle"),
                               TextRole::titleLarge));
    column->addLayout(buttons);
}

} // namespace vn_vedavodo
