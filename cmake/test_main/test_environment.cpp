/*
 * Gives a test process a throwaway home by creating a temporary folder and pointing environment
 * variables at paths inside it.
 */
#include "test_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace vn::test {

QString isolateHome() {
    // Static, so the folder lasts until the process exits; a second call replaces it and removes
    // the earlier one.
    static std::unique_ptr<QTemporaryDir> home;
    home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vn-test-XXXXXX"));
    const QString root = home->path();
    const auto set = [&root](const char* name, const QString& sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        qputenv(name, path.toLocal8Bit());
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    return root;
}

} // namespace vn::test
