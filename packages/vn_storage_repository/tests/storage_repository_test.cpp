/*
 * These tests drive VnStorageRepository twice over: on an in-memory store whose contents, write
 * count and failures the test controls, and on preferences files in a temporary folder. The first
 * group checks what the repository returns and what it leaves in the store. The second goes
 * through PreferencesStore and PreferencesKeyValueStore to check what survives on disk. Writes
 * come back as futures, so a test must wait for one before judging its result.
 */
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_storage_repository/preferences_key_value_store.h"
#include "vn_storage_repository/storage_repository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vn_storage_repository::PreferencesKeyValueStore;
using vn_storage_repository::PreferencesStore;
using vn_storage_repository::VnStorageRepository;

namespace {

// isFinished() is asked again after the wait because result() blocks on an unfinished future; a
// write that never completes thus counts as false.
bool await(QFuture<bool> future) {
    vn::test::waitUntil([&] { return future.isFinished(); });
    return future.isFinished() && future.result();
}

// Each read of an absent key must also store its default, so three reads leave exactly three
// entries.
TEST(VnStorageRepository, defaultsAreWrittenBackOnEmptyStore) {
    MemoryKeyValueStore store;
    VnStorageRepository repository(store);
    EXPECT_EQ(repository.initAndGetInt(QStringLiteral("http_port"), 3060), 3060);
    EXPECT_EQ(store.values.value(QStringLiteral("http_port")).value<qint64>(), 3060);
    EXPECT_EQ(repository.initAndGetString(QStringLiteral("lang_code"), QStringLiteral("de")),
              QStringLiteral("de"));
    EXPECT_TRUE(repository.initAndGetBool(QStringLiteral("autostart"), true));
    EXPECT_EQ(store.values.size(), 3);
}

// The text "8080" looks like a number but is not converted: the caller gets 3060, and the zero
// write count proves that the stored text was not replaced.
TEST(VnStorageRepository, mistypedValueGivesDefaultAndIsKept) {
    MemoryKeyValueStore store;
    store.values.insert(QStringLiteral("http_port"), QStringLiteral("8080"));
    VnStorageRepository repository(store);
    EXPECT_EQ(repository.initAndGetInt(QStringLiteral("http_port"), 3060), 3060);
    EXPECT_EQ(store.values.value(QStringLiteral("http_port")), QVariant(QStringLiteral("8080")));
    EXPECT_EQ(store.writes, 0);
}

// The second read must give "it", which was put into the store behind the repository's back; a
// value remembered from the first read would still give "fr".
TEST(VnStorageRepository, storedValuesAreReadAnewUntilWrittenThroughRepository) {
    MemoryKeyValueStore store;
    store.values.insert(QStringLiteral("lang_code"), QStringLiteral("fr"));
    VnStorageRepository repository(store);
    EXPECT_EQ(repository.initAndGetString(QStringLiteral("lang_code"), QStringLiteral("de")),
              QStringLiteral("fr"));
    store.values.insert(QStringLiteral("lang_code"), QStringLiteral("it"));
    EXPECT_EQ(repository.initAndGetString(QStringLiteral("lang_code"), QStringLiteral("de")),
              QStringLiteral("it"));
}

// A written value must be readable before its write has finished, and must stay readable in the
// repository even when the store refuses it.
TEST(VnStorageRepository, writesAreVisibleAtOnceAndReportFailure) {
    MemoryKeyValueStore store;
    VnStorageRepository repository(store);
    store.failWrites = true;
    QFuture<bool> write = repository.setBool(QStringLiteral("cashguard_sim_mode"), true);
    // Read before the write is awaited, and with no default given, so true can only come from the
    // pending write.
    EXPECT_TRUE(repository.initAndGetBool(QStringLiteral("cashguard_sim_mode")));
    EXPECT_FALSE(await(write));
    EXPECT_FALSE(await(repository.setIntAndWait(QStringLiteral("http_port"), 8080)));
    // The write of 8080 failed, yet the repository still answers 8080 and not the default 3060.
    EXPECT_EQ(repository.initAndGetInt(QStringLiteral("http_port"), 3060), 8080);
    store.failWrites = false;
    EXPECT_TRUE(await(repository.setIntAndWait(QStringLiteral("http_port"), 8081)));
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary folder. The
// "config" subfolder does not exist at first, which leaves a test free to put something else
// there.
class PreferencesFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("config/preferences.json")); }
};

TEST_F(PreferencesFile, keepsTypesAcrossRestarts) {
    {
        // The inner scope destroys the first set of objects before the second set opens the same
        // file, which stands in for a restart.
        PreferencesStore prefs(path());
        PreferencesKeyValueStore store(prefs);
        VnStorageRepository repository(store);
        repository.initAndGetInt(QStringLiteral("http_port"), 3060);
        repository.initAndGetBool(QStringLiteral("autostart"), true);
        EXPECT_TRUE(await(repository.setString(QStringLiteral("lang_code"), QStringLiteral("12"))));
    }
    PreferencesStore prefs(path());
    PreferencesKeyValueStore store(prefs);
    EXPECT_EQ(store.getInt(QStringLiteral("http_port")), 3060);
    EXPECT_EQ(store.getBool(QStringLiteral("autostart")), true);
    EXPECT_EQ(store.getString(QStringLiteral("lang_code")), QStringLiteral("12"));
    VnStorageRepository repository(store);
    // "12" was saved as a string and must come back as one: asking for it as an integer gives the
    // default 7 and leaves the text in place.
    EXPECT_EQ(repository.initAndGetInt(QStringLiteral("lang_code"), 7), 7);
    EXPECT_EQ(store.getString(QStringLiteral("lang_code")), QStringLiteral("12"));
}

TEST_F(PreferencesFile, unwritableLocationCompletesWithFalse) {
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    PreferencesStore prefs(path());
    PreferencesKeyValueStore store(prefs);
    // The path needs "config" to be a folder, so the write cannot succeed; the future must still
    // finish, with false.
    EXPECT_FALSE(await(store.setInt(QStringLiteral("http_port"), 1)));
}

TEST_F(PreferencesFile, unreadableFileIsMovedAsideNotOverwritten) {
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    QFile broken(path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    broken.close();
    PreferencesStore prefs(path());
    // The broken file yields no entries, and by the time this lookup returns the file must already
    // have been renamed.
    EXPECT_EQ(prefs.find(QStringLiteral("x")), nullptr);
    const QStringList aside = QDir(dir.filePath(QStringLiteral("config")))
                                  .entryList({QStringLiteral("preferences.json.unreadable-*")});
    // ASSERT stops the test here if nothing was moved, since first() on an empty list is not
    // allowed.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(QStringLiteral("config/") + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{not json"));
}

} // namespace
