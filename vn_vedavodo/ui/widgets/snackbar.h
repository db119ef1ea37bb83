#pragma once

#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>

class QLabel;

namespace vn_vedavodo {

// One message bar, as wide as its host allows and as high as its wrapped text needs. A click dismisses it;
// otherwise it closes after its display time.
class SnackBar final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackBar)

public:
    SnackBar(const QString& message, std::chrono::milliseconds displayTime, QWidget* parent);

    [[nodiscard]] QString message() const;
    // Hides the bar and reports `closed` once; the bar deletes itself afterwards.
    void dismiss();

signals:
    void closed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _label;
    bool _closed = false;
};

// The message area of one page frame: shows at most one bar, near the bottom of its host.
class SnackbarMessenger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackbarMessenger)

public:
    explicit SnackbarMessenger(QWidget* host);

    // Closes the bar being shown, if any, and shows `message`. `onClosed` runs once the new
    // bar has gone (timed out, dismissed or replaced by the next message), after the event
    // that closed it; it is dropped when the page frame goes first.
    void show(const QString& message, std::function<void()> onClosed = {});
    // Closes the bar being shown, if any.
    void hideCurrent();
    [[nodiscard]] SnackBar* current() const { return _current; }

    // Space kept free below the bar (the footer's height).
    void setBottomInset(int inset);
    // Places the bar within its host; the host calls this when its size changes.
    void place();

private:
    QWidget* _host;
    QPointer<SnackBar> _current;
    int _bottomInset = 0;
};

// Shows `message` in the message area of the page frame around `context` (or, for a context
// above the pages, of the page being shown), closing the message shown there first.
void showSnackbarMessage(QWidget* context, const QString& message, std::function<void()> onClosed = {});
// The message area for `context`, or nullptr when there is no page frame around it.
[[nodiscard]] SnackbarMessenger* snackbarMessengerOf(QWidget* context);

} // namespace vn_vedavodo
