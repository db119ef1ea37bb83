#pragma once

#include <QSvgRenderer>
#include <QWidget>

namespace vn_vedavodo {

// A vector image drawn at a fixed height; its width follows the image's aspect ratio.
class SvgImage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SvgImage)

public:
    SvgImage(const QString& asset, int height, const QString& accessibleLabel, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool isValid() const { return _renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer _renderer;
    int _height;
};

} // namespace vn_vedavodo
