/*
 * Checks the process-wide Globals object through one ordered run: absent at first, built on an
 * empty in-memory store, unchanged by a second initialize, then following later writes to its
 * settings. The steps share that one object, so their order matters.
 */
#include "core/globals.h"
#include "memory_key_value_store.h"

#include <gtest/gtest.h>

#include <QLocale>

using rodezer_ododod::AppLanguage;
using vn_vedavodo::Globals;

namespace {

TEST(Globals, buildsOnceOnAnEmptyStoreAndWritesBackTheDefaultsItReads) {
    // Holds only while nothing earlier in the same process has called initialize().
    EXPECT_EQ(Globals::instance(), nullptr);
    static MemoryKeyValueStore store;
    Globals::initialize(store);
    Globals* globals = Globals::instance();
    ASSERT_NE(globals, nullptr);
    // A first start takes this computer's language (German where the app is not written in it).
    const AppLanguage firstStart = AppLanguage::firstSpokenOf(QLocale::system().uiLanguages());
    EXPECT_EQ(globals->language(), firstStart);
    EXPECT_EQ(store.values.value(QStringLiteral("lang_code")), QVariant(firstStart.languageCode()));
    EXPECT_EQ(store.values.value(QStringLiteral("lang_country")), QVariant(firstStart.countryCode()));
    EXPECT_EQ(globals->contextService().buildContext(), nullptr);

    // Kept to compare addresses: a second initialize() with another store must leave both the
    // object and its repository in place.
    vn_storage_repository::VnStorageRepository* repository = &globals->storageRepository();
    static MemoryKeyValueStore other;
    Globals::initialize(other);
    EXPECT_EQ(Globals::instance(), globals);
    EXPECT_EQ(&Globals::instance()->storageRepository(), repository);

    (void)repository->setString(QStringLiteral("lang_code"), QStringLiteral("de"));
    (void)repository->setString(QStringLiteral("lang_country"), QStringLiteral("CH"));
    // The language follows the stored pair without a rebuild: "de" with "CH" gives
    // Schweizerdeutsch.
    EXPECT_EQ(globals->language(), AppLanguage::Schweizerdeutsch);

    QObject context;
    globals->contextService().registerContext(&context);
    EXPECT_EQ(globals->contextService().buildContext(), &context);
}

} // namespace
