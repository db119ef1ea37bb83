/*
 * Builds the tile once, in the constructor, from its own copy of the terminal and then keeps only
 * two parts of it current: the leading icon and the connection text. Both are read back from the
 * transaction service whenever it reports a change; the title, the driver mark, the link and the
 * buttons stay as built, so an edited terminal needs a new tile. The buttons hold copies of the
 * given actions and call them with the tile's terminal. The widgets and the animation are children
 * of the tile, which owns them through Qt's parent relation.
 */
#include "ui/widgets/terminal_list_tile_widget.h"

#include "ui/coalesced_update.h"

#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn_vedavodo {

namespace {

const QString treeGlyph = material_icons::tree;
constexpr int iconSize = 24;

// A glyph of the icon font, turned about its centre by `angle` degrees.
class TileIcon final : public QWidget {
public:
    explicit TileIcon(QWidget* parent)
        : QWidget(parent) {
        // The widget is 32 pixels wide and high, 4 more than the glyph on each side, so a round
        // glyph has room to turn and the layout never moves with it.
        setFixedSize(iconSize + 8, iconSize + 8);
    }

    // The glyph's name lives only in the dynamic property: paintEvent reads it from there, so
    // renaming the property here alone would leave the icon blank.
    void setGlyph(const QString& glyph) {
        setProperty("glyph", glyph);
        update();
    }
    // Painting uses the field; the property is a copy that can be read by name from outside, since
    // this class is local to the file.
    void setAngle(qreal angle) {
        _angle = angle;
        setProperty("angle", angle);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The origin moves to the centre before the rotation, which is why the box below runs from
        // -12 to 12. With the two calls swapped, the glyph would swing around the widget's corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(_angle);
        QFont font(materialIconsFamily());
        font.setPixelSize(iconSize);
        painter.setFont(font);
        painter.setPen(QColor(app_colors::textGrey));
        const QRectF box(-iconSize / 2.0, -iconSize / 2.0, iconSize, iconSize);
        painter.drawText(box, Qt::AlignCenter, property("glyph").toString());
    }

private:
    qreal _angle = 0;
};

} // namespace

// The link is built from the member `_terminal`, as the parameter has been moved from by then;
// this relies on `_terminal` being declared before `_link`. Whether the interface listens is asked
// only here, so a tile built while it did not listen keeps an empty link.
TerminalListTileWidget::TerminalListTileWidget(EcTerminal terminal, TransactionService& transactions,
                                               HttpService& http, Actions actions, QWidget* parent)
    : QWidget(parent)
    , _terminal(std::move(terminal))
    , _transactions(transactions)
    , _link(http.isListening() ? http.theLink() + _terminal.terminalId : QString()) {
    setObjectName(QStringLiteral("terminalTile_") + _terminal.terminalId);
    loadAppFonts();
    const AppLocalizations& texts = uiTexts();

    auto* icon = new TileIcon(this);
    icon->setObjectName(QStringLiteral("terminalTileIcon"));
    // Held as a plain QWidget because the header does not know TileIcon; `_updateIcon` casts it
    // back without a check, so nothing but a TileIcon may be stored here.
    _iconWidget = icon;
    _rotationAnimationController = new QVariantAnimation(this);
    _rotationAnimationController->setStartValue(0.0);
    _rotationAnimationController->setEndValue(360.0);
    _rotationAnimationController->setDuration(rotationPeriodMs);
    // A loop count of -1 repeats until stop() is called. 360 degrees looks the same as 0, so the
    // restart of a turn does not show.
    _rotationAnimationController->setLoopCount(-1);
    connect(_rotationAnimationController, &QVariantAnimation::valueChanged, icon,
            [icon](const QVariant& angle) { icon->setAngle(angle.toReal()); });

    auto* title = new QLabel(titleOf(_terminal), this);
    title->setObjectName(QStringLiteral("terminalTileTitle"));
    // The name is free text; as plain text, a name such as "<b>Bar</b>" is shown as typed and not
    // read as markup.
    title->setTextFormat(Qt::PlainText);
    setTextRole(title, TextRole::titleMedium);

    // Staff must never take a simulated result for money: the tile says how payments run.
    auto* driver =
        new QLabel(_terminal.isReal() ? texts.terminalMarkZvt() : texts.terminalMarkSimulated(), this);
    driver->setObjectName(QStringLiteral("terminalTileDriver"));
    driver->setTextFormat(Qt::PlainText);
    // arg() puts the colour in as "#rrggbb" before themedStyleSheet gets the text, which then
    // still holds the @cardWhite placeholder.
    driver->setStyleSheet(themedStyleSheet(
        QStringLiteral("QLabel { color: @cardWhite; background: %1; border-radius: 6px;"
                       " padding: 1px 8px; font-size: 11px; font-weight: 600; }")
            .arg(QColor(_terminal.isReal() ? app_colors::statusGreen : app_colors::statusOrange).name())));
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(title);
    titleRow->addWidget(driver, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);

    auto* linkRow = new QHBoxLayout();
    linkRow->setSpacing(8);
    if (!_link.isEmpty()) {
        auto* link = new QLabel(_link, this);
        link->setObjectName(QStringLiteral("terminalTileLink"));
        link->setTextFormat(Qt::PlainText);
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextRole(link, TextRole::titleSmall);
        auto* copy = new QToolButton(this);
        copy->setObjectName(QStringLiteral("terminalTileCopy"));
        copy->setIcon(materialIcon(material_icons::copy, QColor(app_colors::accentBlue), 18));
        copy->setIconSize(QSize(18, 18));
        copy->setAutoRaise(true);
        copy->setCursor(Qt::PointingHandCursor);
        connect(copy, &QToolButton::clicked, this, &TerminalListTileWidget::_copyLink);
        linkRow->addWidget(link);
        linkRow->addWidget(copy);
    }
    linkRow->addStretch(1);
    // An action that was not given leaves its button in place, and a click then does nothing. The
    // action gets a reference to the tile's own terminal, so a handler that needs it for longer
    // than the tile lives must copy it.
    auto button = [this](const QString& label, std::function<void(const EcTerminal&)> action, QRgb color,
                         const QString& name) {
        auto* widget = new ButtonWidget(
            label,
            [this, action = std::move(action)] {
                if (action)
                    action(_terminal);
            },
            QColor(color), true, this);
        widget->setObjectName(name);
        return widget;
    };
    linkRow->addWidget(button(texts.buttonTest(), actions.test, app_colors::statusGreen,
                              QStringLiteral("terminalTileTest")));
    linkRow->addWidget(
        button(texts.buttonEdit(), actions.edit, app_colors::accentBlue, QStringLiteral("terminalTileEdit")));
    linkRow->addWidget(button(texts.buttonDelete(), actions.remove, app_colors::statusRed,
                              QStringLiteral("terminalTileDelete")));

    // Starts empty; `_updateConnection` fills it once `_connection` points to it.
    auto* connection = new QLabel(this);
    connection->setObjectName(QStringLiteral("terminalTileConnection"));
    connection->setTextFormat(Qt::PlainText);
    setTextRole(connection, TextRole::bodyMedium);

    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    text->addLayout(titleRow);
    text->addLayout(linkRow);
    text->addWidget(connection);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);

    // A running payment's terminal can notify thousands of changes at once: the icon follows
    // them at most once per frame.
    _connection = connection;
    (new CoalescedUpdate(this, [this] {
        _updateIcon();
        _updateConnection();
    }))->follow(&_transactions, &TransactionService::changed);
    // The first fill is made directly, because an idle terminal may see no change for a long time.
    // Both calls need the icon, the animation and `_connection` set above.
    _updateIcon();
    _updateConnection();
}

// Stops the gear while the icon still exists; the base class deletes both only after this body.
TerminalListTileWidget::~TerminalListTileWidget() {
    _rotationAnimationController->stop();
}

QString TerminalListTileWidget::titleOf(const EcTerminal& terminal) {
    return terminal.name + QStringLiteral(" | ") + uiTexts().terminalFieldKasseNr() + QLatin1Char(' ') +
           QString::number(terminal.kasseNr);
}

// Every connection other than LAN is written as a serial one. Speed 9600, stop value 1 and port
// "COM3" give "COM 9600S1 COM3"; without a port the text ends after "S1".
QString TerminalListTileWidget::connectionOf(const EcTerminal& terminal) {
    if (terminal.com == vn_easyzvt::EasyZvtCom::LAN)
        return QStringLiteral("IP ") + terminal.ip + QStringLiteral(" port ") +
               QString::number(terminal.port);
    return QStringLiteral("COM ") + QString::number(terminal.comSpeed) + QLatin1Char('S') +
           QString::number(terminal.comStop) +
           (terminal.serialPort.isEmpty() ? QString() : QLatin1Char(' ') + terminal.serialPort);
}

// The search result is added here and not in `connectionOf`, which is static and has no
// transaction service to ask. The label is set only when the text differs, so the frequent changes
// during a payment cause no needless layout work.
void TerminalListTileWidget::_updateConnection() {
    QString text = connectionOf(_terminal);
    // A serial terminal without a port set: where the search found it, or that it searches.
    if (_terminal.com == vn_easyzvt::EasyZvtCom::COM && _terminal.isReal() &&
        _terminal.serialPort.isEmpty()) {
        const QString found = _transactions.foundSerialPort(_terminal.terminalId);
        text += QStringLiteral(" · ") + (found.isEmpty() ? uiTexts().terminalSerialPortSearch()
                                                         : uiTexts().terminalSerialPortFound(found));
    }
    if (_connection->text() != text)
        _connection->setText(text);
}

QString TerminalListTileWidget::link() const {
    return _link;
}

bool TerminalListTileWidget::spinning() const {
    return _rotationAnimationController->state() == QAbstractAnimation::Running;
}

// Asks the service for the current state instead of tracking changes, so calling it again, or
// after several changes at once, gives the same result.
void TerminalListTileWidget::_updateIcon() {
    const bool busy = _transactions.deviceRunning(_terminal.terminalId);
    auto* icon = static_cast<TileIcon*>(_iconWidget);
    if (busy) {
        icon->setGlyph(material_icons::settingsWheel);
        if (_rotationAnimationController->state() != QAbstractAnimation::Running)
            _rotationAnimationController->start();
    } else {
        // The gear is stopped before the angle is reset, as the animation leaves the icon where it
        // was: stopped 500 ms into a turn, the tree would stand tilted by 90 degrees.
        if (_rotationAnimationController->state() == QAbstractAnimation::Running)
            _rotationAnimationController->stop();
        icon->setGlyph(treeGlyph);
        icon->setAngle(0);
    }
}

// Reached only from the copy button, which exists only when the link is not empty.
void TerminalListTileWidget::_copyLink() {
    QGuiApplication::clipboard()->setText(_link);
    showSnackbarMessage(this, uiTexts().snackbarMessageTerminalLinkCopied());
}

} // namespace vn_vedavodo
