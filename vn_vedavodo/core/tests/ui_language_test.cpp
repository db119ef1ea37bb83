// The UI language at start: the one staff chose, else on a first start the computer's own
// language when the app is written in it, else German.
#include "core/settings/ui_language.h"
#include "memory_key_value_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vn_vedavodo;
using rodezer_ododod::AppLanguage;
using vn_storage_repository::VnStorageRepository;

namespace {

// Run in a child process of this test program with the environment under test: the language a
// fresh profile starts in, as "<code>_<country>", and what the settings hold afterwards.
TEST(UiLanguageProbe, freshProfile) {
    if (qEnvironmentVariableIsEmpty("VN_UI_LANGUAGE_PROBE"))
        GTEST_SKIP() << "only run as the child of firstStartFollowsTheSystemLanguage";
    MemoryKeyValueStore store;
    VnStorageRepository settings(store);
    const AppLanguage language = storedUiLanguage(settings);
    std::printf("ui language: %s_%s stored: %s_%s\n", qPrintable(language.languageCode()),
                qPrintable(language.countryCode()), qPrintable(store.values.value("lang_code").toString()),
                qPrintable(store.values.value("lang_country").toString()));
}

TEST(UiLanguage, firstStartFollowsTheSystemLanguage) {
    const struct {
        const char* lcAll;
        const char* lang;
        const char* language;
        const char* expected;
    } cases[] = {
        {"", "en_GB.UTF-8", "", "en_GB"},
        {"", "en_US.UTF-8", "", "en_GB"},
        {"", "pl_PL.UTF-8", "", "de_DE"},
        {"", "pl_PL", "", "de_DE"},
        {"", "fr_CA.UTF-8", "", "fr_FR"},
        {"", "it_IT.UTF-8", "", "it_IT"},
        {"", "es_ES.UTF-8", "", "es_ES"},
        {"", "nl_BE.UTF-8", "", "nl_NL"},
        {"", "cs_CZ.UTF-8", "", "cs_CZ"},
        {"", "de_AT.UTF-8", "", "de_DE"},
        {"", "de_CH.UTF-8", "", "de_CH"},
        {"", "C.UTF-8", "", "de_DE"},
        {"", "", "", "de_DE"},
        // LC_ALL outranks LANG.
        {"nl_NL.UTF-8", "en_GB.UTF-8", "", "nl_NL"},
        // LANGUAGE lists the preferred languages: the first the app is written in wins.
        {"", "pl_PL.UTF-8", "pl:fr", "fr_FR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + c.lcAll + " LANG=" + c.lang + " LANGUAGE=" + c.language);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        const auto set = [&](const char* name, const char* value) {
            if (*value != '\0')
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        set("LC_ALL", c.lcAll);
        set("LANG", c.lang);
        set("LANGUAGE", c.language);
        environment.insert(QStringLiteral("VN_UI_LANGUAGE_PROBE"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=UiLanguageProbe.freshProfile")});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_TRUE(output.contains(QStringLiteral("ui language: %1 stored: %1").arg(expected)))
            << output.toStdString();
    }
}

TEST(UiLanguage, aStoredChoiceOutranksTheSystemLanguage) {
    const struct {
        const char* code;
        const char* country;
        AppLanguage system;
        AppLanguage expected;
    } cases[] = {
        {"fr", "FR", AppLanguage::English, AppLanguage::Francais},
        {"de", "DE", AppLanguage::English, AppLanguage::Deutsch},
        {"de", "CH", AppLanguage::Czech, AppLanguage::Schweizerdeutsch},
        // A stored language without its country: that language, not the system's country.
        {"nl", nullptr, AppLanguage::English, AppLanguage::Nederlands},
        {"de", nullptr, AppLanguage::Schweizerdeutsch, AppLanguage::Schweizerdeutsch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "_" + (c.country ? c.country : "-"));
        MemoryKeyValueStore store;
        store.values.insert(QStringLiteral("lang_code"), QString::fromLatin1(c.code));
        if (c.country)
            store.values.insert(QStringLiteral("lang_country"), QString::fromLatin1(c.country));
        VnStorageRepository settings(store);
        EXPECT_EQ(storedUiLanguage(settings, c.system).toString(), c.expected.toString());
        EXPECT_EQ(store.values.value(QStringLiteral("lang_code")).toString(), QString::fromLatin1(c.code));
    }
}

} // namespace
