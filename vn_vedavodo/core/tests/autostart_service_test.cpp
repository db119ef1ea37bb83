#include "core/services/autostart_service.h"
#include "memory_key_value_store.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using vn_vedavodo::AutostartService;

namespace {

TEST(AutostartService, isOnByDefaultAndWritesTheDefaultBack) {
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository(store);
    AutostartService service(repository);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(store.values.value(QStringLiteral("autostart")), QVariant(true));
}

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

} // namespace
