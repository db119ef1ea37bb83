#pragma once

#include <QWidget>

class QToolButton;

namespace vn_vedavodo {

class BottomBarWidget;
class DrawerWidget;
class SnackbarMessenger;

// The frame of every page: the app bar (drawer button, KORVA logo, language switcher and
// autostart switch), the page content, the footer, the navigation drawer that slides over the
// page (dimming it) and the page's message area.
class AppScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppScaffold)

public:
    explicit AppScaffold(QWidget* body, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* body() const { return _body; }
    [[nodiscard]] DrawerWidget* drawer() const { return _drawer; }
    [[nodiscard]] SnackbarMessenger* messenger() const { return _messenger; }

    void openDrawer();
    void closeDrawer();
    [[nodiscard]] bool isDrawerOpen() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();

    QWidget* _body;
    QToolButton* _drawerButton;
    BottomBarWidget* _bottomBar;
    QWidget* _scrim;
    DrawerWidget* _drawer;
    SnackbarMessenger* _messenger;
};

} // namespace vn_vedavodo
