/*
 * Builds a flat button whose face shows the current interface language and whose menu offers each
 * language. A choice goes to the application widget, not to the face. The face catches up in
 * `build`, which runs on a language change event and whenever the button is shown, and which also
 * measures the button again for the new name.
 */
#include "ui/widgets/language_switcher.h"

#include "ui/app.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace vn_vedavodo {

using rodezer_ododod::AppLanguage;

namespace {
constexpr int flagHeight = 16;

// Joins both codes with an underscore, so "de" and "AT" give "de_AT". It makes the object names of
// the menu actions distinct for languages that share a language code.
QString languageKey(AppLanguage language) {
    return language.languageCode() + QLatin1Char('_') + language.countryCode();
}
} // namespace

LanguageEntryWidget::LanguageEntryWidget(AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , _flag(new QLabel(this))
    , _name(new QLabel(this)) {
    // Mouse events pass through to the widget below, so a click on the flag or name reaches the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _flag->setObjectName(QStringLiteral("languageFlag"));
    _name->setObjectName(QStringLiteral("languageName"));
    setTextRole(_name, TextRole::bodyMedium);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_flag);
    row->addWidget(_name);
    setLanguage(language);
}

void LanguageEntryWidget::setLanguage(AppLanguage language) {
    _language = language;
    // The flag is drawn for the pixel ratio the widget has at this moment; a later call to
    // `setLanguage` draws it anew.
    _flag->setPixmap(svgPixmap(flagAsset(language), flagHeight, devicePixelRatioF()));
    _name->setText(language.name());
}

QString LanguageEntryWidget::name() const {
    return _name->text();
}

LanguageSwitcher::LanguageSwitcher(QWidget* parent)
    : QPushButton(parent)
    , _face(new LanguageEntryWidget(uiLanguage(), this))
    , _menu(new QMenu(this)) {
    setObjectName(QStringLiteral("languageSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setStyleSheet(themedStyleSheet(
        QStringLiteral("QPushButton#languageSwitcher { border: none; background: transparent;"
                       " padding: 4px 4px 4px 8px; border-radius: 4px; }"
                       "QPushButton#languageSwitcher:hover { background: @accentWash; }")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(2);
    row->addWidget(_face);
    auto* arrow = new QLabel(this);
    arrow->setObjectName(QStringLiteral("languageArrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(
        materialIcon(material_icons::arrowDropDown, QColor(app_colors::textGrey), 24).pixmap(QSize(24, 24)));
    row->addWidget(arrow);
    // `QPushButton` works out its size hint from its own text and icon, which are empty here, not
    // from a layout. The minimum size keeps the face and arrow from being cut off.
    setMinimumSize(row->sizeHint());

    _menu->setObjectName(QStringLiteral("languageMenu"));
    for (const AppLanguage language : AppLanguage::values()) {
        QAction* action =
            _menu->addAction(QIcon(svgPixmap(flagAsset(language), flagHeight, 2.0)), language.name());
        action->setObjectName(QStringLiteral("languageEntry_") + languageKey(language));
        connect(action, &QAction::triggered, this, [this, language] { choose(language); });
    }
    // The point (0, height) is the button's lower left corner, so the menu opens directly below
    // it.
    connect(this, &QPushButton::clicked, this, [this] { _menu->popup(mapToGlobal(QPoint(0, height()))); });
}

void LanguageSwitcher::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        build();
    QPushButton::changeEvent(event);
}

// Brings the face up to date before the button appears, in case the language changed without an
// event reaching it.
void LanguageSwitcher::showEvent(QShowEvent* event) {
    build();
    QPushButton::showEvent(event);
}

void LanguageSwitcher::build() {
    _face->setLanguage(uiLanguage());
    setAccessibleName(_face->name());
    // The new name is wider or narrower than the last: measure the face again, not its cached size.
    _face->updateGeometry();
    // The layout caches its size hint; without this the next line could read the width of the
    // previous name.
    layout()->invalidate();
    setMinimumSize(layout()->sizeHint());
    updateGeometry();
}

// Does nothing when no application widget is found. The face is left as it is here and changes in
// `build`.
void LanguageSwitcher::choose(AppLanguage language) {
    if (AppWidget* app = findAppWidget(this))
        app->setLanguage(language);
}

} // namespace vn_vedavodo
