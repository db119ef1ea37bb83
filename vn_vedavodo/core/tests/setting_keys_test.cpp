// The table of settings: each key reads its default from an empty preferences file, keeps the
// type of its value in the file, and names a setting that no other key names.
#include "core/settings/setting_keys.h"
#include "test_support.h"
#include "vn_storage_repository/preferences_key_value_store.h"
#include "vn_storage_repository/storage_repository.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

using namespace vn_vedavodo;
using vn_storage_repository::PreferencesKeyValueStore;
using vn_storage_repository::PreferencesStore;
using vn_storage_repository::SettingKey;
using vn_storage_repository::SettingType;
using vn_storage_repository::VnStorageRepository;

namespace {

bool await(QFuture<bool> future) {
    vn::test::waitUntil([&] { return future.isFinished(); });
    return future.isFinished() && future.result();
}

template <typename F> void forEachSetting(F&& f) {
    std::apply([&](const auto&... key) { (f(key), ...); }, settings::all);
}

// A value of the key's type that is not its default.
template <typename T> T otherValue(const SettingKey<T>& key) {
    if constexpr (std::is_same_v<T, bool>)
        return !key.defaultValue;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return key.defaultValue + 17;
    else
        return key.fallback() + QStringLiteral("-ä");
}

// Which of the store's typed reads finds the key: exactly the one of its type, or none.
std::vector<SettingType> typesFound(const PreferencesKeyValueStore& store, const QString& name) {
    std::vector<SettingType> found;
    if (store.getInt(name))
        found.push_back(SettingType::integer);
    if (store.getBool(name))
        found.push_back(SettingType::boolean);
    if (store.getString(name))
        found.push_back(SettingType::text);
    return found;
}

class SettingKeys : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("config/preferences.json")); }
};

TEST_F(SettingKeys, defaultsAreWrittenWithTheirTypeAndWrittenValuesComeBackAfterARestart) {
    {
        PreferencesStore prefs(path());
        PreferencesKeyValueStore store(prefs);
        VnStorageRepository repository(store);
        forEachSetting([&](const auto& key) {
            SCOPED_TRACE(key.name);
            EXPECT_EQ(repository.initAndGet(key), key.fallback());
            EXPECT_EQ(typesFound(store, key.key()), std::vector<SettingType>{key.type});
        });
    }
    {
        PreferencesStore prefs(path());
        PreferencesKeyValueStore store(prefs);
        VnStorageRepository repository(store);
        forEachSetting([&](const auto& key) {
            SCOPED_TRACE(key.name);
            EXPECT_EQ(repository.initAndGet(key), key.fallback()); // the default as written, not a new one
            EXPECT_TRUE(await(repository.set(key, otherValue(key))));
        });
    }
    PreferencesStore prefs(path());
    PreferencesKeyValueStore store(prefs);
    VnStorageRepository repository(store);
    forEachSetting([&](const auto& key) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(typesFound(store, key.key()), std::vector<SettingType>{key.type});
        EXPECT_EQ(repository.initAndGet(key), otherValue(key));
    });
}

// A default drawn at run time is written once; later reads keep it, whatever they would draw.
TEST_F(SettingKeys, aDrawnDefaultIsKept) {
    PreferencesStore prefs(path());
    PreferencesKeyValueStore store(prefs);
    VnStorageRepository repository(store);
    EXPECT_EQ(repository.initAndGet(settings::cashGuardDefaultPassword, QStringLiteral("4711")),
              QStringLiteral("4711"));
    VnStorageRepository later(store);
    EXPECT_EQ(later.initAndGet(settings::cashGuardDefaultPassword, QStringLiteral("0815")),
              QStringLiteral("4711"));
}

// Installed preferences files hold these names with these types; a key of the table that reads
// another name or type would lose what staff have set.
TEST(SettingKeyTable, namesAndTypesOfInstalledFilesAreUniqueAndKept) {
    struct Installed {
        const char* name;
        SettingType type;
    };
    const Installed installed[] = {
        {"http_port", SettingType::integer},
        {"http_allowed_origins", SettingType::text},
        {"lang_code", SettingType::text},
        {"lang_country", SettingType::text},
        {"currency_code", SettingType::text},
        {"zvt_trace", SettingType::boolean},
        {"autostart", SettingType::boolean},
        {"cashguard_config", SettingType::text},
        {"cashguard_sim_mode", SettingType::boolean},
        {"cashguard_default_password", SettingType::text},
        {"dashboard_tab_index", SettingType::integer},
    };
    QSet<QString> names;
    forEachSetting([&](const auto& key) {
        SCOPED_TRACE(key.name);
        EXPECT_FALSE(names.contains(key.key())) << "two keys name one setting";
        names.insert(key.key());
        EXPECT_FALSE(key.key().startsWith(QLatin1String("uuid_nodeid_b")))
            << "the identifier generator's setting";
        const auto it = std::find_if(std::begin(installed), std::end(installed),
                                     [&](const Installed& i) { return key.key() == QLatin1String(i.name); });
        ASSERT_NE(it, std::end(installed)) << "a setting installed files do not have: add it to this list";
        EXPECT_EQ(it->type, key.type);
    });
    for (const Installed& i : installed)
        EXPECT_TRUE(names.contains(QLatin1String(i.name))) << i.name << " is missing from the table";
}

} // namespace
