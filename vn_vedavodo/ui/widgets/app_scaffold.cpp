/*
 * Builds the window's frame as a column of app bar, page body and bottom bar, with a drawer and a
 * dimming layer on top. These two are children of the scaffold but not part of its layout, so
 * their geometry is set by hand on each resize and before the drawer opens. A chosen entry, the
 * Escape key and a mouse release on the dimmed area all close the drawer through the same method.
 */
#include "ui/widgets/app_scaffold.h"

#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/bottom_bar_widget.h"
#include "ui/widgets/drawer_widget.h"
#include "ui/widgets/language_switcher.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/svg_image.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {
constexpr int logoHeight = 28;
constexpr int drawerWidth = 304;
} // namespace

AppScaffold::AppScaffold(QWidget* body, QWidget* parent)
    : QWidget(parent)
    , _body(body) {
    setObjectName(QStringLiteral("appScaffold"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* appBar = new QFrame(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 0, 16, 0);
    barRow->setSpacing(12);
    _drawerButton = new QToolButton(appBar);
    _drawerButton->setObjectName(QStringLiteral("drawerButton"));
    _drawerButton->setAccessibleName(QStringLiteral("Menu"));
    _drawerButton->setAutoRaise(true);
    _drawerButton->setIcon(materialIcon(material_icons::menu, QColor(app_colors::textGrey), 24));
    _drawerButton->setIconSize(QSize(24, 24));
    _drawerButton->setFixedSize(48, 48);
    _drawerButton->setCursor(Qt::PointingHandCursor);
    // The radius of 24 is half the button's 48 pixels, which makes the hover background a circle.
    _drawerButton->setStyleSheet(
        QStringLiteral("QToolButton#drawerButton { border: none; border-radius: 24px;"
                       " background: transparent; }"
                       "QToolButton#drawerButton:hover { background: rgba(0, 0, 0, 20); }"));
    connect(_drawerButton, &QToolButton::clicked, this, &AppScaffold::openDrawer);
    barRow->addWidget(_drawerButton);
    auto* logo = new SvgImage(korvaLogoAsset, logoHeight, QStringLiteral("KORVA"), appBar);
    logo->setObjectName(QStringLiteral("appBarLogo"));
    barRow->addWidget(logo);
    barRow->addStretch(1);
    barRow->addWidget(new LanguageSwitcher(appBar));
    barRow->addWidget(new AutostartSwitchWidget(appBar));
    column->addWidget(appBar);

    // The body becomes a child of the scaffold and is deleted with it. Without a body a stretch
    // takes its place, so the bottom bar stays at the lower edge.
    if (_body) {
        _body->setParent(this);
        column->addWidget(_body, 1);
    } else {
        column->addStretch(1);
    }

    _bottomBar = new BottomBarWidget(this);
    column->addWidget(_bottomBar);

    _scrim = new QWidget(this);
    _scrim->setObjectName(QStringLiteral("drawerScrim"));
    _scrim->setAttribute(Qt::WA_StyledBackground);
    _scrim->setStyleSheet(QStringLiteral("QWidget#drawerScrim { background: rgba(0, 0, 0, 138); }"));
    _scrim->installEventFilter(this);
    _scrim->hide();
    _drawer = new DrawerWidget(this);
    _drawer->hide();
    connect(_drawer, &DrawerWidget::entryChosen, this, &AppScaffold::closeDrawer);

    _messenger = new SnackbarMessenger(this);
}

void AppScaffold::openDrawer() {
    placeOverlays();
    _scrim->show();
    // The drawer is raised after the dimming layer and so ends up above it; the other way round
    // the layer would cover the drawer and catch its clicks.
    _scrim->raise();
    _drawer->show();
    _drawer->raise();
    // With the focus in the drawer, an Escape that it does not handle travels up to keyPressEvent
    // here.
    _drawer->setFocus(Qt::PopupFocusReason);
}

void AppScaffold::closeDrawer() {
    _drawer->hide();
    _scrim->hide();
}

// Also false while the window itself is hidden, because isVisible takes the parents into account.
bool AppScaffold::isDrawerOpen() const {
    return _drawer->isVisible();
}

void AppScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void AppScaffold::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isDrawerOpen()) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AppScaffold::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the handling here, so the release does not reach the layer itself.
    if (watched == _scrim && event->type() == QEvent::MouseButtonRelease) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Uses its pointers without checks, so the constructor has to set them all before a resize event
// can arrive.
void AppScaffold::placeOverlays() {
    _scrim->setGeometry(rect());
    // A window narrower than 304 pixels gives the drawer its full width: at 250 the drawer is 250
    // wide.
    _drawer->setGeometry(0, 0, qMin(drawerWidth, width()), height());
    _messenger->setBottomInset(_bottomBar->height());
}

} // namespace vn_vedavodo
