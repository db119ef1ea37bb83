#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vn_vedavodo {

class AutostartService;

// An on/off switch.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToggleSwitch)

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Autostart:" and a switch showing the stored autostart flag. Turning it asks the application
// root to store the flag and tell the customer display; when the start at login could not
// follow, a line beside it says so.
class AutostartSwitchWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutostartSwitchWidget)

public:
    explicit AutostartSwitchWidget(QWidget* parent = nullptr);

    [[nodiscard]] ToggleSwitch* toggle() const { return _switch; }
    [[nodiscard]] QLabel* problem() const { return _problem; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();

    QLabel* _label;
    ToggleSwitch* _switch;
    QLabel* _problem;
    QPointer<AutostartService> _service;
};

} // namespace vn_vedavodo
