/*
 * Turns a transaction into the texts and icon of one list line and shows them.
 * `transactionTileContent` does the first part without touching a widget; `setTransaction`
 * compares its result with what is on screen and updates the labels, icon and animation only when
 * something differs. The gear turns while the transaction has no final response and stops with the
 * check mark or the error icon. Cancelling is kept apart: `setCancellable` arms the button, a
 * click disarms it and emits the transaction's id, and the receiver does the rest.
 */
#include "ui/widgets/transaction_list_tile.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_formats.h"
#include "core/services/transaction_type_text.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/widgets/button_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn_vedavodo {

namespace {

// These are ligature names: the icon font draws the whole word as one symbol, so the spelling must
// match the font.
const QString checkMarkGlyph = QStringLiteral("check_circle");
const QString errorGlyph = QStringLiteral("error");

// A one-line label that shortens its text with "…" when the line is too narrow; `text()` keeps
// the whole text.
class ElidingLabel final : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // With the Ignored policy the layout disregards the width of the text, so a long title is
        // cut inside its row instead of widening the tile. The label then takes whatever width its
        // stretch gives it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

protected:
    // Replaces QLabel's own painting, so the text is shortened anew for the current width on each
    // paint and reappears in full when the tile grows. The stored text is never changed, which
    // `setTransaction` and the tooltips rely on.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

// The result depends on the arguments alone. The device status is used only while the transaction
// is pending; once a final response exists it is ignored, so a leftover status cannot appear
// beside an outcome.
TransactionTileContent transactionTileContent(const Transaction& t, const AppLocalizations& texts,
                                              const LocaleFormats& formats, ShopCurrency currency,
                                              const QString& deviceStatus) {
    const TransactionStartRequest& r = t.startRequest;
    const std::optional<TransactionStatusResponse>& f = t.finalStatusResponse;
    TransactionTileContent content;
    content.icon = !f                                        ? TransactionTileIcon::turningGear
                   : f->status == TransactionStatus::success ? TransactionTileIcon::checkMark
                                                             : TransactionTileIcon::error;

    // At most one addition follows the type: the reason of a failure, the device status of a
    // pending transaction or the notice of a successful one. The three conditions exclude each
    // other.
    content.title = transactionTypeText(r.type, texts);
    // Every failure says why; a result stored without a reason says that.
    if (f && f->status != TransactionStatus::success)
        content.title +=
            QStringLiteral(": ") + (f->message.isEmpty() ? texts.transactionNoReason() : f->message);
    else if (!f && !deviceStatus.isEmpty())
        content.title += QStringLiteral(": ") + deviceStatus;
    // The terminal said something after the booking that staff must check; the booking stands.
    if (f && f->status == TransactionStatus::success && t.zvt && !t.zvt->notice.isEmpty())
        content.title += QStringLiteral(": ") + t.zvt->notice;
    // A transaction can be both a test and simulated, and then shows both marks. With neither, the
    // text stays empty and `setTransaction` hides the badge.
    QStringList marks;
    if (t.test)
        marks.append(texts.transactionMarkTest());
    if (t.simulated)
        marks.append(texts.transactionMarkSimulated());
    content.marks = marks.join(QStringLiteral(" · "));
    // The price is in cents: 1250 is shown as 12.50 in the notation of the language, with the
    // currency passed in.
    content.amount = formats.currencyFromCents(r.price, currency);
    content.idLine = texts.transactionIdLine(t.transactionId);

    // The terminal comes first and the cash device is used only without one; with neither, the
    // name is empty.
    const QString deviceName = t.terminal          ? t.terminal->name
                               : t.cashGuardDevice ? t.cashGuardDevice->name
                                                   : QString();
    // A reprint shows only the device name here, without the order, the result number or the
    // receipt and card details, even when such values are present.
    const bool reprint = r.type == TransactionType::reprint;
    content.deviceLine = deviceName;
    if (!reprint)
        content.deviceLine =
            texts.transactionOrder() + QLatin1Char(' ') + r.id + QStringLiteral(" | ") + deviceName;
    // The app's own number of the result (what the POS got), never called a receipt number: staff
    // who check on the terminal look for the terminal's receipt number, trace and card below.
    if (f && t.terminal && !reprint && f->transactionId != 0)
        content.deviceLine += QStringLiteral(" | ") + texts.transactionId() + QLatin1Char(' ') +
                              QString::number(f->transactionId);
    // Each detail is added only if the terminal reported it, so the line grows from left to right
    // without gaps for missing values.
    if (t.zvt && !reprint) {
        if (t.zvt->receiptNumber)
            content.deviceLine += QStringLiteral(" | ") +
                                  texts.transactionTerminalReceipt(QString::number(*t.zvt->receiptNumber));
        if (t.zvt->trace)
            content.deviceLine +=
                QStringLiteral(" | ") + texts.transactionTrace(QString::number(*t.zvt->trace));
        // The join always puts a space between the two parts, so trimming is needed: a card type
        // without a number would end in a space, and two empty parts would give " ", which must
        // count as empty to be left out.
        const QString card = QStringList{t.zvt->cardType, t.zvt->maskedPan}.join(QLatin1Char(' ')).trimmed();
        if (!card.isEmpty())
            content.deviceLine += QStringLiteral(" | ") + card;
    }
    // Here and for the change, presence decides and not the value: a recorded amount of 0 is
    // shown, a missing one is not.
    if (t.insertedAmount)
        content.deviceLine +=
            QStringLiteral(" | ") +
            texts.transactionInserted(formats.currencyFromCents(*t.insertedAmount, currency));
    if (t.changeDispensed)
        content.deviceLine +=
            QStringLiteral(" | ") +
            texts.transactionChange(formats.currencyFromCents(*t.changeDispensed, currency));
    content.dateTime = formats.date(t.timeCreated) + QLatin1Char(' ') + formats.time(t.timeCreated);
    return content;
}

StatusIconWidget::StatusIconWidget(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void StatusIconWidget::setGlyph(const QString& ligature, const QColor& color) {
    _ligature = ligature;
    _color = color;
    update();
}

void StatusIconWidget::setAngle(qreal degrees) {
    _angle = degrees;
    update();
}

void StatusIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Taken from a QRectF because QRect rounds its centre to whole pixels: for a side of 32 it
    // gives 15 instead of 16, and the gear would wobble as it turns.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(_angle);
    // Moving the origin back after the rotation lets the glyph be drawn in the widget's normal
    // coordinates with rect().
    painter.translate(-centre);
    QFont font(materialIconsFamily());
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(_color);
    painter.drawText(rect(), Qt::AlignCenter, _ligature);
}

// Builds the widgets empty and leaves all content to `setTransaction`. The cancel button starts
// without label or action: the label comes from `setTransaction`, the action from
// `setCancellable`.
TransactionListTileWidget::TransactionListTileWidget(const Transaction& transaction,
                                                     TransactionLineFormat format, QWidget* parent,
                                                     std::chrono::milliseconds gearTurn)
    : QWidget(parent)
    , _icon(new StatusIconWidget(this))
    , _animationController(new QVariantAnimation(this))
    , _title(new ElidingLabel(this))
    , _marks(new QLabel(this))
    , _amount(new QLabel(this))
    , _idLine(new ElidingLabel(this))
    , _deviceLine(new ElidingLabel(this))
    , _dateTime(new QLabel(this))
    , _cancel(new ButtonWidget(QString(), {}, QColor(app_colors::statusRed), true, this)) {
    setObjectName(QStringLiteral("transactionTile"));
    // Every line has the same height, so showing or hiding the badge or the button never shifts
    // the lines below.
    setFixedHeight(tileHeight);
    _icon->setObjectName(QStringLiteral("transactionStatusIcon"));
    _title->setObjectName(QStringLiteral("transactionTitle"));
    _marks->setObjectName(QStringLiteral("transactionMarks"));
    // A test or simulated run stands out from the sales around it.
    _marks->setTextFormat(Qt::PlainText);
    _marks->setStyleSheet(
        themedStyleSheet(QStringLiteral("QLabel { color: @cardWhite; background: %1; border-radius: 6px;"
                                        " padding: 1px 8px; font-size: 11px; font-weight: 600; }")
                             .arg(QColor(app_colors::statusOrange).name())));
    _amount->setObjectName(QStringLiteral("transactionAmount"));
    _idLine->setObjectName(QStringLiteral("transactionIdLine"));
    _deviceLine->setObjectName(QStringLiteral("transactionDeviceLine"));
    _dateTime->setObjectName(QStringLiteral("transactionDateTime"));
    setTextRole(_title, TextRole::titleMedium);
    setTextRole(_amount, TextRole::titleMedium);
    setTextRole(_idLine, TextRole::bodyMedium);
    _idLine->setStyleSheet(QStringLiteral("font-size: 11px;"));
    setTextRole(_deviceLine, TextRole::bodyMedium);
    setTextRole(_dateTime, TextRole::bodyMedium);
    // The eliding labels set plain text themselves; these two are ordinary QLabels, which would
    // otherwise guess the format from their text.
    for (QLabel* label : {_amount, _dateTime})
        label->setTextFormat(Qt::PlainText);

    // One full turn per period, again and again, while the transaction is pending.
    _animationController->setStartValue(0.0);
    _animationController->setEndValue(360.0);
    _animationController->setDuration(static_cast<int>(gearTurn.count()));
    _animationController->setLoopCount(-1);
    connect(_animationController, &QVariantAnimation::valueChanged, _icon,
            [this](const QVariant& value) { _icon->setAngle(value.toReal()); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    // Only the title has a stretch, so it gives way first when space is short, while badge and
    // amount keep their full width. The device line and the date below share their row in the same
    // way.
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_marks, 0, Qt::AlignVCenter);
    titleRow->addWidget(_amount, 0, Qt::AlignRight);
    column->addLayout(titleRow);
    column->addWidget(_idLine);
    auto* deviceRow = new QHBoxLayout();
    deviceRow->addWidget(_deviceLine, 1);
    deviceRow->addWidget(_dateTime, 0, Qt::AlignRight);
    column->addLayout(deviceRow);
    row->addLayout(column, 1);
    _cancel->setObjectName(QStringLiteral("cancelTransactionButton"));
    _cancel->setVisible(false);
    row->addWidget(_cancel, 0, Qt::AlignVCenter);

    // Must come last, since it writes to all the labels and may start the animation set up above.
    setTransaction(transaction, format);
}

// The transaction is stored even when nothing visible changed, because `setCancellable` and the
// click handler read it. The button's visibility is not touched here, so `setCancellable` has to
// follow when a transaction gets its final response.
void TransactionListTileWidget::setTransaction(const Transaction& transaction, TransactionLineFormat format) {
    _transaction = transaction;
    const TransactionTileContent content = transactionTileContent(
        transaction, appLocalizationsOf(format.language), LocaleFormats::of(format.language), format.currency,
        format.deviceStatus.value(transaction.transactionId));
    // An empty title means the tile has not been filled yet, so the first call goes through.
    // Later, anything new that the tile should show must be part of TransactionTileContent and its
    // comparison, or the change ends here.
    if (content == _content && !_title->text().isEmpty())
        return;
    _content = content;
    _cancel->setLabel(appLocalizationsOf(format.language).buttonCancel());
    _title->setText(_content.title);
    // A line too long for the tile is shortened with "…"; the tooltip shows it whole.
    _title->setToolTip(_content.title);
    _marks->setText(_content.marks);
    _marks->setVisible(!_content.marks.isEmpty());
    _amount->setText(_content.amount);
    _idLine->setText(_content.idLine);
    _deviceLine->setText(_content.deviceLine);
    _deviceLine->setToolTip(_content.deviceLine);
    _dateTime->setText(_content.dateTime);

    switch (_content.icon) {
    case TransactionTileIcon::turningGear:
        _icon->setGlyph(material_icons::settingsWheel, QColor(app_colors::accentBlue));
        // A gear that already turns is left alone, so a new device status changes the title
        // without disturbing the turn. The return skips the stop below, which is meant for
        // finished transactions.
        if (_animationController->state() != QAbstractAnimation::Running)
            _animationController->start();
        return;
    case TransactionTileIcon::checkMark:
        _icon->setGlyph(checkMarkGlyph, QColor(app_colors::statusGreen));
        break;
    case TransactionTileIcon::error:
        _icon->setGlyph(errorGlyph, QColor(app_colors::statusRed));
        break;
    }
    // Stopping comes before the reset, as the animation keeps its last angle and the final icon
    // would otherwise stand askew.
    _animationController->stop();
    _icon->setAngle(0);
}

void TransactionListTileWidget::setCancellable(bool cancellable) {
    // Only a pending line can be stopped.
    cancellable = cancellable && !_transaction.finalStatusResponse;
    // isHidden() tells what was set on the button itself, whereas isVisible() would also be false
    // while the window is not shown. Both parts are compared because a clicked button is still
    // shown but no longer usable: a further call with true then passes this check and arms it
    // again.
    if (cancellable == !_cancel->isHidden() && cancellable == _cancel->usable())
        return; // restyling every line on every change would cost the window its frame rate
    _cancel->configure(cancellable ? std::function<void()>([this] { _cancelClicked(); })
                                   : std::function<void()>(),
                       QColor(app_colors::statusRed), cancellable);
    _cancel->setVisible(cancellable);
}

void TransactionListTileWidget::_cancelClicked() {
    // One abort per click: the button waits for the next change of the transaction.
    _cancel->configure({}, QColor(app_colors::statusRed), false);
    // Emitted after the button is disarmed, so a receiver that calls `setCancellable` during the
    // signal has the last word on the button's state.
    emit cancelRequested(_transaction.transactionId);
}

bool TransactionListTileWidget::gearTurning() const {
    return _animationController->state() == QAbstractAnimation::Running;
}

} // namespace vn_vedavodo
