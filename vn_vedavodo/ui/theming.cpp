/*
 * Turns the app's colours and text roles into a palette, a default font and one style sheet, and
 * puts them on the application. The colours and text themes are filled first, because the other
 * three are derived from them; the result is built once and then shared. The text rules in the
 * sheet match a widget property that holds the role's name, so a widget gets its look by naming a
 * role. Separately, colour names can be filled into style sheets that callers pass in.
 */
#include "ui/theming.h"

#include <QLabel>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace vn_vedavodo {

// Edits its own copy of the sheet, with one pass per colour. A name that is not in the table stays
// in the text with its "@", so a colour added to app_colors has to be added here too before sheets
// can name it.
QString themedStyleSheet(QString sheet) {
    static const std::pair<const char*, QRgb> colours[] = {
        {"accentBlue", app_colors::accentBlue},     {"greyBlue", app_colors::greyBlue},
        {"textGrey", app_colors::textGrey},         {"cardWhite", app_colors::cardWhite},
        {"highlight", app_colors::highlight},       {"statusGreen", app_colors::statusGreen},
        {"statusOrange", app_colors::statusOrange}, {"statusRed", app_colors::statusRed},
        {"statusGrey", app_colors::statusGrey},     {"disabledText", app_colors::disabledText},
        {"paleGrey", app_colors::paleGrey},         {"divider", app_colors::divider},
        {"hoverGrey", app_colors::hoverGrey},       {"accentWash", app_colors::accentWash},
    };
    for (const auto& [name, rgba] : colours) {
        // fromRgba keeps the alpha; the QColor constructor that takes a QRgb ignores it and would
        // make the translucent colours opaque.
        const QColor colour = QColor::fromRgba(rgba);
        // An opaque colour becomes "#rrggbb". accentWash, 0x282DA7EF, has alpha 0x28, which is 40,
        // and becomes "rgba(45, 167, 239, 40)".
        const QString value = colour.alpha() == 255 ? colour.name()
                                                    : QStringLiteral("rgba(%1, %2, %3, %4)")
                                                          .arg(colour.red())
                                                          .arg(colour.green())
                                                          .arg(colour.blue())
                                                          .arg(colour.alpha());
        // Longer names first would matter only for a name that begins another; none does.
        sheet.replace(QLatin1Char('@') + QLatin1String(name), value);
    }
    return sheet;
}

namespace {

const QString appFontFamily = QStringLiteral("Inter");

// Writes the alpha as a whole number from 0 to 255. The highlight colour 0x602DA7EF gives
// "rgba(45, 167, 239, 96)", while an opaque colour gives the short "#rrggbb" form.
QString cssColor(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Reads the theme's colour fields, so these have to be set before the call. Active and inactive
// windows get the same colours, so controls do not change when the window loses focus.
QPalette buildPalette(const AppTheme& theme) {
    const QColor text(app_colors::textGrey);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, theme.background);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, theme.card);
        palette.setColor(group, QPalette::AlternateBase, QColor(app_colors::paleGrey));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, theme.primary);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, theme.highlight);
        palette.setColor(group, QPalette::HighlightedText, QColor(Qt::black));
        palette.setColor(group, QPalette::Link, theme.secondary);
        palette.setColor(group, QPalette::ToolTipBase, theme.card);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor::fromRgba(app_colors::disabledText));
    }
    // A control that cannot be used shows it: faded text on a pale face (drop-downs, for one,
    // draw their face and text from the button colours).
    const QColor disabledText = QColor::fromRgba(app_colors::disabledText);
    // These four lines have to stay after the loop, which also writes the disabled group and would
    // overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(app_colors::paleGrey));
    return palette;
}

// Needs the text theme, the text field style and the colours of the theme, but neither its palette
// nor its font.
QString buildStyleSheet(const AppTheme& theme) {
    QString css;
    // The text theme: one rule per role that the theme fills.
    for (int index = 0; index < textRoleCount; ++index) {
        // The cast relies on the roles being numbered from 0 without gaps and on textRoleCount
        // matching their number, 15.
        const auto role = static_cast<TextRole>(index);
        // An empty role gets no rule, so a widget in that role keeps the font and colour it would
        // have without one.
        if (const std::optional<TextStyle>& style = theme.textTheme[role]) {
            // Both values go in with one call of arg, so a percent sign followed by a digit inside
            // the declarations would not be taken for a placeholder.
            css += QStringLiteral("*[textRole=\"%1\"] { %2 }\n")
                       .arg(textRoleName(role), style->styleSheetDeclarations());
        }
    }
    const TextFieldTheme& field = theme.textField;
    const QString fieldBackground = field.filled ? cssColor(theme.card) : QStringLiteral("transparent");
    // dense wins over collapsed when both are set. The default field is neither and gets 6 pixels
    // above and below, and 6 + 4 = 10 at the sides, where gapPadding is added.
    const int padding = field.dense ? 2 : (field.collapsed ? 0 : 6);
    // Each chained arg fills the lowest placeholder left, so the values have to stay in the order
    // of their numbers. The default field gives "border: 1px solid #000000; border-radius: 4px;
    // padding: 6px 10px; background: transparent".
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox {"
                          " border: %1px solid %2; border-radius: %3px; padding: %4px %5px;"
                          " background: %6; }\n")
               .arg(field.borderWidth)
               .arg(cssColor(field.borderColor))
               .arg(field.borderRadius)
               .arg(padding)
               .arg(padding + field.gapPadding)
               .arg(fieldBackground);
    // Focus changes just the colour and leaves the border's width alone, so the text does not
    // shift when a field gets the focus.
    css += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                          " QDoubleSpinBox:focus { border-color: %1; }\n")
               .arg(cssColor(theme.secondary));
    // App bar, footer, cards, message bar, divider, menus and tables.
    css +=
        QStringLiteral("QFrame#appBar { background: %1; border: none; border-bottom: 1px solid #C3CED6; }\n"
                       "QFrame#bottomBar { background: %1; border: none; border-top: 1px solid #C3CED6; }\n"
                       "QFrame[card=\"true\"] { background: %1; border: none; border-radius: 4px; }\n"
                       "QFrame#snackbar { background: #323232; border-radius: 4px; }\n"
                       "QFrame#snackbar QLabel { color: #FFFFFF; }\n"
                       "QFrame[divider=\"true\"] { background: %2; border: none; }\n"
                       "QMenu { background: %1; border: 1px solid %2; padding: 4px 0px; }\n"
                       "QMenu::item { padding: 6px 24px 6px 12px; }\n"
                       "QMenu::item:selected { background: %3; }\n"
                       "QTableView { background: %1; border: none; gridline-color: %2;"
                       " selection-background-color: %3; }\n"
                       "QHeaderView::section { background: %1; border: none; border-bottom: 1px solid %2;"
                       " padding: 6px; font-weight: 700; }\n"
                       "QToolTip { background: %1; color: %4; border: 1px solid %2; }\n")
            .arg(cssColor(theme.card), cssColor(theme.primary), cssColor(theme.highlight),
                 cssColor(QColor(app_colors::textGrey)));
    return css;
}

} // namespace

// The name is found by the role's position in the enum, so this list has to keep the order of
// TextRole. The names also appear in the style sheet's selectors and in the widgets' property, and
// both take them from here. A value outside the enum makes at() throw.
QString textRoleName(TextRole role) {
    static const std::array<QString, textRoleCount> names{
        QStringLiteral("displayLarge"),  QStringLiteral("displayMedium"),  QStringLiteral("displaySmall"),
        QStringLiteral("headlineLarge"), QStringLiteral("headlineMedium"), QStringLiteral("headlineSmall"),
        QStringLiteral("titleLarge"),    QStringLiteral("titleMedium"),    QStringLiteral("titleSmall"),
        QStringLiteral("labelLarge"),    QStringLiteral("labelMedium"),    QStringLiteral("labelSmall"),
        QStringLiteral("bodyLarge"),     QStringLiteral("bodyMedium"),     QStringLiteral("bodySmall")};
    return names.at(static_cast<std::size_t>(role));
}

// An empty family starts from the application's current font, so the result depends on when this
// is called. The size is rounded, because a QFont takes whole pixels; the style sheet text keeps
// the fraction.
QFont TextStyle::font() const {
    QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
    font.setPixelSize(qRound(size));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// An empty family or an invalid colour is left out, so the widget keeps the one it has from
// elsewhere. The titleLarge role of the app's theme gives: font-family: "Inter"; font-size: 18px;
// font-weight: 600; color: #6c768a;
QString TextStyle::styleSheetDeclarations() const {
    QString css;
    if (!family.isEmpty())
        css += QStringLiteral("font-family: \"%1\"; ").arg(family);
    css += QStringLiteral("font-size: %1px; font-weight: %2;").arg(size).arg(weight);
    if (color.isValid())
        css += QStringLiteral(" color: %1;").arg(cssColor(color));
    return css;
}

// Fills all 15 roles, so code that starts from this theme may read a role without checking it
// first, as long as it empties none.
AppTextTheme AppTextTheme::standard() {
    const QColor black87(0xDD000000);
    const QColor black54(0x8A000000);
    AppTextTheme theme;
    auto set = [&](TextRole role, qreal size, int weight, const QColor& color) {
        theme[role] = TextStyle{QString(), size, weight, color};
    };
    set(TextRole::displayLarge, 57, 400, black54);
    set(TextRole::displayMedium, 45, 400, black54);
    set(TextRole::displaySmall, 36, 400, black54);
    set(TextRole::headlineLarge, 32, 400, black54);
    set(TextRole::headlineMedium, 28, 400, black54);
    set(TextRole::headlineSmall, 24, 400, black87);
    set(TextRole::titleLarge, 22, 400, black87);
    set(TextRole::titleMedium, 16, 500, black87);
    set(TextRole::titleSmall, 14, 500, black87);
    set(TextRole::labelLarge, 14, 500, black87);
    set(TextRole::labelMedium, 12, 500, black87);
    set(TextRole::labelSmall, 11, 500, black87);
    set(TextRole::bodyLarge, 16, 400, black87);
    set(TextRole::bodyMedium, 14, 400, black87);
    set(TextRole::bodySmall, 12, 400, black54);
    return theme;
}

// Works on a copy in two steps: eight roles get a whole new style, then each filled role gets the
// common colour. The seven others keep the base's family, size and weight, so displayLarge stays
// at 57 and 400.
AppTextTheme buildAppTextTheme(const AppTextTheme& base) {
    const QColor color(app_colors::textGrey);
    AppTextTheme theme = base;
    // Writes only into a role that the base fills, so an empty one is not brought back. With the
    // standard base, titleLarge goes from 22 at weight 400 to 18 at 600.
    auto replace = [&](TextRole role, qreal size, int weight) {
        if (theme[role])
            theme[role] = TextStyle{appFontFamily, size, weight, color};
    };
    replace(TextRole::titleLarge, 18, 600);
    replace(TextRole::headlineSmall, 16, 600);
    replace(TextRole::titleMedium, 14, 600);
    replace(TextRole::titleSmall, 14, 400);
    replace(TextRole::bodyLarge, 14, 400);
    replace(TextRole::bodyMedium, 14, 400);
    replace(TextRole::labelLarge, 14, 600);
    replace(TextRole::bodySmall, 12, 700);
    // Body and display colour: every role is drawn in the same grey-blue.
    for (std::optional<TextStyle>& style : theme.roles) {
        if (style)
            style->color = color;
    }
    return theme;
}

// The order of the steps matters: the colours and text themes come first, then the palette, font
// and style sheet that are made from them. A field changed after that does not reach these three.
AppTheme buildAppTheme() {
    AppTheme theme;
    theme.secondary = QColor(app_colors::accentBlue);
    theme.error = QColor(app_colors::greyBlue);
    theme.primary = QColor(app_colors::greyBlue);
    theme.background = QColor(app_colors::greyBlue);
    theme.card = QColor(app_colors::cardWhite);
    // The highlight is translucent and needs fromRgba to keep its alpha of 0x60. The other colours
    // here are opaque and lose nothing in the plain constructor.
    theme.highlight = QColor::fromRgba(app_colors::highlight);
    theme.buttonSecondary = QColor(app_colors::accentBlue);
    const AppTextTheme base = AppTextTheme::standard();
    theme.textTheme = buildAppTextTheme(base);
    theme.primaryTextTheme = buildAppTextTheme(base);

    theme.palette = buildPalette(theme);
    // The role is read without a check: the standard theme fills bodyMedium and buildAppTextTheme
    // keeps it filled. This makes Inter at 14 pixels and weight 400 the default font.
    theme.font = theme.textTheme[TextRole::bodyMedium]->font();
    theme.styleSheet = buildStyleSheet(theme);
    return theme;
}

// The first call builds the theme and later calls return the same object, so callers may keep the
// reference.
const AppTheme& appTheme() {
    static const AppTheme theme = buildAppTheme();
    return theme;
}

// Fusion draws its controls from the palette on each platform, where a native style may ignore
// parts of it. If Fusion cannot be created, the current style stays and the rest is still applied.
// The palette follows the style, since a change of style can bring its own colours.
void applyAppTheme(QApplication& application, const AppTheme& theme) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    application.setStyleSheet(theme.styleSheet);
}

void setTextRole(QWidget* widget, TextRole role) {
    widget->setProperty("textRole", textRoleName(role));
    // Qt matches the property selectors of a style sheet when it polishes a widget and does not
    // look again when the property changes. A widget that is already polished therefore has to go
    // through it once more; a new one picks up the role when it is first polished.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

// The label has no parent, so the caller has to put it into a layout or give it one; otherwise
// nothing deletes it.
QLabel* plainTextLabel(const QString& objectName, TextRole role) {
    auto* label = new QLabel();
    label->setObjectName(objectName);
    // By default a QLabel guesses the format, and a text that looks like HTML would be drawn as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, role);
    return label;
}

} // namespace vn_vedavodo
