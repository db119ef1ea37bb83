// The information page: its rows, copying a value and the masking of secrets.
#include "ui_test_support.h"

#include "ui/pages/app_information.h"
#include "ui/pages/process_environment.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"
#include "vn_version/version.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTableWidget>

#include <string>

using namespace vn_vedavodo;

namespace {

// The version as the app shows it, put together from its parts: "v<major>.<minor>.<patch> build <n>".
std::string versionText() {
    return "v" + std::to_string(vn_version::major) + "." + std::to_string(vn_version::minor) + "." +
           std::to_string(vn_version::patch) + " build " + std::to_string(vn_version::buildNumber);
}

class AppInformationTest : public vn::test::AppWindowTest {
protected:
    void openInformation(AppInformationSources sources = {},
                         rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English) {
        openWindow(language);
        app->setInformationSources(std::move(sources));
        app->openRoute(AppRoute::info);
        information = qobject_cast<AppInformation*>(page());
        ASSERT_NE(information, nullptr);
    }
    [[nodiscard]] QTableWidget* table() const { return information->table(); }
    void showSupportDetails(bool on = true) {
        if (information->supportDetailsSwitch()->isChecked() != on)
            QTest::mouseClick(information->supportDetailsSwitch(), Qt::LeftButton);
        ASSERT_EQ(information->supportDetailsSwitch()->isChecked(), on);
    }
    [[nodiscard]] int rowOf(const QString& property) const {
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (table()->item(row, 0)->text() == property)
                return row;
        }
        return -1;
    }
    [[nodiscard]] QString valueOf(const QString& property) const {
        const int row = rowOf(property);
        return row < 0 ? QStringLiteral("<missing>") : table()->item(row, 1)->text();
    }
    void clickCell(int row, int column) {
        QTableWidgetItem* item = table()->item(row, column);
        table()->scrollToItem(item);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualItemRect(item).center());
    }
    [[nodiscard]] QString shownMessage() const {
        SnackBar* bar = scaffold()->messenger()->current();
        return bar ? bar->message() : QString();
    }

    AppInformation* information = nullptr;
};

TEST_F(AppInformationTest, showsTheRunTimeFactsFromItsSources) {
    const struct {
        bool installed;
        bool listening;
        QString easyZvt;
        QString http;
        QString url;
    } cases[] = {
        {false, false, QStringLiteral("No"), QStringLiteral("No"), QString()},
        {true, true, QStringLiteral("Yes"), QStringLiteral("Yes"), QStringLiteral("http://127.0.0.1:3060/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.http.toStdString());
        openInformation(
            {.easyZvtInstalled = [&] { return c.installed; },
             .httpListening = [&] { return c.listening; },
             .httpLink = [] { return QStringLiteral("http://127.0.0.1:3060/"); },
             .platformVersion = {},
             .autostartEntry = [] { return QStringLiteral("/home/u/.config/autostart/x.desktop"); },
             .dataFolder = [] { return QStringLiteral("/home/u/Documents"); },
             .httpPort = [] { return 3060; }});
        // The app's own facts, in this order, and nothing else until support asks for more.
        QStringList properties;
        for (int row = 0; row < table()->rowCount(); ++row)
            properties << table()->item(row, 0)->text();
        QStringList expected{QStringLiteral("App version"),      QStringLiteral("App path"),
                             QStringLiteral("Data folder"),      QStringLiteral("Log file"),
                             QStringLiteral("HTTP port"),        QStringLiteral("HTTP service running"),
                             QStringLiteral("HTTP Service URL"), QStringLiteral("easyZVT-Installed"),
                             QStringLiteral("Operating System"), QStringLiteral("Autostart entry")};
#if defined(Q_OS_WIN)
        expected.insert(9, QStringLiteral("Windows Build Number"));
#endif
        EXPECT_EQ(properties, expected);
        EXPECT_EQ(table()->item(0, 1)->text(), QString::fromStdString(versionText()));
        EXPECT_EQ(valueOf(QStringLiteral("App path")), QCoreApplication::applicationFilePath());
        EXPECT_EQ(valueOf(QStringLiteral("Data folder")), QStringLiteral("/home/u/Documents"));
        EXPECT_EQ(valueOf(QStringLiteral("HTTP port")), QStringLiteral("3060"));
        EXPECT_EQ(valueOf(QStringLiteral("easyZVT-Installed")), c.easyZvt);
        EXPECT_EQ(valueOf(QStringLiteral("HTTP service running")), c.http);
        EXPECT_EQ(valueOf(QStringLiteral("HTTP Service URL")), c.url);
        EXPECT_EQ(valueOf(QStringLiteral("Operating System")), QString());
        EXPECT_EQ(valueOf(QStringLiteral("Autostart entry")),
                  QStringLiteral("/home/u/.config/autostart/x.desktop"));
        app.reset();
    }
}

TEST_F(AppInformationTest, theOperatingSystemArrivesLaterAndAnAnswerForAGonePageIsIgnored) {
    std::function<void(const QString&)> answer;
    openInformation({.platformVersion = [&](auto callback) { answer = std::move(callback); }});
    ASSERT_TRUE(answer);
    EXPECT_EQ(valueOf(QStringLiteral("Operating System")), QString());
    answer(QStringLiteral("Linux 6.1"));
    EXPECT_EQ(valueOf(QStringLiteral("Operating System")), QStringLiteral("Linux 6.1"));

    QPointer<AppInformation> old = information;
    std::function<void(const QString&)> stale = std::exchange(answer, {});
    app->openRoute(AppRoute::info);
    VN_EXPECT_EVENTUALLY(old.isNull());
    stale(QStringLiteral("too late"));
    information = qobject_cast<AppInformation*>(page());
    answer(QStringLiteral("Linux 6.2"));
    EXPECT_EQ(valueOf(QStringLiteral("Operating System")), QStringLiteral("Linux 6.2"));
}

TEST_F(AppInformationTest, tappingEitherCellCopiesTheValueAndSaysSo) {
    openInformation();
    const int row = rowOf(QStringLiteral("App path"));
    for (const int column : {0, 1}) {
        QGuiApplication::clipboard()->clear();
        clickCell(row, column);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QCoreApplication::applicationFilePath());
        EXPECT_EQ(shownMessage(), QStringLiteral("App path copied."));
    }
}

// The environment is for support: hidden whenever the page opens, shown and hidden again by the
// switch, and the app's own facts stay first.
TEST_F(AppInformationTest, theEnvironmentShowsOnlyWhileTheSupportSwitchIsOn) {
    qputenv("VN_TEST_PLAIN", "visible");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        openInformation();
        EXPECT_FALSE(information->supportDetailsSwitch()->isChecked());
        EXPECT_EQ(rowOf(QStringLiteral("HOME")), -1);
        EXPECT_EQ(rowOf(QStringLiteral("VN_TEST_PLAIN")), -1);
        const int facts = table()->rowCount();
        showSupportDetails();
        EXPECT_EQ(valueOf(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
        EXPECT_EQ(valueOf(QStringLiteral("VN_TEST_PLAIN")), QStringLiteral("visible"));
        EXPECT_GE(rowOf(QStringLiteral("HOME")), facts);
        EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("App version"));
        if (opening == 0) {
            showSupportDetails(false);
            EXPECT_EQ(rowOf(QStringLiteral("HOME")), -1);
            EXPECT_EQ(table()->rowCount(), facts);
        }
        app.reset();
    }
}

TEST(EnvironmentValues, credentialsInUrlsAreMaskedAndNothingElse) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"http://user:pa55@proxy.example.com:3128", "http://user:***@proxy.example.com:3128"},
        {"https://user:pa55@proxy.example.com:3128/", "https://user:***@proxy.example.com:3128/"},
        {"http://ghp_t0ken@github.com/org/repo.git", "http://***@github.com/org/repo.git"},
        {"socks5://u:p@ss@10.0.0.1:1080", "socks5://u:***@10.0.0.1:1080"},
        {"postgres://app:pa55@db/prod?sslmode=require", "postgres://app:***@db/prod?sslmode=require"},
        // Several URLs in one value, in lists and in longer texts.
        {"http://a:one@p1:8080,https://b:two@p2:8443", "http://a:***@p1:8080,https://b:***@p2:8443"},
        {"http://a:one@p1 https://b:two@p2;ftp://c:three@p3",
         "http://a:***@p1 https://b:***@p2;ftp://c:***@p3"},
        {"--proxy=http://a:one@p1 --verbose", "--proxy=http://a:***@p1 --verbose"},
        {"https://site/login?next=http://a:one@p2/x", "https://site/login?next=http://a:***@p2/x"},
        // A proxy written without its scheme.
        {"user:pa55@proxy:3128", "user:***@proxy:3128"},
        // Nothing to mask.
        {"a@b", "a@b"},
        {"kasse@laden.example, chef@laden.example", "kasse@laden.example, chef@laden.example"},
        {"mailto:kasse@laden.example", "mailto:kasse@laden.example"},
        {"http://proxy.example.com:3128", "http://proxy.example.com:3128"},
        {"https://example.com/@team", "https://example.com/@team"},
        {"localhost,127.0.0.1,.example.com", "localhost,127.0.0.1,.example.com"},
        {"/usr/local/bin:/usr/bin", "/usr/local/bin:/usr/bin"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskUrlCredentials(QString::fromUtf8(c.value)), QString::fromUtf8(c.shown)) << c.value;
}

TEST_F(AppInformationTest, secretValuesAreShownAndCopiedMasked) {
    const QByteArray secret = "s3cr3t-value-123";
    for (const char* name : {"VN_TEST_API_TOKEN", "vn_test_db_password", "VN_TEST_PASSWD",
                             "VN_TEST_CLIENT_SECRET", "VN_TEST_SSH_KEY", "VN_TEST_CREDENTIALS"})
        qputenv(name, secret);
    qputenv("VN_TEST_PLAIN", "visible");
    // A password in a URL under a name that says nothing of secrets, as proxy settings hold.
    qputenv("vn_test_http_proxy", "http://kasse:" + secret + "@proxy.example.com:3128");
    qputenv("VN_TEST_MIRRORS", "https://m1.example.com https://dl:" + secret + "@m2.example.com/x");
    openInformation();
    showSupportDetails();

    for (const char* name : {"VN_TEST_API_TOKEN", "vn_test_db_password", "VN_TEST_PASSWD",
                             "VN_TEST_CLIENT_SECRET", "VN_TEST_SSH_KEY", "VN_TEST_CREDENTIALS"})
        EXPECT_EQ(valueOf(QString::fromLatin1(name)), AppInformation::maskedValue()) << name;
    EXPECT_EQ(valueOf(QStringLiteral("VN_TEST_PLAIN")), QStringLiteral("visible"));
    EXPECT_EQ(valueOf(QStringLiteral("vn_test_http_proxy")),
              QStringLiteral("http://kasse:***@proxy.example.com:3128"));
    // No text anywhere on the page holds the secret.
    for (int row = 0; row < table()->rowCount(); ++row)
        EXPECT_FALSE(table()->item(row, 1)->text().contains(QString::fromLatin1(secret))) << row;
    for (const QLabel* label : information->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QString::fromLatin1(secret)))
            << label->objectName().toStdString();

    clickCell(rowOf(QStringLiteral("VN_TEST_MIRRORS")), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://m1.example.com https://dl:***@m2.example.com/x"));

    clickCell(rowOf(QStringLiteral("VN_TEST_API_TOKEN")), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AppInformation::maskedValue());
    EXPECT_EQ(shownMessage(), QStringLiteral("VN_TEST_API_TOKEN copied."));
}

// Only an environment value longer than eighty characters is drawn smaller; the app's own facts,
// however long (a log file deep in a profile), keep the size of the others.
TEST_F(AppInformationTest, onlyEnvironmentValuesLongerThanEightyCharactersAreDrawnSmaller) {
    qputenv("VN_TEST_EXACTLY_80", QByteArray(80, 'a'));
    qputenv("VN_TEST_LONGER_81", QByteArray(81, 'a'));
    openInformation(
        {.dataFolder = []() -> QString { return QStringLiteral("/home/") + QString(90, QLatin1Char('d')); }});
    showSupportDetails();
    const int normal = table()->item(rowOf(QStringLiteral("VN_TEST_EXACTLY_80")), 1)->font().pixelSize();
    const int small = table()->item(rowOf(QStringLiteral("VN_TEST_LONGER_81")), 1)->font().pixelSize();
    EXPECT_EQ(normal, table()->item(0, 1)->font().pixelSize());
    EXPECT_EQ(small, qRound(normal * AppInformation::longValueScale));
    EXPECT_EQ(table()->item(rowOf(QStringLiteral("Data folder")), 1)->font().pixelSize(), normal);
    EXPECT_EQ(table()->item(rowOf(QStringLiteral("Log file")), 1)->font().pixelSize(), normal);
}

TEST_F(AppInformationTest, theLogFileRowSpeaksTheChosenLanguage) {
    const struct {
        rodezer_ododod::AppLanguage language;
        QString property;
    } cases[] = {
        {rodezer_ododod::AppLanguage::English, QStringLiteral("Log file")},
        {rodezer_ododod::AppLanguage::Deutsch, QStringLiteral("Log-Datei")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property.toStdString());
        openInformation({}, c.language);
        EXPECT_EQ(rowOf(c.property), 3);
        app.reset();
    }
}

// The card keeps the distance from the bars and the window's edges that the other pages keep.
TEST_F(AppInformationTest, theCardSitsWhereTheCardsOfOtherPagesSit) {
    auto cardCorner = [this](const QString& cardName) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        auto* card = find<ContentCard>(cardName);
        return card ? card->mapTo(app.get(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    openInformation();
    const QPoint information = cardCorner(QStringLiteral("appInformationCard"));
    app->openRoute(AppRoute::impressum);
    const QPoint imprint = cardCorner(QStringLiteral("imprintCard"));
    EXPECT_GT(imprint.x(), 0);
    EXPECT_EQ(information, imprint);
}

} // namespace
