#pragma once

#include "rodezer_ododod/config/app_language.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vn_vedavodo {

// The app's own images, compiled in.
inline const QString korvaLogoAsset = QStringLiteral(":/assets/images/KORVA-Logo.svg");
inline const QString korvaIconAsset = QStringLiteral(":/assets/images/KORVA-Icon.svg");
// "…/flag_" + languageCode + "_" + countryCode + ".svg", e.g. flag_de_CH.svg.
[[nodiscard]] QString flagAsset(rodezer_ododod::AppLanguage language);

// The glyphs of the Material Icons font the app draws, by ligature name.
namespace material_icons {
inline const QString menu = QStringLiteral("menu");
inline const QString arrowDropDown = QStringLiteral("arrow_drop_down");
inline const QString compactView = QStringLiteral("view_compact");
inline const QString tree = QStringLiteral("account_tree");
inline const QString settingsWheel = QStringLiteral("settings");
inline const QString coin = QStringLiteral("toll");
inline const QString display = QStringLiteral("desktop_windows");
inline const QString information = QStringLiteral("info");
inline const QString atSign = QStringLiteral("alternate_email");
inline const QString exit = QStringLiteral("exit_to_app");
inline const QString copy = QStringLiteral("content_copy");
// Every name above.
[[nodiscard]] QStringList all();
} // namespace material_icons

// Makes the fonts the theme and the icons use available: "Inter" (from the system, else from
// the fonts-inter files) and "Material Icons". Safe to call more than once; returns whether
// both families are there.
bool loadAppFonts();
// The family of the icon font, empty when it could not be loaded.
[[nodiscard]] QString materialIconsFamily();

// An icon of the Material Icons font, by its ligature name ("settings", "menu", …), drawn in
// `color` at `pixelSize`.
[[nodiscard]] QIcon materialIcon(const QString& ligature, const QColor& color, int pixelSize = 24);
// An SVG asset drawn at `height` device-independent pixels, its width following its aspect.
[[nodiscard]] QPixmap svgPixmap(const QString& asset, int height, qreal devicePixelRatio = 1.0);

} // namespace vn_vedavodo
