// The building blocks that pages use: messages, buttons, the theme's text styles and icons.
#include "ui_test_support.h"

#include "ui/app_assets.h"
#include "ui/managers/context_manager.h"
#include "ui/theming.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"

#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace vn_vedavodo;

namespace {

// Reads the bar through the scaffold's messenger, so the tests check what is on screen and not
// just which calls were made.
class SnackbarTest : public vn::test::AppWindowTest {
protected:
    [[nodiscard]] SnackbarMessenger* messenger() const { return scaffold()->messenger(); }
    // A missing bar and a hidden bar both give an empty string, so an empty result means that no
    // message text can be seen.
    [[nodiscard]] QString shownMessage() const {
        SnackBar* bar = messenger()->current();
        return bar && bar->isVisible() ? bar->message() : QString();
    }
};

// The callback records what the bar shows at the moment it runs. That pins the order: the second
// message has to be visible already when the first one's callback fires.
TEST_F(SnackbarTest, aNewMessageClosesTheShownOneWhoseOnClosedRunsWhileTheNewOneShows) {
    openWindow();
    QStringList events;
    showSnackbarMessage(page(), QStringLiteral("first"),
                        [&] { events << QStringLiteral("first closed while showing: ") + shownMessage(); });
    EXPECT_EQ(shownMessage(), QStringLiteral("first"));

    showSnackbarMessage(page(), QStringLiteral("second"), [&] { events << QStringLiteral("second closed"); });
    EXPECT_EQ(shownMessage(), QStringLiteral("second"));
    // The first callback may run some time after the call that replaced its message, so the list
    // is awaited. Comparing the whole list also shows that it ran once and that the second message
    // has not closed yet.
    VN_ASSERT_EVENTUALLY(events == QStringList{QStringLiteral("first closed while showing: second")});

    QTest::mouseClick(messenger()->current(), Qt::LeftButton); // dismissed by a tap
    VN_EXPECT_EVENTUALLY(events.size() == 2);
    EXPECT_EQ(events.last(), QStringLiteral("second closed"));
    EXPECT_TRUE(shownMessage().isEmpty());
}

TEST_F(SnackbarTest, aMessageClosesAfterItsDisplayTimeAndServicesReachTheCurrentPage) {
    openWindow();
    bool closed = false;
    // This call names no page, so the message shows only if the context manager finds the current
    // page by itself.
    app->contextManager()->showSnackbarMessage(QStringLiteral("from a service"));
    EXPECT_EQ(shownMessage(), QStringLiteral("from a service"));
    // No click follows, so the callback has to come from the bar closing on its own.
    showSnackbarMessage(page(), QStringLiteral("timed"), [&] { closed = true; });
    VN_EXPECT_EVENTUALLY(closed);
    EXPECT_TRUE(shownMessage().isEmpty());
}

TEST_F(SnackbarTest, aMessageForAReplacedPageIsDroppedWithItsOnClosed) {
    openWindow();
    bool closed = false;
    showSnackbarMessage(page(), QStringLiteral("old page"), [&] { closed = true; });
    // QPointer turns null when the widget is destroyed, so it tells when the old page is really
    // gone and not merely hidden.
    QPointer<QWidget> old = page();
    app->openRoute(AppRoute::impressum);
    VN_EXPECT_EVENTUALLY(old.isNull());
    // A callback that must not run cannot be awaited. The test therefore waits a fixed 400 ms
    // after the page is gone, to give a late callback time to show up, and then checks the flag.
    vn::test::spinFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(closed);
}

// A long message wraps inside the bar instead of being cut at its edge, and the bar grows so
// that every line shows; a short one keeps a one-line bar.
TEST_F(SnackbarTest, aLongMessageWrapsAndTheBarGrowsToShowAllOfIt) {
    openWindow();
    app->resize(1024, 700);
    const QString shortMessage = QStringLiteral("Saved.");
    const QString longMessage =
        QStringLiteral("Der Port 3060 ist bereits von einem anderen Programm belegt. Die Kasse kann die App "
                       "nicht erreichen, bis ein freier Port eingestellt ist. Die Kasserin prüft das.");
    int shortHeight = 0;
    // The order matters: the short message goes first and leaves its height in shortHeight, which
    // the long one then has to exceed.
    for (const QString& message : {shortMessage, longMessage}) {
        SCOPED_TRACE(message.toStdString());
        showSnackbarMessage(page(), message);
        SnackBar* bar = messenger()->current();
        ASSERT_NE(bar, nullptr);
        auto* label = bar->findChild<QLabel*>(QStringLiteral("snackbarText"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->wordWrap());
        // Wrapping changes the size hints, and the layout follows through posted events, so the
        // geometry is read after these have been processed.
        QCoreApplication::processEvents();
        // Every line of the text fits in the label, and the label inside the bar.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_TRUE(bar->rect().contains(label->geometry()));
        EXPECT_LE(bar->width(), bar->parentWidget()->width());
        if (message == shortMessage)
            shortHeight = bar->height();
        else
            EXPECT_GT(bar->height(), shortHeight);
    }
}

// A status card is at least its set height and grows when its text needs more lines.
TEST(DecoratedCard, growsWithItsTextButNeverBelowItsHeight) {
    // Three words check the lower bound and 80 the growth: 80 words of 14 letters with 79 spaces
    // make 1199 characters, which need many lines in a host 300 pixels wide.
    for (const int words : {3, 80}) {
        SCOPED_TRACE(words);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* text = new QLabel(QStringList(words, QStringLiteral("Kassenterminal")).join(QLatin1Char(' ')));
        text->setWordWrap(true);
        auto* card = new DecoratedCard(
            {.title = QStringLiteral("POS"), .statusColor = Qt::green, .height = 185, .content = text});
        column->addWidget(card);
        // The stretch takes the spare height of the 900 pixel host. Without it the layout could
        // pull the card taller than it asks to be, and a card that does not grow by itself would
        // go unnoticed.
        column->addStretch(1);
        host.resize(300, 900);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        EXPECT_GE(card->findChild<QFrame*>(QStringLiteral("card"))->height(), 185);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
}

TEST(ButtonWidget, isUsableOnlyWhenEnabledWithAnAction) {
    const QColor blue(app_colors::accentBlue);
    const QColor grey(app_colors::greyBlue);
    // The colour and the number of presses have to agree in each row: the accent colour and one
    // press where both conditions hold, grey and no press in the other three.
    const struct {
        bool enabled;
        bool withAction;
        QColor color;
        int presses;
    } cases[] = {
        {true, true, blue, 1},
        {true, false, grey, 0},
        {false, true, grey, 0},
        {false, false, grey, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " action " << c.withAction);
        int presses = 0;
        // Naming std::function gives both branches of the condition one type; nullptr then becomes
        // an empty function, which stands for a button without an action.
        ButtonWidget button(QStringLiteral("Configure"),
                            c.withAction ? std::function<void()>([&] { ++presses; }) : nullptr, blue,
                            c.enabled);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(button.backgroundColor(), c.color);
        EXPECT_EQ(presses, c.presses);
    }
}

TEST(Theme, textThemeUsesInterForTheAppRolesRecoloursTheOthersAndKeepsEmptyRolesEmpty) {
    AppTextTheme base = AppTextTheme::standard();
    // The two emptied roles take different paths: bodySmall is one that gets a whole new style,
    // labelSmall one that is merely recoloured. Neither path may fill an empty role.
    base[TextRole::labelSmall].reset();
    base[TextRole::bodySmall].reset();
    const AppTextTheme theme = buildAppTextTheme(base);

    EXPECT_FALSE(theme[TextRole::labelSmall].has_value());
    EXPECT_FALSE(theme[TextRole::bodySmall].has_value());
    const TextStyle title = *theme[TextRole::titleLarge];
    EXPECT_EQ(title, (TextStyle{QStringLiteral("Inter"), 18, 600, QColor(app_colors::textGrey)}));
    const TextStyle display = *theme[TextRole::displayLarge];
    // displayLarge is not among the restyled roles, so it keeps the base size of 57 while its
    // colour changes.
    EXPECT_EQ(display.size, base[TextRole::displayLarge]->size);
    EXPECT_EQ(display.color, QColor(app_colors::textGrey));
}

// Style sheets name the theme's colours; a colour with alpha keeps it.
TEST(Theme, styleSheetsGetTheThemesColoursByName) {
    EXPECT_EQ(themedStyleSheet(QStringLiteral("QDialog { background: @cardWhite; color: @textGrey; }")),
              QStringLiteral("QDialog { background: #ffffff; color: #6c768a; }"));
    EXPECT_EQ(themedStyleSheet(QStringLiteral("a:hover { background: @accentWash; } b { color: @unknown; }")),
              QStringLiteral("a:hover { background: rgba(45, 167, 239, 40); } b { color: @unknown; }"));
}

TEST(Theme, aLabelInTheLargeTitleRoleIsDrawnInInter18SemiBold) {
    vn::test::uiSettingsStore();
    // The font is loaded before the theme asks for it by name; otherwise Qt would draw a
    // substitute. The theme stays on the application after this test, so tests that run later in
    // the same process see it too.
    loadAppFonts();
    applyAppTheme(*qApp);
    ContentCard card(QStringLiteral("Runtime Information"), new QLabel(QStringLiteral("body")));
    card.show();
    // Style sheet rules reach a widget when it is polished, at the latest on showing, so the font
    // and palette are read after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const QFont font = card.titleLabel()->font();
    EXPECT_EQ(font.family(), QStringLiteral("Inter"));
    EXPECT_EQ(font.pixelSize(), 18);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(card.titleLabel()->palette().color(QPalette::WindowText), QColor(app_colors::textGrey));
}

TEST(Assets, everyIconNameIsOneGlyphOfTheIconFontAndEveryImageLoads) {
    ASSERT_TRUE(loadAppFonts());
    QFont font(materialIconsFamily());
    font.setPixelSize(24);
    for (const QString& name : material_icons::all()) {
        // An icon name is drawn as a ligature: the font joins the whole word into one glyph. A
        // name it does not know falls apart into several glyphs, so the count exposes a misspelt
        // one.
        QTextLayout layout(name, font);
        // A QTextLayout has no glyphs until a line has been laid out between beginLayout and
        // endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // The text may be split into several runs, so their glyphs are added up.
        qsizetype glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += run.glyphIndexes().size();
        EXPECT_EQ(glyphs, 1) << name.toStdString() << " is not a ligature of the icon font";
    }
    QStringList images{korvaLogoAsset, korvaIconAsset};
    // The flags are taken from the list of languages, so a language added there without a loadable
    // flag fails here.
    for (const rodezer_ododod::AppLanguage language : rodezer_ododod::AppLanguage::values())
        images << flagAsset(language);
    for (const QString& image : images)
        EXPECT_FALSE(svgPixmap(image, 16).isNull()) << image.toStdString();
}

} // namespace
