#pragma once

#include <QString>

#include <memory>

namespace vn_vedavodo {

// The platform's record that starts the app at login. Linux: a desktop entry in the user's XDG
// autostart folder. Other platforms have none here (macOS and Windows: the installer's job).
class AutostartEntry {
public:
    AutostartEntry() = default;
    virtual ~AutostartEntry() = default;
    AutostartEntry(const AutostartEntry&) = delete;
    AutostartEntry& operator=(const AutostartEntry&) = delete;

    // Where the entry lives; empty when the platform keeps none.
    [[nodiscard]] virtual QString location() const = 0;
    // Creates (or brings up to date) or removes the entry; the problem, empty when it worked.
    [[nodiscard]] virtual QString apply(bool enabled) = 0;
};

// The file name of the desktop entry the package installs, and the autostart entry's.
inline constexpr const char* desktopEntryName = "varnolt-store-app.desktop";

// The desktop entry that starts `executable` (quoted as the desktop-entry format asks).
[[nodiscard]] QString autostartDesktopEntry(const QString& executable);

// A desktop entry `desktopEntryName` in `autostartDirectory` starting `executable`.
[[nodiscard]] std::unique_ptr<AutostartEntry> createXdgAutostartEntry(const QString& autostartDirectory,
                                                                      const QString& executable);

// This platform's entry for the running program: on Linux in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when unset); elsewhere one that keeps nothing.
[[nodiscard]] std::unique_ptr<AutostartEntry> createPlatformAutostartEntry();

} // namespace vn_vedavodo
