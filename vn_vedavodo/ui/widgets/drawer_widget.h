#pragma once

#include "ui/routes.h"

#include <QFrame>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace vn_vedavodo {

// The navigation drawer: the KORVA icon, the version text and one entry per page plus "Exit".
// An entry replaces the current page with a fresh one of its route; "Exit" asks whether to quit.
class DrawerWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawerWidget)

public:
    explicit DrawerWidget(QWidget* parent = nullptr);

    // The entry of a route, or of "Exit" for nothing.
    [[nodiscard]] QPushButton* entry(std::optional<AppRoute> route) const;
    [[nodiscard]] QStringList entryTexts() const;

signals:
    // An entry was tapped; the frame closes the drawer.
    void entryChosen();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Entry {
        std::optional<AppRoute> route;
        QPushButton* button;
    };

    void build();
    void choose(std::optional<AppRoute> route);

    std::vector<Entry> _entries;
};

} // namespace vn_vedavodo
