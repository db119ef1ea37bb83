#pragma once

#include "core/globals.h"
#include "core/security/memory_secure_store.h"
#include "core/services/autostart_service.h"
#include "memory_key_value_store.h"
#include "rodezer_ododod/config/app_language.h"
#include "test_support.h"
#include "ui/app.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/snackbar.h"

#include <QTemporaryDir>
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

// The UI language as the registry's settings say, while a registry exists (the wiring points
// the source at its registry, which a case's own registry outlives only until its end).
inline void useRegistryLanguage() {
    vn_vedavodo::setUiLanguageSource([] {
        const vn_vedavodo::Globals* globals = vn_vedavodo::Globals::instance();
        return globals ? globals->language() : rodezer_ododod::AppLanguage::Deutsch;
    });
}

// A registry of the test case's own: settings in memory, an in-memory keychain and a temporary
// documents folder, torn down with the case, so that the cases of one program share no
// services, settings or files. Files a case wants to find at start go into `documents()`
// before `build`.
class CaseRegistry {
public:
    CaseRegistry() = default;
    CaseRegistry(const CaseRegistry&) = delete;
    CaseRegistry& operator=(const CaseRegistry&) = delete;
    ~CaseRegistry() {
        useRegistryLanguage();
        if (_built)
            vn_vedavodo::Globals::reset();
    }

    [[nodiscard]] QString documents() const { return _documents.path(); }

    vn_vedavodo::Globals& build(vn_vedavodo::GlobalsOptions options = {}) {
        EXPECT_EQ(vn_vedavodo::Globals::instance(), nullptr) << "an earlier registry is still there";
        options.documentsDirectory = documents();
        options.secureStore = std::make_unique<vn_vedavodo::MemorySecureStore>();
        vn_vedavodo::Globals::initialize(_settings, std::move(options));
        useRegistryLanguage();
        _built = true;
        return *vn_vedavodo::Globals::instance();
    }

private:
    MemoryKeyValueStore _settings;
    QTemporaryDir _documents;
    bool _built = false;
};

// The registry of this test process, on an in-memory settings store, unless the case has built
// its own (`CaseRegistry`).
inline MemoryKeyValueStore& uiSettingsStore() {
    static MemoryKeyValueStore store;
    static const bool initialized = [] {
        vn_vedavodo::Globals::initialize(store);
        useRegistryLanguage();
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
    void openWindow(rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English,
                    std::unique_ptr<vn_vedavodo::AutostartEntry> autostartEntry = nullptr) {
        storeLanguage(language);
        autostart =
            std::make_unique<vn_vedavodo::AutostartService>(uiRepository(), std::move(autostartEntry));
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

// The message shown in the page's message area, or "" when none.
inline QString snackbarText(QWidget* page) {
    vn_vedavodo::SnackbarMessenger* messenger = vn_vedavodo::snackbarMessengerOf(page);
    return messenger && messenger->current() ? messenger->current()->message() : QString();
}

} // namespace vn::test
