/*
 * Builds a scrollable navigation list from a fixed table of routes and turns clicks into page
 * changes or a quit request. The constructor creates one button per table row and remembers it
 * with its route, and build() then writes the texts, again after each language change. A click
 * goes to choose(), which first announces itself through entryChosen() and then calls the
 * application widget found from this drawer.
 */
#include "ui/widgets/drawer_widget.h"

#include "ui/app.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/svg_image.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// The icon is held by reference, not copied, so the string it names must live as long as the
// table.
struct EntrySpec {
    std::optional<AppRoute> route;
    const QString& icon;
};

// In the order the drawer lists them; nothing stands for "Exit".
const std::array<EntrySpec, 8> entrySpecs{{
    {AppRoute::dashboard, material_icons::compactView},
    {AppRoute::terminals, material_icons::tree},
    {AppRoute::easyzvtconf, material_icons::settingsWheel},
    {AppRoute::cashguard, material_icons::coin},
    {AppRoute::customerDisplayConfig, material_icons::display},
    {AppRoute::info, material_icons::information},
    {AppRoute::impressum, material_icons::atSign},
    {std::nullopt, material_icons::exit},
}};

// The entry without a route has no page title to borrow, so its text comes from the translations
// directly.
QString entryText(const std::optional<AppRoute>& route, const AppLocalizations& texts) {
    if (!route)
        return texts.drawerExit();
    return appRouteTitle(*route, texts);
}

// Names stay the same in every language, as they come from the route name and not from the shown
// text; the entry without a route becomes "drawerEntry_exit".
QString entryObjectName(const std::optional<AppRoute>& route) {
    return QStringLiteral("drawerEntry_") + (route ? appRouteName(*route) : QStringLiteral("exit"));
}

} // namespace

DrawerWidget::DrawerWidget(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("drawer"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(themedStyleSheet(QStringLiteral(
        "QFrame#drawer { background: @cardWhite; border: none; }"
        "QScrollArea#drawerList, QWidget#drawerListContent { background: @cardWhite; border: none; }"
        "QPushButton[drawerEntry=\"true\"] { text-align: left; padding: 12px 16px;"
        " border: none; border-radius: 0px; background: transparent; }"
        "QPushButton[drawerEntry=\"true\"]:hover { background: @accentWash; }"
        "QPushButton[drawerEntry=\"true\"]:pressed { background: @highlight; }")));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("drawerList"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("drawerListContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);

    auto* icon = new SvgImage(korvaIconAsset, 72, QStringLiteral("KORVA"), content);
    icon->setObjectName(QStringLiteral("drawerIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* version = new QLabel(appVersionText, content);
    version->setObjectName(QStringLiteral("drawerVersion"));
    version->setAlignment(Qt::AlignHCenter);
    setTextRole(version, TextRole::bodyMedium);
    column->addSpacing(8);
    column->addWidget(version);
    column->addSpacing(16);

    for (const EntrySpec& spec : entrySpecs) {
        auto* button = new QPushButton(content);
        button->setObjectName(entryObjectName(spec.route));
        // The style sheet above selects the buttons by this property, so a button without it would
        // lose the flat, left-aligned look.
        button->setProperty("drawerEntry", true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(materialIcon(spec.icon, QColor(app_colors::textGrey), 24));
        button->setIconSize(QSize(24, 24));
        setTextRole(button, TextRole::titleMedium);
        // The click handler captures this copy by value, so it does not depend on the loop
        // variable.
        const std::optional<AppRoute> route = spec.route;
        connect(button, &QPushButton::clicked, this, [this, route] { choose(route); });
        column->addWidget(button);
        // Only pointers are kept here; the buttons belong to the content widget. The vector
        // follows the order of entrySpecs, which entryTexts() passes on.
        _entries.push_back({spec.route, button});
    }
    // Takes the height left over in a tall window, so the entries stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Must run after the loop, since it walks _entries and the buttons have no text until then.
    build();
}

// Two empty optionals compare equal, so asking for nothing finds the exit entry. A route that is
// not in the table gives nullptr.
QPushButton* DrawerWidget::entry(std::optional<AppRoute> route) const {
    for (const Entry& entry : _entries) {
        if (entry.route == route)
            return entry.button;
    }
    return nullptr;
}

QStringList DrawerWidget::entryTexts() const {
    QStringList texts;
    for (const Entry& entry : _entries)
        texts << entry.button->text();
    return texts;
}

// Qt sends LanguageChange when a translator is installed or removed. The texts are replaced in
// place, so buttons and their connections survive, and the base class still receives the event.
void DrawerWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        build();
    QFrame::changeEvent(event);
}

void DrawerWidget::build() {
    const AppLocalizations& texts = uiTexts();
    for (const Entry& entry : _entries)
        entry.button->setText(entryText(entry.route, texts));
}

// The signal goes out first, so listeners can react before a page is opened or the quit request
// starts. Without an application widget above the drawer, the signal is all that happens.
void DrawerWidget::choose(std::optional<AppRoute> route) {
    emit entryChosen();
    AppWidget* app = findAppWidget(this);
    if (!app)
        return;
    if (route)
        app->openRoute(*route);
    else
        app->requestQuit();
}

} // namespace vn_vedavodo
