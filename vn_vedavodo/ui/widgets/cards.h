#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;

namespace vn_vedavodo {

// A white card with `margin` around a column: the title in the large title style (when given)
// across the full width, then `content`. The column takes only the height it needs.
class ContentCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentCard)

public:
    ContentCard(const std::optional<QString>& title, QWidget* content,
                const QMargins& margin = QMargins(8, 8, 8, 8), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QLabel* titleLabel() const { return _title; }
    [[nodiscard]] QWidget* content() const { return _content; }

private:
    QLabel* _title = nullptr;
    QWidget* _content;
};

// A white box at least `height` high (higher when its content needs it) with a stripe in `statusColor` at its
// left edge (the stripe tells a state); beside it the title in the large title style, `content` taking the
// remaining height, and `footer`. Cards in one row share its free width.
class DecoratedCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DecoratedCard)

public:
    struct Config {
        QString title;
        QColor statusColor;
        QColor backgroundColor = QColor(Qt::white);
        QMargins margin = QMargins(8, 8, 8, 8);
        int height = 185;
        QWidget* content = nullptr;
        QWidget* footer = nullptr;
    };

    explicit DecoratedCard(const Config& config, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setStatusColor(const QColor& color);
    [[nodiscard]] QColor statusColor() const { return _statusColor; }
    [[nodiscard]] QLabel* titleLabel() const { return _title; }

private:
    QFrame* _stripe;
    QLabel* _title;
    QColor _statusColor;
};

} // namespace vn_vedavodo
