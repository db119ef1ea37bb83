#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>
#include <optional>

class QApplication;
class QLabel;
class QWidget;

namespace vn_vedavodo {

// The app's colours.
namespace app_colors {
inline constexpr QRgb accentBlue = 0xFF2DA7EF;
inline constexpr QRgb greyBlue = 0xFFD5DFE6; // primary colour, page background, unusable buttons
inline constexpr QRgb textGrey = 0xFF6C768A;
inline constexpr QRgb cardWhite = 0xFFFFFFFF;
inline constexpr QRgb highlight = 0x602DA7EF; // the accent blue at alpha 0x60
inline constexpr QRgb statusGreen = 0xFF88A80E;
inline constexpr QRgb statusOrange = 0xFFE38900;
inline constexpr QRgb statusRed = 0xFFDB1916;
inline constexpr QRgb statusGrey = 0xFF6C768A;
inline constexpr QRgb disabledText = 0x996C768A; // the text grey at alpha 0x99
inline constexpr QRgb paleGrey = 0xFFF3F6F8;     // alternate rows, the face of a disabled control
inline constexpr QRgb divider = 0xFFE0E6EB;      // the line between table rows
inline constexpr QRgb hoverGrey = 0xFFF1F5F8;    // a tab under the mouse
inline constexpr QRgb accentWash = 0x282DA7EF;   // the accent blue at alpha 0x28: a row under the mouse
} // namespace app_colors

// `sheet` with each colour name of `app_colors` written as "@name" ("@cardWhite") replaced by
// that colour ("#ffffff", or "rgba(…)" for one with alpha), so style sheets name the theme's
// colours instead of repeating their values.
[[nodiscard]] QString themedStyleSheet(QString sheet);

// The roles of the text theme, as the toolkit's standard light theme names them.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    labelLarge,
    labelMedium,
    labelSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
};
inline constexpr int textRoleCount = 15;

[[nodiscard]] QString textRoleName(TextRole role);

// One text style. An empty family is the toolkit's default family.
struct TextStyle {
    QString family;
    qreal size = 14;
    int weight = 400;
    QColor color;

    [[nodiscard]] QFont font() const;
    // The declarations of a style sheet rule for this style.
    [[nodiscard]] QString styleSheetDeclarations() const;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A text style per role; a role may be empty.
struct AppTextTheme {
    std::array<std::optional<TextStyle>, textRoleCount> roles;

    [[nodiscard]] const std::optional<TextStyle>& operator[](TextRole role) const {
        return roles.at(static_cast<std::size_t>(role));
    }
    [[nodiscard]] std::optional<TextStyle>& operator[](TextRole role) {
        return roles.at(static_cast<std::size_t>(role));
    }

    // The sizes and weights of the toolkit's standard light theme, in its default family.
    [[nodiscard]] static AppTextTheme standard();
};

// The outlined text field of every form.
struct TextFieldTheme {
    QColor borderColor = QColor(Qt::black);
    qreal borderWidth = 1.0;
    qreal borderRadius = 4.0;
    qreal gapPadding = 4.0;
    bool floatingLabelAuto = true;
    bool filled = false;
    bool dense = false;
    bool collapsed = false;
};

// Everything the window draws with: colours, text themes and the text-field style, turned into
// a palette, a default font and a style sheet for every widget.
struct AppTheme {
    QColor primary;
    QColor secondary;
    QColor error;
    QColor background;
    QColor card;
    QColor highlight;
    QColor buttonSecondary;
    AppTextTheme textTheme;
    AppTextTheme primaryTextTheme;
    TextFieldTheme textField;

    QPalette palette;
    QFont font;
    QString styleSheet;
};

// The eight roles the app uses in "Inter" and the grey-blue 0xFF6C768A; every other role that
// the base fills keeps its size and weight and takes the same colour; an empty role stays empty.
[[nodiscard]] AppTextTheme buildAppTextTheme(const AppTextTheme& base);
[[nodiscard]] AppTheme buildAppTheme();
// The theme built once for the whole process.
[[nodiscard]] const AppTheme& appTheme();

// Puts the palette, font and style sheet on the application, so every widget gets them.
void applyAppTheme(QApplication& application, const AppTheme& theme = appTheme());
// Draws `widget`'s text in a role of the text theme (through the style sheet).
void setTextRole(QWidget* widget, TextRole role);
// A label for plain text (never rich text) with an object name and a text role.
QLabel* plainTextLabel(const QString& objectName, TextRole role = TextRole::bodyMedium);

} // namespace vn_vedavodo
