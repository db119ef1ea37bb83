#pragma once

#include "core/globals.h"
#include "core/services/autostart_service.h"
#include "memory_key_value_store.h"
#include "rodezer_ododod/config/app_language.h"
#include "test_support.h"
#include "ui/app.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Waits until `condition` holds and fails the test when the time runs out first. (QtTest's
// QTRY_* macros report to QtTest, which GoogleTest does not hear: a failed QTRY passes.)
#define VN_EXPECT_EVENTUALLY(condition)                                                                      \
    EXPECT_TRUE(vn::test::waitUntil([&] { return static_cast<bool>(condition); }))                           \
        << "never held: " #condition
#define VN_ASSERT_EVENTUALLY(condition)                                                                      \
    ASSERT_TRUE(vn::test::waitUntil([&] { return static_cast<bool>(condition); }))                           \
        << "never held: " #condition

namespace vn::test {

// The registry of this test process, on an in-memory settings store.
inline MemoryKeyValueStore& uiSettingsStore() {
    static MemoryKeyValueStore store;
    static const bool initialized = [] {
        vn_vedavodo::Globals::initialize(store);
        vn_vedavodo::setUiLanguageSource([] { return vn_vedavodo::Globals::instance()->language(); });
        return true;
    }();
    (void)initialized;
    return store;
}

inline vn_storage_repository::VnStorageRepository& uiRepository() {
    uiSettingsStore();
    return vn_vedavodo::Globals::instance()->storageRepository();
}

inline void storeLanguage(rodezer_ododod::AppLanguage language) {
    (void)uiRepository().setString(QStringLiteral("lang_code"), language.languageCode());
    (void)uiRepository().setString(QStringLiteral("lang_country"), language.countryCode());
}

// A shown main window in a chosen language, with a short message time and "Exit" caught.
class AppWindowTest : public ::testing::Test {
protected:
    void openWindow(rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English) {
        storeLanguage(language);
        autostart = std::make_unique<vn_vedavodo::AutostartService>(uiRepository());
        app = std::make_unique<vn_vedavodo::AppWidget>(
            *autostart, vn_vedavodo::UiTimings{std::chrono::milliseconds(300)});
        app->setQuitHandler([this] { ++quitRequests; });
        app->setShellServices({uiRepository(), vn_vedavodo::Globals::instance()->contextService()});
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }

    void TearDown() override {
        app.reset();
        autostart.reset();
    }

    [[nodiscard]] QWidget* page() const { return app->currentPage(); }
    [[nodiscard]] vn_vedavodo::AppScaffold* scaffold() const {
        return page()->findChild<vn_vedavodo::AppScaffold*>();
    }
    template <typename T = QWidget> [[nodiscard]] T* find(const QString& objectName) const {
        return page()->findChild<T*>(objectName);
    }

    std::unique_ptr<vn_vedavodo::AutostartService> autostart;
    std::unique_ptr<vn_vedavodo::AppWidget> app;
    int quitRequests = 0;
};

} // namespace vn::test
