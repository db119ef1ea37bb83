#include "ui/widgets/bottom_bar_widget.h"

#include "ui/theming.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vn_vedavodo {

BottomBarWidget::BottomBarWidget(QWidget* parent)
    : QFrame(parent)
    , _label(new QLabel(this)) {
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(36);
    _label->setObjectName(QStringLiteral("footerText"));
    setTextRole(_label, TextRole::bodySmall);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    // Equal stretches on both sides keep the label centred.
    row->addStretch(1);
    row->addWidget(_label);
    row->addStretch(1);
    build();
}

QString BottomBarWidget::text() const {
    return _label->text();
}

void BottomBarWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        build();
    QFrame::changeEvent(event);
}

void BottomBarWidget::build() {
    _label->setText(QStringLiteral("© %1 Varnolt GmbH · KORVA").arg(QDate::currentDate().year()));
}

} // namespace vn_vedavodo
