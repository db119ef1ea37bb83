#pragma once

#include <QWidget>

namespace vn_vedavodo {

class ContextService;

// Wraps the app's page frame without adding anything to the screen, and gives services a way
// into the user interface: when it is first shown, it registers itself with the
// ContextService it is given. Services ask it for the current locale ("localeName", e.g. "de_CH", for
// lookupAppLocalizations) and can show a message on the current page.
class ContextManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContextManager)
    Q_PROPERTY(QString localeName READ localeName)

public:
    explicit ContextManager(QWidget* child, QWidget* parent = nullptr);

    [[nodiscard]] QString localeName() const;
    Q_INVOKABLE void showSnackbarMessage(const QString& message);
    [[nodiscard]] bool registered() const { return _registered; }
    // Registers with `service` once shown (at once when already shown).
    void registerWith(ContextService& service);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _registerIfShown();

    ContextService* _service = nullptr;
    bool _registered = false;
};

} // namespace vn_vedavodo
