/*
 * Renders an SVG asset into a widget whose fixed size is computed once, in the constructor, from
 * the asset's own proportions.
 */
#include "ui/widgets/svg_image.h"

#include <QPainter>

namespace vn_vedavodo {

SvgImage::SvgImage(const QString& asset, int height, const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent)
    , _renderer(asset)
    , _height(height) {
    setAccessibleName(accessibleLabel);
    setFixedSize(sizeHint());
}

QSize SvgImage::sizeHint() const {
    const QSize size = _renderer.defaultSize();
    // An asset without a usable size gets a square, which also avoids a division by zero below.
    if (size.isEmpty())
        return {_height, _height};
    return {qRound(static_cast<qreal>(_height) * size.width() / size.height()), _height};
}

void SvgImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _renderer.render(&painter, QRectF(rect()));
}

} // namespace vn_vedavodo
