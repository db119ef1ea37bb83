/*
 * Builds two kinds of card, each an outer widget whose layout margin surrounds an inner QFrame
 * that carries the look. Shared helpers make that frame and the title label. Widgets passed in are
 * put into the frame's layout, which makes the frame their parent and owner. The setters change
 * the title and the status colour after construction.
 */
#include "ui/widgets/cards.h"

#include "ui/theming.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// The style sheet names the object because a QLabel is a QFrame too: without #card the background
// would also apply to the labels inside. A white card gets no style sheet of its own.
QFrame* cardFrame(QWidget* parent, const QColor& background = QColor(Qt::white)) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    frame->setProperty("card", true);
    if (background != QColor(Qt::white))
        frame->setStyleSheet(QStringLiteral("QFrame#card { background: %1; }").arg(background.name()));
    return frame;
}

QLabel* makeTitleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("cardTitle"));
    // Without plain text a title that looks like HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, TextRole::titleLarge);
    return label;
}

} // namespace

ContentCard::ContentCard(const std::optional<QString>& title, QWidget* content, const QMargins& margin,
                         QWidget* parent)
    : QWidget(parent)
    , _content(content) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    QFrame* card = cardFrame(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (title) {
        _title = makeTitleLabel(*title, card);
        column->addWidget(_title);
    }
    if (content)
        column->addWidget(content);
    // The content's policy is read once, here. Content that expands vertically lets the card grow
    // with the window; with other content, or none, Maximum keeps the card no higher than its size
    // hint.
    setSizePolicy(QSizePolicy::Preferred,
                  content && content->sizePolicy().verticalPolicy() == QSizePolicy::Expanding
                      ? QSizePolicy::Expanding
                      : QSizePolicy::Maximum);
}

// Has no effect on a card built without a title, since no label is created later.
void ContentCard::setTitle(const QString& title) {
    if (_title)
        _title->setText(title);
}

DecoratedCard::DecoratedCard(const Config& config, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(config.margin);
    QFrame* card = cardFrame(this, config.backgroundColor);
    // At least `height`; taller when its text needs more room in a narrow window.
    card->setMinimumHeight(config.height);
    outer->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _stripe = new QFrame(card);
    _stripe->setObjectName(QStringLiteral("statusStripe"));
    _stripe->setFixedWidth(8);
    row->addWidget(_stripe);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    _title = makeTitleLabel(config.title, card);
    column->addWidget(_title);
    // The stretch stands in for missing content and takes the free height, so the footer stays at
    // the bottom edge.
    if (config.content)
        column->addWidget(config.content, 1);
    else
        column->addStretch(1);
    if (config.footer)
        column->addWidget(config.footer);
    row->addLayout(column, 1);
    setStatusColor(config.statusColor);
}

void DecoratedCard::setTitle(const QString& title) {
    _title->setText(title);
}

void DecoratedCard::setStatusColor(const QColor& color) {
    _statusColor = color;
    _stripe->setStyleSheet(QStringLiteral("QFrame#statusStripe { background: %1; border: none;"
                                          " border-top-left-radius: 4px; border-bottom-left-radius: 4px; }")
                               .arg(color.name()));
}

} // namespace vn_vedavodo
