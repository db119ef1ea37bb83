#pragma once

#include <QFrame>

class QLabel;

namespace vn_vedavodo {

// The footer of every page: the copyright line with the year of the local clock, read at each
// build.
class BottomBarWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BottomBarWidget)

public:
    explicit BottomBarWidget(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();

    QLabel* _label;
};

} // namespace vn_vedavodo
