/*
 * Tests the autostart switch on two levels: the flag kept through the storage repository, and the
 * desktop entry that makes the system start the app. Each test builds its repository on an
 * in-memory store and, where files matter, works in a temporary folder, so the user's own settings
 * and autostart folder stay untouched. The entry is first brought in line with the flag by
 * initialize(), and after that by each setEnabled() call.
 */
#include "core/services/autostart_service.h"
#include "memory_key_value_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vn_vedavodo::AutostartService;
using vn_vedavodo::createXdgAutostartEntry;

namespace {

// The store starts empty. Once isEnabled() has answered, the default must also stand in the store
// as an explicit true, not just be assumed on reading.
TEST(AutostartService, isOnByDefaultAndWritesTheDefaultBack) {
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository(store);
    AutostartService service(repository);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(store.values.value(QStringLiteral("autostart")), QVariant(true));
}

// Starts from a stored true, so that the first setEnabled(false) is a real change and the second
// is not: the signal count goes to 1 and stays there. The service is built without a desktop entry
// here, so only the flag is in play.
TEST(AutostartService, storesTheFlagAndNotifiesOnlyRealChanges) {
    MemoryKeyValueStore store;
    store.values.insert(QStringLiteral("autostart"), true);
    vn_storage_repository::VnStorageRepository repository(store);
    AutostartService service(repository);
    QSignalSpy changed(&service, &AutostartService::changed);

    service.setEnabled(false);
    EXPECT_FALSE(service.isEnabled());
    EXPECT_EQ(store.values.value(QStringLiteral("autostart")), QVariant(false));
    EXPECT_EQ(changed.count(), 1);

    service.setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.values.value(QStringLiteral("autostart")), QVariant(false));
}

// The switch keeps a desktop entry in the autostart folder: written at start while on, on the
// switch's every turn created and removed, with the running program as its command.
TEST(AutostartService, theEntryInTheAutostartFolderFollowsTheSwitch) {
    QTemporaryDir config;
    // This folder does not exist yet; only its parent does. Writing the entry therefore includes
    // creating the folder.
    const QString folder = config.filePath(QStringLiteral("autostart"));
    const QString entry = folder + QStringLiteral("/varnolt-store-app.desktop");
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository(store);
    // The space in the program's path is deliberate: it makes the quotes around the command,
    // checked further down, necessary.
    AutostartService service(repository,
                             createXdgAutostartEntry(folder, QStringLiteral("/opt/Varnolt Store/bin/app")));
    EXPECT_EQ(service.entryLocation(), entry);
    EXPECT_FALSE(QFile::exists(entry)) << "nothing is written before the start-up step";

    // Building the service touches no file; this call does the first write.
    service.initialize();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // The group header has to be the very first line, whereas the keys below may come in any
    // order. value(0) gives an empty array instead of failing if there are no lines.
    EXPECT_EQ(lines.value(0), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Name=Varnolt Store App"));
    EXPECT_TRUE(lines.contains("Exec=\"/opt/Varnolt Store/bin/app\""));

    EXPECT_TRUE(service.setEnabled(false));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(service.setEnabled(false)) << "removing an absent entry is no error";
    EXPECT_TRUE(service.setEnabled(true));
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(service.problem().isEmpty());

    // Off in the settings: the start-up step removes an entry left from before.
    (void)repository.setBool(QStringLiteral("autostart"), false);
    // A second service on the same repository plays the next program start. The flag was turned
    // off directly in the repository, behind the first service's back, so the entry is still there
    // until initialize() compares the two.
    AutostartService next(repository, createXdgAutostartEntry(folder, QStringLiteral("/usr/bin/app")));
    next.initialize();
    EXPECT_FALSE(QFile::exists(entry));
}

// Characters the desktop-entry format reserves are quoted and escaped in the command.
TEST(AutostartService, theCommandIsQuotedAsDesktopEntriesAsk) {
    // Two layers of escaping add up. Inside the quoted command a quote, dollar sign, backtick or
    // backslash gets a backslash, and the file's string format then doubles each backslash: `"`
    // ends as `\\"` and a single backslash as four. A percent sign would start a field code, so it
    // is doubled.
    const struct {
        const char* executable;
        const char* exec;
    } cases[] = {
        {"/usr/bin/varnolt-store-app", R"(Exec="/usr/bin/varnolt-store-app")"},
        {"/home/a b/app", R"(Exec="/home/a b/app")"},
        {R"(/x/"q"/$HOME/`c`/back\slash/100%)", R"(Exec="/x/\\"q\\"/\\$HOME/\\`c\\`/back\\\\slash/100%%")"},
    };
    for (const auto& c : cases) {
        // Split into lines so that contains() compares a complete line, with nothing before or
        // after the command.
        const QStringList lines =
            vn_vedavodo::autostartDesktopEntry(QString::fromUtf8(c.executable)).split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << c.executable << "\n"
                                                               << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// An autostart folder that cannot be written: the switch keeps the setting, reports the problem
// and logs it; nothing breaks.
TEST(AutostartService, anEntryThatCannotBeWrittenIsReported) {
    QTemporaryDir config;
    // A file where the folder should be: not even root can create the entry in it.
    const QString folder = config.filePath(QStringLiteral("autostart"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MemoryKeyValueStore store;
    // With the setting off, initialize() has no entry to write, so the blocked folder causes no
    // problem until the switch is turned on.
    store.values.insert(QStringLiteral("autostart"), false);
    vn_storage_repository::VnStorageRepository repository(store);
    AutostartService service(repository, createXdgAutostartEntry(folder, QStringLiteral("/usr/bin/app")));
    service.initialize();
    EXPECT_TRUE(service.problem().isEmpty());
    QSignalSpy changed(&service, &AutostartService::changed);

    // The result tells whether the entry could be written, not whether the setting was kept: it is
    // false here while isEnabled() is already true.
    EXPECT_FALSE(service.setEnabled(true));
    EXPECT_TRUE(service.isEnabled());
    EXPECT_TRUE(service.problem().contains(folder)) << service.problem().toStdString();
    EXPECT_EQ(changed.count(), 1);

    // With the blocking file gone, the folder can be created. The flag is already true, yet the
    // call must try the write again, and the signal comes because the problem text changes, not
    // the flag.
    QFile::remove(folder);
    EXPECT_TRUE(service.setEnabled(true));
    EXPECT_TRUE(service.problem().isEmpty());
    EXPECT_EQ(changed.count(), 2) << "the problem's end is news too";
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/varnolt-store-app.desktop")));
}

} // namespace
