// The window shell driven through its real widgets: routes and the drawer, the language menu,
// the autostart switch and the guarded page update.
#include "ui/app_wiring.h"
#include "ui_test_support.h"

#include "ui/managers/context_manager.h"
#include "ui/pages/app_information.h"
#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/drawer_widget.h"
#include "ui/widgets/language_switcher.h"
#include "ui/widgets/quit_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;

namespace {

// Exercises the application window with real clicks and key presses: routes and drawer, quit
// question, tray, language menu, autostart switch and the guarded page update. Tests open the
// window first and then look widgets up by object name, so those names are part of what is
// checked. clickDrawerEntry goes through openDrawer, and shownQuitQuestion yields the dialog that
// press and buttonText work on. Results are read from app, quitRequests and the shared test
// settings store. Opening a route replaces the page, so a page pointer taken earlier may dangle
// later unless it is a QPointer.
class AppShellTest : public vn::test::AppWindowTest {
protected:
    // An ASSERT that fails in this or another void helper returns from the helper only; the
    // calling test runs on with the failure recorded.
    void openDrawer() {
        QTest::mouseClick(find<QToolButton>(QStringLiteral("drawerButton")), Qt::LeftButton);
        // The click is delivered inside mouseClick, so the drawer has to count as open at once,
        // without a wait.
        ASSERT_TRUE(scaffold()->isDrawerOpen());
        EXPECT_TRUE(find(QStringLiteral("drawerScrim"))->isVisible()) << "the page behind is dimmed";
    }
    // The name is the suffix of the button's object name: "info" looks for "drawerEntry_info".
    void clickDrawerEntry(const QString& name) {
        openDrawer();
        auto* entry = find<QPushButton>(QStringLiteral("drawerEntry_") + name);
        ASSERT_NE(entry, nullptr) << name.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
    }
    // The quit question, once it is shown.
    QuitDialog* shownQuitQuestion() const {
        // quitDialog() is null until the question exists, so it is tested before isVisible(). When
        // the wait runs out the result is nullptr, and callers have to check it before using the
        // dialog.
        const bool shown =
            vn::test::waitUntil([this] { return app->quitDialog() && app->quitDialog()->isVisible(); });
        return shown ? app->quitDialog() : nullptr;
    }
    static void press(QDialog* dialog, const char* button) {
        auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // A missing button yields an empty string, so the caller's comparison fails with a readable
    // message instead of crashing on a null pointer.
    static QString buttonText(QDialog* dialog, const char* button) {
        auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        return found ? found->text() : QString();
    }
    // The whole question when nothing runs, and also the beginning of the longer one when a
    // transaction does; the tests rely on both.
    static inline const QString plainQuestion =
        QStringLiteral("While KORVA is closed, the POS cannot take payments through it.");

    // Goes the way a user would: opens the menu with a click, waits until it shows and clicks the
    // entry.
    void chooseLanguage(const QString& actionName) {
        auto* switcher = find<LanguageSwitcher>(QStringLiteral("languageSwitcher"));
        QTest::mouseClick(switcher, Qt::LeftButton);
        QMenu* menu = switcher->menu();
        VN_ASSERT_EVENTUALLY(menu->isVisible());
        auto* action = menu->findChild<QAction*>(actionName);
        ASSERT_NE(action, nullptr) << actionName.toStdString();
        // A QAction is no widget and cannot be clicked itself, so the click goes to the menu, at
        // the centre of the rectangle the entry occupies. That rectangle is only meaningful once
        // the menu is shown, hence the wait above.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

TEST_F(AppShellTest, opensOnTheDashboardInTheStoredLanguageAndRegistersTheUiContext) {
    openWindow(AppLanguage::Deutsch);
    // Has to be checked before the wiring below, which puts the real dashboard in the
    // placeholder's place.
    EXPECT_EQ(page()->objectName(), QStringLiteral("placeholder_dashboard")) << "no services yet";
    wireAppWidget(*app, *Globals::instance());
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Varnolt Store App"));
    EXPECT_EQ(app->currentRoute(), AppRoute::dashboard);
    EXPECT_EQ(page()->objectName(), QStringLiteral("dashboard"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("easyZvtButton"))->text(), QStringLiteral("Konfigurieren"));
    // A default-constructed QLocale is the process-wide default, so this shows that the stored
    // language reached number and date formatting too, not just the window's texts.
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    // Code that asks the global service for the build context has to get this window's own
    // manager, the same object and not merely an equal one.
    EXPECT_EQ(Globals::instance()->contextService().buildContext(), app->contextManager());
    EXPECT_EQ(app->contextManager()->property("localeName").toString(), QStringLiteral("de_DE"));
}

TEST_F(AppShellTest, eachDrawerEntryReplacesThePageWithAFreshOneOfItsRoute) {
    openWindow();
    // The window is not wired here, so several routes show placeholders. The dashboard row stands
    // twice on purpose: the second time its route is already open, and the page must be replaced
    // all the same.
    const struct {
        QString entry;
        AppRoute route;
        QString pageName;
    } cases[] = {
        {QStringLiteral("terminals"), AppRoute::terminals, QStringLiteral("placeholder_terminals")},
        {QStringLiteral("easyzvtconf"), AppRoute::easyzvtconf, QStringLiteral("placeholder_easyzvtconf")},
        {QStringLiteral("cashguard"), AppRoute::cashguard, QStringLiteral("placeholder_cashguard")},
        {QStringLiteral("customerDisplayConfig"), AppRoute::customerDisplayConfig,
         QStringLiteral("placeholder_customerDisplayConfig")},
        {QStringLiteral("info"), AppRoute::info, QStringLiteral("appInformation")},
        {QStringLiteral("impressum"), AppRoute::impressum, QStringLiteral("impressum")},
        {QStringLiteral("dashboard"), AppRoute::dashboard, QStringLiteral("placeholder_dashboard")},
        {QStringLiteral("dashboard"), AppRoute::dashboard, QStringLiteral("placeholder_dashboard")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // A QPointer turns null when the page is deleted, which the last check of the loop waits
        // for; a raw pointer could not tell.
        QPointer<QWidget> before = page();
        clickDrawerEntry(c.entry);
        EXPECT_EQ(app->currentRoute(), c.route);
        EXPECT_EQ(page()->objectName(), c.pageName);
        // Holds whether or not the old page still exists: if it does, the addresses differ; if it
        // is gone, data() is null and the new page is not.
        EXPECT_NE(page(), before.data());
        EXPECT_FALSE(scaffold()->isDrawerOpen());
        VN_EXPECT_EVENTUALLY(before.isNull()); // the old page goes together with its drawer
    }
    // None of the entries walked through above may ask the app to quit; that is left to "exit".
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(AppShellTest, reopeningThePageShownStartsItsStateAnew) {
    openWindow();
    app->openRoute(AppRoute::info);
    auto* details = qobject_cast<AppInformation*>(page())->supportDetailsSwitch();
    // Switching the details on also makes the table long enough to scroll, which the next steps
    // need.
    QTest::mouseClick(details, Qt::LeftButton); // the long list of the environment
    ASSERT_TRUE(details->isChecked());
    auto* table = find<QTableWidget>(QStringLiteral("appInformationTable"));
    // The scroll bar gets its range only when the table has been laid out. With a maximum of 0,
    // setValue would be clamped to 0 and the final check for 0 would prove nothing.
    VN_ASSERT_EVENTUALLY(table->verticalScrollBar()->maximum() > 0);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    ASSERT_GT(table->verticalScrollBar()->value(), 0);

    clickDrawerEntry(QStringLiteral("info"));
    auto* fresh = find<QTableWidget>(QStringLiteral("appInformationTable"));
    // The old table is compared by address only and must not be used any more: its page has been
    // replaced.
    EXPECT_NE(fresh, table);
    EXPECT_EQ(fresh->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(qobject_cast<AppInformation*>(page())->supportDetailsSwitch()->isChecked());
}

TEST_F(AppShellTest, exitAsksToQuitAndKeepsThePage) {
    openWindow();
    // Kept to show after Cancel that the very same page object is still open, not a new one of the
    // same route.
    QWidget* before = page();
    clickDrawerEntry(QStringLiteral("exit"));
    EXPECT_FALSE(scaffold()->isDrawerOpen());
    QuitDialog* question = shownQuitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(quitRequests, 0) << "nothing quits unasked";
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("quitDialogTitle"))->text(),
              QStringLiteral("Quit KORVA?"));
    EXPECT_EQ(question->question(), plainQuestion);
    EXPECT_EQ(buttonText(question, "quitDialogStay"), QStringLiteral("Cancel"));
    EXPECT_EQ(buttonText(question, "quitDialogQuit"), QStringLiteral("Quit"));

    // A second Exit brings the same question forward.
    app->requestQuit();
    // The second request must not stack another dialog; the pointer is compared with the one
    // already open.
    EXPECT_EQ(app->quitDialog(), question);

    press(question, "quitDialogStay");
    // Once quitDialog() is null the pointer in question is stale, which is why the second round
    // fetches it again.
    VN_ASSERT_EVENTUALLY(app->quitDialog() == nullptr);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(page(), before);

    clickDrawerEntry(QStringLiteral("exit"));
    question = shownQuitQuestion();
    ASSERT_NE(question, nullptr);
    press(question, "quitDialogQuit");
    // Exactly one request: the cancelled round before has left nothing behind that would count as
    // a second.
    VN_EXPECT_EVENTUALLY(quitRequests == 1);
}

// Closing the window never ends the app unasked: with a tray it hides there (the POS keeps its
// app) and the tray's menu opens it or asks to quit; without one, closing asks to quit.
TEST_F(AppShellTest, closingTheWindowHidesItInTheTrayOrAsksToQuit) {
    openWindow();
    // The part without a tray: close() has to be refused, so the window is still visible while the
    // question is up.
    app->useTray(false);
    app->close();
    QuitDialog* question = shownQuitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(app->isVisible());
    // Escape counts as Cancel: the question goes, nothing quits and the window stays.
    QTest::keyClick(question, Qt::Key_Escape);
    VN_ASSERT_EVENTUALLY(app->quitDialog() == nullptr);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_TRUE(app->isVisible());

    app->useTray(true);
    ASSERT_NE(app->trayIcon(), nullptr);
    app->close(); // decided within the close
    EXPECT_FALSE(app->isVisible()) << "hidden in the tray";
    EXPECT_EQ(app->quitDialog(), nullptr);
    EXPECT_EQ(quitRequests, 0);

    QMenu* menu = app->trayIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    auto* open = menu->findChild<QAction*>(QStringLiteral("trayOpen"));
    auto* exit = menu->findChild<QAction*>(QStringLiteral("trayExit"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Open KORVA"));
    EXPECT_EQ(exit->text(), QStringLiteral("Exit"));
    // The entries are triggered through the menu's actions, so no tray icon has to be clicked on
    // the screen.
    open->trigger();
    VN_ASSERT_EVENTUALLY(app->isVisible());

    // Hides the window again, so that Exit is tried from the hidden state.
    app->close();
    VN_ASSERT_EVENTUALLY(!app->isVisible());
    exit->trigger();
    question = shownQuitQuestion();
    ASSERT_NE(question, nullptr);
    // A question belonging to a hidden window could go unnoticed, so Exit has to bring the window
    // back with it.
    EXPECT_TRUE(app->isVisible()) << "the question comes with its window";
    press(question, "quitDialogQuit");
    VN_EXPECT_EVENTUALLY(quitRequests == 1);
}

// While a transaction runs, the question names it and offers to wait; once it has ended the
// question turns plain by itself.
TEST_F(AppShellTest, theQuitQuestionNamesWhatRunsAndFollowsItToItsEnd) {
    openWindow();
    Transaction payment;
    payment.transactionId = QStringLiteral("T1");
    payment.startRequest.type = TransactionType::payment;
    payment.startRequest.price = 1250;
    EcTerminal theke;
    theke.name = QStringLiteral("Theke");
    payment.terminal = theke;
    // The check below captures this list by reference; clearing it later changes what the open
    // dialog finds when it asks again.
    QList<Transaction> running{payment};
    QObject notifier; // its name changes when the running transactions do
    // Empty until the dialog answers, which keeps "not answered yet" apart from an answer of
    // false.
    std::optional<bool> answer;
    // Opened directly instead of through the app's Exit, so the test supplies its own list of
    // running transactions, the signal that announces changes and the receiver of the answer.
    QuitDialog* question =
        QuitDialog::openFor(app.get(), QuitCheck([&running] { return running; }), ShopCurrency::eur,
                            &notifier, &QObject::objectNameChanged, [&answer](bool quit) { answer = quit; });
    VN_ASSERT_EVENTUALLY(question->isVisible());
    // The first check ends just before the amount and the next one starts just after it, so the
    // way the 1250 is written is left open here.
    EXPECT_TRUE(
        question->question().startsWith(plainQuestion + QStringLiteral("\n\nStill running: Payment ")))
        << question->question().toStdString();
    EXPECT_TRUE(question->question().contains(QStringLiteral(" · Theke. If you quit now")))
        << question->question().toStdString();
    EXPECT_EQ(buttonText(question, "quitDialogStay"), QStringLiteral("Wait"));
    EXPECT_EQ(buttonText(question, "quitDialogQuit"), QStringLiteral("Quit anyway"));

    running.clear();
    // Qt emits objectNameChanged only when the name really differs; here it goes from empty to
    // "ended". The list has to be cleared first, because the signal makes the dialog read it
    // again.
    notifier.setObjectName(QStringLiteral("ended"));
    EXPECT_EQ(question->question(), plainQuestion);
    EXPECT_EQ(buttonText(question, "quitDialogStay"), QStringLiteral("Cancel"));
    EXPECT_EQ(buttonText(question, "quitDialogQuit"), QStringLiteral("Quit"));
    press(question, "quitDialogQuit");
    VN_EXPECT_EVENTUALLY(answer.has_value());
    EXPECT_EQ(answer, std::optional<bool>(true));
}

TEST_F(AppShellTest, openPathKnowsTheSevenPathsAndNothingElse) {
    openWindow();
    EXPECT_TRUE(app->openPath(QStringLiteral("/customerDisplayConfig")));
    EXPECT_EQ(app->currentRoute(), AppRoute::customerDisplayConfig);
    // Three near misses: no route name, wrong capitals, no leading slash. Each must return false
    // and leave the route opened above in place.
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/Info"), QStringLiteral("info")}) {
        EXPECT_FALSE(app->openPath(path)) << path.toStdString();
        EXPECT_EQ(app->currentRoute(), AppRoute::customerDisplayConfig);
    }
}

TEST_F(AppShellTest, choosingALanguageRetranslatesTheOpenPageAndTellsTheDisplayOnce) {
    // One row goes from German to English, the other from English to Swiss German, so every
    // expected text differs from the one shown at the start.
    const struct {
        AppLanguage start;
        QString action;
        AppLanguage chosen;
        QString title;
        QString drawerInfo;
        QString locale;
    } cases[] = {
        {AppLanguage::Deutsch, QStringLiteral("languageEntry_en_GB"), AppLanguage::English,
         QStringLiteral("Runtime Information"), QStringLiteral("App Information"), QStringLiteral("en_GB")},
        {AppLanguage::English, QStringLiteral("languageEntry_de_CH"), AppLanguage::Schweizerdeutsch,
         QStringLiteral("Laufzeit-Informationen"), QStringLiteral("App-Infos"), QStringLiteral("de_CH")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        openWindow(c.start);
        // Attached after the window has opened, so signals from the start itself are not counted.
        QSignalSpy told(app.get(), &AppWidget::languageChanged);
        app->openRoute(AppRoute::info);
        QPointer<AppInformation> info = qobject_cast<AppInformation*>(page());
        ASSERT_NE(info, nullptr);

        chooseLanguage(c.action);
        // Waits for the page's new title; the checks after it then read the remaining places
        // without waiting again.
        VN_EXPECT_EVENTUALLY(info->card()->titleLabel()->text() == c.title);
        EXPECT_EQ(page(), info.data()) << "the page stays open";
        EXPECT_EQ(info->table()->horizontalHeaderItem(0)->text(), c.chosen == AppLanguage::English
                                                                      ? QStringLiteral("Property")
                                                                      : QStringLiteral("Eigenschaft"));
        EXPECT_EQ(scaffold()->drawer()->entry(AppRoute::info)->text(), c.drawerInfo);
        EXPECT_EQ(find<LanguageSwitcher>(QStringLiteral("languageSwitcher"))->face()->name(),
                  c.chosen.name());
        EXPECT_EQ(QLocale().name(), c.locale);
        // The language is kept under two keys, code and country, so both have to be looked at to
        // tell Swiss German from German.
        EXPECT_EQ(vn::test::uiSettingsStore().values.value(QStringLiteral("lang_code")).toString(),
                  c.chosen.languageCode());
        EXPECT_EQ(vn::test::uiSettingsStore().values.value(QStringLiteral("lang_country")).toString(),
                  c.chosen.countryCode());

        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ(told.at(0).at(0).value<AppLanguage>(), c.chosen);
        // The second argument is the autostart flag, which is on by default.
        EXPECT_EQ(told.at(0).at(1).toBool(), true);
        // Destroys this window before the next row opens one in another start language.
        app.reset();
    }
}

TEST_F(AppShellTest, languageMenuListsTheEightLanguagesAndItsFaceShowsTheStoredOne) {
    openWindow(AppLanguage::Schweizerdeutsch);
    auto* switcher = find<LanguageSwitcher>(QStringLiteral("languageSwitcher"));
    EXPECT_EQ(switcher->face()->name(), QStringLiteral("Schweizerdeutsch"));
    QStringList names;
    for (const QAction* action : switcher->menu()->actions())
        names << action->text();
    // Each language is named in its own words, whatever language the window has, and the order is
    // fixed.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("Schweizerdeutsch"),
                                  QStringLiteral("English"), QStringLiteral("Nederlands"),
                                  QStringLiteral("Čeština"), QStringLiteral("Italiano"),
                                  QStringLiteral("Español"), QStringLiteral("Français")}));
    for (const QAction* action : switcher->menu()->actions())
        EXPECT_FALSE(action->icon().isNull()) << "flag of " << action->text().toStdString();
}

// After a switch the menu's face is as wide as the new language's name needs.
TEST_F(AppShellTest, theLanguageFaceTakesTheWidthOfTheNewName) {
    // The new names differ in length from the old ones: "Italiano" to "Schweizerdeutsch" doubles
    // from 8 to 16 letters, so a width kept from the old name would cut the new one off.
    const struct {
        AppLanguage start;
        QString action;
        QString name;
    } cases[] = {
        {AppLanguage::English, QStringLiteral("languageEntry_nl_NL"), QStringLiteral("Nederlands")},
        {AppLanguage::Italiano, QStringLiteral("languageEntry_de_CH"), QStringLiteral("Schweizerdeutsch")},
        {AppLanguage::Deutsch, QStringLiteral("languageEntry_cs_CZ"), QStringLiteral("Čeština")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        openWindow(c.start);
        chooseLanguage(c.action);
        auto* switcher = find<LanguageSwitcher>(QStringLiteral("languageSwitcher"));
        VN_ASSERT_EVENTUALLY(switcher->face()->name() == c.name);
        auto* name = switcher->face()->findChild<QLabel*>(QStringLiteral("languageName"));
        ASSERT_NE(name, nullptr);
        // horizontalAdvance is the width in pixels the text needs in the label's own font. The
        // wait leaves the layout time to follow the new text.
        VN_EXPECT_EVENTUALLY(name->width() >= name->fontMetrics().horizontalAdvance(c.name));
        // A label that is wide enough could still stick out of the button and be clipped there, so
        // its rectangle is mapped into the switcher's coordinates and has to lie inside.
        EXPECT_TRUE(switcher->rect().contains(QRect(name->mapTo(switcher, QPoint(0, 0)), name->size())));
        app.reset();
    }
}

TEST_F(AppShellTest, choosingTheCurrentLanguageAgainStoresAndTellsTheDisplayAgain) {
    openWindow(AppLanguage::English);
    QSignalSpy told(app.get(), &AppWidget::languageChanged);
    // Taken after the start, so that only writes caused by the choice are counted.
    const int writes = vn::test::uiSettingsStore().writes;
    chooseLanguage(QStringLiteral("languageEntry_en_GB"));
    VN_EXPECT_EVENTUALLY(told.count() == 1);
    // Two writes, one for the language code and one for the country, although neither value
    // changes.
    EXPECT_EQ(vn::test::uiSettingsStore().writes, writes + 2);
}

TEST_F(AppShellTest, autostartSwitchStoresTheFlagAndTellsTheDisplay) {
    openWindow(AppLanguage::English); // on a fresh settings store (one process per test)
    auto* toggle = find<ToggleSwitch>(QStringLiteral("autostartSwitch"));
    EXPECT_TRUE(toggle->isChecked()) << "on by default";
    // Nothing has been clicked yet, so the default is already in the store once the window is
    // open.
    EXPECT_EQ(vn::test::uiSettingsStore().values.value(QStringLiteral("autostart")), QVariant(true));
    EXPECT_EQ(find<QLabel>(QStringLiteral("autostartLabel"))->text(), QStringLiteral("Autostart:"));

    QSignalSpy told(app.get(), &AppWidget::autostartChanged);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(vn::test::uiSettingsStore().values.value(QStringLiteral("autostart")), QVariant(false));
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).value<AppLanguage>(), AppLanguage::English);
    EXPECT_EQ(told.at(0).at(1).toBool(), false);

    // The new page brings a new switch, which has to show the stored flag and not the default of
    // on. The pointer toggle belongs to the replaced page.
    app->openRoute(AppRoute::impressum);
    EXPECT_FALSE(find<ToggleSwitch>(QStringLiteral("autostartSwitch"))->isChecked());

    QSignalSpy language(app.get(), &AppWidget::languageChanged);
    app->setLanguage(AppLanguage::Deutsch);
    ASSERT_EQ(language.count(), 1);
    EXPECT_EQ(language.at(0).at(1).toBool(), false) << "the language message carries the stored flag";
}

// The start at login cannot follow the switch (its folder cannot be made): the switch still
// keeps the flag and a line beside it says what went wrong; the information page names the entry.
TEST_F(AppShellTest, autostartSwitchReportsAnEntryThatCannotBeWritten) {
    QTemporaryDir config;
    const QString folder = config.filePath(QStringLiteral("autostart"));
    // Opening for writing creates an empty file, and no directory can be made under a name that a
    // file holds.
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    (void)vn::test::uiRepository().setBool(QStringLiteral("autostart"), false);
    // The flag was stored as off just before, so the click below turns autostart on, which needs
    // the entry that cannot be written.
    openWindow(AppLanguage::English, createXdgAutostartEntry(folder, QStringLiteral("/usr/bin/app")));
    auto* problem = find<QLabel>(QStringLiteral("autostartProblem"));
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isVisible());

    QTest::mouseClick(find<ToggleSwitch>(QStringLiteral("autostartSwitch")), Qt::LeftButton);
    EXPECT_TRUE(find<ToggleSwitch>(QStringLiteral("autostartSwitch"))->isChecked());
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("The app's start at login could not be changed:")))
        << problem->text().toStdString();
    // The message has to name the folder, so that whoever reads it knows where to look.
    EXPECT_TRUE(problem->text().contains(folder)) << problem->text().toStdString();
}

// A page that counts its builds and lets the test drive its guarded update.
class ProbePage final : public AppPage, public SafeSetState {
public:
    // AppPage is the first base and so already constructed when the mixin gets its reference. The
    // members are initialised before the body runs, so the rebuild here leaves builds at 1.
    ProbePage()
        : SafeSetState(static_cast<AppPage&>(*this)) {
        rebuild();
    }
    void update(std::function<void()> change) { safeSetState(std::move(change)); }

    int builds = 0;
    // Work to run inside the next build, once only.
    std::function<void()> duringBuild;

protected:
    void build() override {
        ++builds;
        // The exchange empties the member before the action runs. Otherwise the rebuild that the
        // action causes would run it again, and so on without end.
        if (auto action = std::exchange(duringBuild, {}))
            action();
    }
};

TEST_F(AppShellTest, safeSetStateAppliesNowWhenIdleAfterABuildWhenBuildingAndNeverOnAReplacedPage) {
    openWindow();
    // The factory has to be set before the route is opened, since that is when the page is made.
    app->setPageFactory(AppRoute::terminals, [] { return new ProbePage(); });
    app->openRoute(AppRoute::terminals);
    // static_cast, because ProbePage has no Q_OBJECT macro, which qobject_cast requires.
    QPointer<ProbePage> probe = static_cast<ProbePage*>(page());
    ASSERT_EQ(probe->builds, 1);

    int changes = 0;
    probe->update([&] { ++changes; });
    // On an idle page the change has run by the time update returns, followed by one rebuild:
    // builds goes from 1 to 2.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(probe->builds, 2);

    // Starts as true, so the check below fails both when the change never runs and when it runs
    // during the build.
    bool changedWhileBuilding = true;
    probe->duringBuild = [&] { probe->update([&] { changedWhileBuilding = probe->building(); }); };
    probe->rebuild();
    // The explicit rebuild is the third build. The update requested in the middle of it is put
    // off, runs once the build is over and causes the fourth.
    VN_ASSERT_EVENTUALLY(probe->builds == 4);
    EXPECT_FALSE(changedWhileBuilding);

    app->openRoute(AppRoute::dashboard);
    ASSERT_FALSE(probe.isNull()); // replaced, not yet deleted
    // The object still exists here but is no longer the open page, so the change must be dropped:
    // changes stays at 1 and builds at 4.
    probe->update([&] { ++changes; });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(probe->builds, 4);
    VN_EXPECT_EVENTUALLY(probe.isNull());
}

} // namespace
