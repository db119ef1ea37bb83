/*
 * Shows short messages near the bottom of a page frame, one at a time. showSnackbarMessage() finds
 * the messenger for a widget, which dismisses the bar it has, creates the next as a child of its
 * host and places it. Timeout, click and replacement all end in SnackBar::dismiss(), and its
 * `closed` signal leads to the caller's callback.
 */
#include "ui/widgets/snackbar.h"

#include "core/logging/log_categories.h"

#include "ui/app.h"
#include "ui/theming.h"
#include "ui/widgets/app_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

namespace vn_vedavodo {

namespace {
constexpr int barMargin = 16;
constexpr int barMaxWidth = 640;
} // namespace

SnackBar::SnackBar(const QString& message, std::chrono::milliseconds displayTime, QWidget* parent)
    : QFrame(parent)
    , _label(new QLabel(message, this)) {
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    _label->setObjectName(QStringLiteral("snackbarText"));
    _label->setTextFormat(Qt::PlainText);
    // A long message wraps onto further lines; the bar grows with it (SnackbarMessenger::place).
    _label->setWordWrap(true);
    setTextRole(_label, TextRole::bodyMedium);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(_label);
    // The bar is the timer's context object, so a bar deleted earlier, for instance with its host,
    // gets no late call.
    QTimer::singleShot(displayTime, this, &SnackBar::dismiss);
}

QString SnackBar::message() const {
    return _label->text();
}

void SnackBar::dismiss() {
    // Deletion is deferred, so a click, the timer and a replacement may still reach a dismissed
    // bar; the flag keeps `closed` to one emission.
    if (_closed)
        return;
    _closed = true;
    hide();
    emit closed();
    deleteLater();
}

void SnackBar::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    dismiss();
}

SnackbarMessenger::SnackbarMessenger(QWidget* host)
    : QObject(host)
    , _host(host) {}

void SnackbarMessenger::show(const QString& message, std::function<void()> onClosed) {
    hideCurrent();
    auto* bar = new SnackBar(message, uiTimingsFor(_host).snackbarDisplay, _host);
    // The zero timer lets show() or a click handler finish first, so a callback that shows another
    // message does not re-enter them.
    connect(bar, &SnackBar::closed, this, [this, onClosed = std::move(onClosed)] {
        if (onClosed)
            QTimer::singleShot(0, this, onClosed);
    });
    _current = bar;
    place();
    bar->show();
    bar->raise();
}

void SnackbarMessenger::hideCurrent() {
    if (_current)
        _current->dismiss();
    // dismiss() only schedules the deletion, so the QPointer would still point to the hidden bar
    // here.
    _current = nullptr;
}

void SnackbarMessenger::setBottomInset(int inset) {
    _bottomInset = inset;
    place();
}

void SnackbarMessenger::place() {
    if (!_current)
        return;
    // A host 500 wide gives a bar of 468 at x = 16; one 1000 wide gives 640 at x = 180.
    const int width = qMin(barMaxWidth, _host->width() - 2 * barMargin);
    const int height =
        _current->hasHeightForWidth() ? _current->heightForWidth(width) : _current->sizeHint().height();
    _current->setGeometry((_host->width() - width) / 2, _host->height() - _bottomInset - barMargin - height,
                          width, height);
}

SnackbarMessenger* snackbarMessengerOf(QWidget* context) {
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* scaffold = qobject_cast<AppScaffold*>(widget))
            return scaffold->messenger();
    }
    if (AppWidget* app = findAppWidget(context)) {
        if (QWidget* page = app->currentPage()) {
            if (auto* scaffold = page->findChild<AppScaffold*>())
                return scaffold->messenger();
        }
    }
    return nullptr;
}

void showSnackbarMessage(QWidget* context, const QString& message, std::function<void()> onClosed) {
    SnackbarMessenger* messenger = snackbarMessengerOf(context);
    if (!messenger) {
        qCWarning(lcSnackbarMessenger).noquote()
            << "showSnackbarMessage(): no page frame to show a message in";
        return;
    }
    messenger->show(message, std::move(onClosed));
}

} // namespace vn_vedavodo
