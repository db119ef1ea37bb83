/*
 * Draws an on/off switch and keeps it in step with the autostart service. A click goes to the app
 * widget's setAutostart(), and build() then reads the state back, so the switch shows what the
 * service reports and not what was clicked. build() also runs on the service's changed signal, on
 * a language change and on each show. It looks the service up as soon as it can and leaves the
 * switch off and disabled until then.
 */
#include "ui/widgets/autostart_switch_widget.h"

#include "core/services/autostart_service.h"
#include "ui/app.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vn_vedavodo {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    return {44, 24};
}

// Sizes follow the widget's rectangle. At the 44 by 24 size hint the track is 40 by 14 with corner
// radius 7, and the knob is 20 wide, at x = 22 when checked and x = 2 when not.
void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 5, -2, -5);
    const QColor accent(app_colors::accentBlue);
    QColor trackColor = isChecked() ? accent : QColor(0xFFB8C3CC);
    trackColor.setAlpha(isChecked() ? 0x80 : 0xFF);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal diameter = height() - 4;
    const qreal x = isChecked() ? width() - diameter - 2 : 2;
    painter.setBrush(isChecked() ? accent : QColor(0xFFF5F7F9));
    painter.setPen(QPen(QColor(0x33000000), 0.5));
    painter.drawEllipse(QRectF(x, 2, diameter, diameter));
}

AutostartSwitchWidget::AutostartSwitchWidget(QWidget* parent)
    : QWidget(parent)
    , _label(new QLabel(this))
    , _switch(new ToggleSwitch(this))
    , _problem(new QLabel(this)) {
    setObjectName(QStringLiteral("autostartSwitchWidget"));
    _label->setObjectName(QStringLiteral("autostartLabel"));
    setTextRole(_label, TextRole::bodyMedium);
    _switch->setObjectName(QStringLiteral("autostartSwitch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_label);
    row->addWidget(_switch);
    _problem->setObjectName(QStringLiteral("autostartProblem"));
    setTextRole(_problem, TextRole::bodySmall);
    _problem->setStyleSheet(themedStyleSheet(QStringLiteral("color: @statusRed;")));
    _problem->setWordWrap(true);
    row->addWidget(_problem, 1);
    // setChecked() does not emit clicked, so the setChecked() in build() cannot call back into
    // this handler.
    connect(_switch, &ToggleSwitch::clicked, this, [this](bool checked) {
        if (AppWidget* app = findAppWidget(this))
            app->setAutostart(checked);
        build();
    });
    build();
}

void AutostartSwitchWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        build();
    QWidget::changeEvent(event);
}

void AutostartSwitchWidget::showEvent(QShowEvent* event) {
    build();
    QWidget::showEvent(event);
}

void AutostartSwitchWidget::build() {
    _label->setText(uiTexts().autostart() + QLatin1Char(':'));
    // _service is a QPointer and turns null when the service is destroyed. While it is set the
    // lookup is skipped, so changed is connected once per service and one signal does not run
    // build() twice.
    if (!_service) {
        if (AppWidget* app = findAppWidget(this)) {
            _service = &app->autostartService();
            connect(_service, &AutostartService::changed, this, &AutostartSwitchWidget::build);
        }
    }
    _switch->setEnabled(_service != nullptr);
    _switch->setChecked(_service && _service->isEnabled());
    _switch->setAccessibleName(_label->text());
    const QString problem = _service ? _service->problem() : QString();
    _problem->setText(problem.isEmpty() ? QString()
                                        : uiTexts().autostartEntryProblem() + QLatin1Char(' ') + problem);
    _problem->setVisible(!problem.isEmpty());
}

} // namespace vn_vedavodo
