// The information page: its rows, copying a value and the masking of secrets.
#include "ui_test_support.h"

#include "ui/pages/app_information.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"
#include "vn_version/version.h"

#include <QClipboard>
#include <QGuiApplication>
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
             .autostartEntry = [] { return QStringLiteral("/home/u/.config/autostart/x.desktop"); }});
        EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("App version"));
        EXPECT_EQ(table()->item(0, 1)->text(), QString::fromStdString(versionText()));
        EXPECT_EQ(valueOf(QStringLiteral("App path")), QCoreApplication::applicationFilePath());
        EXPECT_EQ(valueOf(QStringLiteral("easyZVT-Installed")), c.easyZvt);
        EXPECT_EQ(valueOf(QStringLiteral("HTTP service running")), c.http);
        EXPECT_EQ(valueOf(QStringLiteral("HTTP Service URL")), c.url);
        EXPECT_EQ(valueOf(QStringLiteral("Operating System")), QString());
        EXPECT_EQ(valueOf(QStringLiteral("Windows Build Number")), QStringLiteral("-1"));
        EXPECT_EQ(valueOf(QStringLiteral("Autostart entry")),
                  QStringLiteral("/home/u/.config/autostart/x.desktop"));
        EXPECT_EQ(rowOf(QStringLiteral("Log file")), 7);
        EXPECT_EQ(valueOf(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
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

TEST_F(AppInformationTest, secretValuesAreShownAndCopiedMasked) {
    const QByteArray secret = "s3cr3t-value-123";
    for (const char* name : {"VN_TEST_API_TOKEN", "vn_test_db_password", "VN_TEST_PASSWD",
                             "VN_TEST_CLIENT_SECRET", "VN_TEST_SSH_KEY", "VN_TEST_CREDENTIALS"})
        qputenv(name, secret);
    qputenv("VN_TEST_PLAIN", "visible");
    openInformation();

    for (const char* name : {"VN_TEST_API_TOKEN", "vn_test_db_password", "VN_TEST_PASSWD",
                             "VN_TEST_CLIENT_SECRET", "VN_TEST_SSH_KEY", "VN_TEST_CREDENTIALS"})
        EXPECT_EQ(valueOf(QString::fromLatin1(name)), AppInformation::maskedValue()) << name;
    EXPECT_EQ(valueOf(QStringLiteral("VN_TEST_PLAIN")), QStringLiteral("visible"));
    for (int row = 0; row < table()->rowCount(); ++row)
        EXPECT_FALSE(table()->item(row, 1)->text().contains(QString::fromLatin1(secret))) << row;

    clickCell(rowOf(QStringLiteral("VN_TEST_API_TOKEN")), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AppInformation::maskedValue());
    EXPECT_EQ(shownMessage(), QStringLiteral("VN_TEST_API_TOKEN copied."));
}

TEST_F(AppInformationTest, onlyValuesLongerThanEightyCharactersAreDrawnSmaller) {
    qputenv("VN_TEST_EXACTLY_80", QByteArray(80, 'a'));
    qputenv("VN_TEST_LONGER_81", QByteArray(81, 'a'));
    openInformation();
    const int normal = table()->item(rowOf(QStringLiteral("VN_TEST_EXACTLY_80")), 1)->font().pixelSize();
    const int small = table()->item(rowOf(QStringLiteral("VN_TEST_LONGER_81")), 1)->font().pixelSize();
    EXPECT_EQ(normal, table()->item(0, 1)->font().pixelSize());
    EXPECT_EQ(small, qRound(normal * AppInformation::longValueScale));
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
        EXPECT_EQ(rowOf(c.property), 7);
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
