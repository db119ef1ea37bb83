#pragma once

#include <QString>

#include <functional>

namespace vn_vedavodo {

class AppLocalizations;

// A service's texts for staff and the POS: in the UI language, or the English given with the key
// while no UI context exists (tests, start-up).
class UiTexts {
public:
    using Current = std::function<const AppLocalizations*()>;

    explicit UiTexts(Current current = {})
        : _current(std::move(current)) {}

    [[nodiscard]] QString operator()(QString (AppLocalizations::*key)() const, const char* english) const;
    // A text with one placeholder; `english` holds "%1" for it.
    [[nodiscard]] QString operator()(QString (AppLocalizations::*key)(const QString&) const,
                                     const QString& value, const char* english) const;

private:
    Current _current;
};

} // namespace vn_vedavodo
