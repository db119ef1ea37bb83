/*
 * Registers the text and icon font families with Qt and turns glyphs and SVG assets into icons and
 * pixmaps. The icon family's name lives in one function-local static that loadMaterialIcons()
 * fills and materialIconsFamily() reads. loadAppFonts() therefore has to succeed before
 * materialIcon() is called, or the ligature names are drawn as plain words in a fallback font.
 */
#include "ui/app_assets.h"

#include "core/logging/log_categories.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

namespace vn_vedavodo {

namespace {

const QString interFamily = QStringLiteral("Inter");
const QString interFolder = QStringLiteral("/usr/share/fonts/opentype/inter");
const QString materialIconsFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

QString& loadedMaterialFamily() {
    static QString family;
    return family;
}

bool loadInter() {
    // A family that is installed, or was added by an earlier call, ends the work here, so the
    // files are not registered twice.
    if (QFontDatabase::families().contains(interFamily))
        return true;
    const QDir folder(interFolder);
    for (const QString& file : {QStringLiteral("Inter-Regular.otf"), QStringLiteral("Inter-SemiBold.otf"),
                                QStringLiteral("Inter-Bold.otf")}) {
        // A negative id means failure. One missing weight is only logged, because the family
        // counts as present once any of its files has loaded.
        if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0)
            qCWarning(lcAppAssets).noquote() << "loadInter(): cannot load" << folder.filePath(file);
    }
    return QFontDatabase::families().contains(interFamily);
}

bool loadMaterialIcons() {
    if (!loadedMaterialFamily().isEmpty())
        return true;
    const int id = QFontDatabase::addApplicationFont(materialIconsFile);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCWarning(lcAppAssets).noquote()
            << "loadMaterialIcons(): cannot load the icon font" << materialIconsFile;
        return false;
    }
    // The name is taken from the font file itself, and a non-empty value also marks the font as
    // loaded for later calls.
    loadedMaterialFamily() = families.first();
    return true;
}

} // namespace

QStringList material_icons::all() {
    return {menu,    arrowDropDown, compactView, tree, settingsWheel, coin,
            display, information,   atSign,      exit, copy};
}

QString flagAsset(rodezer_ododod::AppLanguage language) {
    return QStringLiteral(":/assets/images/flag_%1_%2.svg")
        .arg(language.languageCode(), language.countryCode());
}

bool loadAppFonts() {
    // Both loaders run before their results are combined; calls placed inside the && would skip
    // the icon font whenever Inter is missing.
    const bool inter = loadInter();
    const bool icons = loadMaterialIcons();
    return inter && icons;
}

QString materialIconsFamily() {
    return loadedMaterialFamily();
}

QIcon materialIcon(const QString& ligature, const QColor& color, int pixelSize) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // At a pixelSize of 24 this gives pixmaps of 24 and 48 pixels. Both are painted in the
        // same 24 by 24 logical coordinates, and QIcon picks the one that suits the screen.
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font(materialIconsFamily());
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, ligature);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap svgPixmap(const QString& asset, int height, qreal devicePixelRatio) {
    QSvgRenderer renderer(asset);
    const QSize defaultSize = renderer.defaultSize();
    // An unreadable asset gives a null pixmap; the size check also keeps the division below from
    // dividing by zero.
    if (!renderer.isValid() || defaultSize.isEmpty())
        return {};
    // A 300 by 100 drawing at height 40 becomes 120 wide; with a ratio of 2 the pixmap then holds
    // 240 by 80 pixels.
    const int width = qRound(static_cast<qreal>(height) * defaultSize.width() / defaultSize.height());
    QPixmap pixmap(QSize(width, height) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, width, height));
    return pixmap;
}

} // namespace vn_vedavodo
