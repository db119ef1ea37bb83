#pragma once

#include <QObject>
#include <QPointer>

namespace vn_vedavodo {

// Gives services a way to the user interface's context (for localized texts). Empty until the
// window has registered its context object; the registration is never undone.
class ContextService final {
public:
    void registerContext(QObject* context);
    // The registered context, or nullptr before the UI exists (or after it has gone).
    [[nodiscard]] QObject* buildContext() const;

private:
    QPointer<QObject> _context;
};

} // namespace vn_vedavodo
