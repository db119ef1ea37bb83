// The easyZVT configuration page over a driver with a recording registry store and short polls:
// the defaults it shows, the writes its editors cause, and the locked table while a run lasts.
#include "terminals_test_support.h"

#include "ui/pages/easyzvt_config.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/easyzvt_param_tables.h"
#include "ui/widgets/editable_binaryfield.h"
#include "ui/widgets/editable_combofield.h"

#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

using namespace vn_vedavodo;
using vn::test::enterText;
using vn_easyzvt::EasyZvtRegInput;
using vn_easyzvt::EasyZvtRegOutput;

namespace {

// The store where easyZVT is not installed, with every write noted; reads give the defaults, or
// what `stored` holds (as easyZVT's output values after a run).
class RecordingRegistry final : public vn_easyzvt::EasyZvtRegistry {
public:
    // Keeps a reference to the caller's list, not a copy. The list has to outlive the store, and a
    // test can read it while the driver owns the store.
    explicit RecordingRegistry(QStringList& writes, QHash<QString, QVariant> stored = {},
                               bool installed = false)
        : _writes(writes)
        , _stored(std::move(stored))
        , _installed(installed) {}

    // Notes the write as "name=value" and reports success but does not change `_stored`. A value
    // written here is therefore not what a later read returns.
    bool setEasyZvtRegValueString(const QString& name, const QString& text) override {
        _writes.append(name + QLatin1Char('=') + text);
        return true;
    }
    bool setEasyZvtRegValueInt(const QString& name, qint64 value) override {
        _writes.append(name + QLatin1Char('=') + QString::number(value));
        return true;
    }
    QString getEasyZvtRegValueString(const QString& name, const QString& orValue) override {
        // A stored value wins over the caller's default. With "Ergebnis" stored as 108, the
        // integer read below gives 108, while a name that is not stored gives `orValue`.
        return _stored.value(name, orValue).toString();
    }
    qint64 getEasyZvtRegValueInt(const QString& name, qint64 orValue) override {
        return _stored.value(name, orValue).toLongLong();
    }
    bool isEasyZvt() const override { return _installed; }
    // Starts no program, so a run in these tests goes on by the driver's polls alone.
    void startEasyZvt() override {}

private:
    QStringList& _writes;
    QHash<QString, QVariant> _stored;
    bool _installed;
};

// The fixture is itself a listener of the driver and counts the notices that a run has ended. It
// owns the driver, and the page works on a reference to it.
class EasyZvtPageTest : public vn::test::AppWindowTest, public vn_easyzvt::VnEasyzvtActivityAware {
protected:
    void SetUp() override {
        vn::test::buildQuickRegistry(registry);
        easyzvt = std::make_unique<vn_easyzvt::VnEasyzvt>(std::make_unique<RecordingRegistry>(writes),
                                                          vn_easyzvt::VnEasyzvtTimings{poll});
        easyzvt->addActivityAwareListener(this);
    }
    void TearDown() override {
        // The base class tears down first, while the driver that the page refers to still exists.
        // The listener is then taken off before the driver is destroyed.
        AppWindowTest::TearDown();
        easyzvt->removeActivityAwareListener(this);
        easyzvt.reset();
    }
    void easyzvtBecameActive() override {}
    void easyzvtBecameInactive() override { ++inactiveCalls; }

    // A driver that polls only every half second, so that a run lasts while the test looks at it.
    void useSlowDriver() {
        // A run lasts five polls, so it takes about 2.5 s here against about 100 ms with the usual
        // 20 ms.
        useDriver(std::make_unique<RecordingRegistry>(writes), std::chrono::milliseconds(500));
    }
    // Call this before openPage, or after the old window is gone: an open page would keep a
    // reference to the driver that is destroyed here. `poll` is updated as well, so that waits
    // counted in polls fit the new driver.
    void useDriver(std::unique_ptr<RecordingRegistry> store, std::chrono::milliseconds interval) {
        easyzvt->removeActivityAwareListener(this);
        poll = interval;
        easyzvt =
            std::make_unique<vn_easyzvt::VnEasyzvt>(std::move(store), vn_easyzvt::VnEasyzvtTimings{poll});
        easyzvt->addActivityAwareListener(this);
    }
    void openPage(rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English) {
        openWindow(language);
        // The factory has to be in place before the route is opened. It looks the driver up when
        // the page is made, not when the factory is set.
        app->setPageFactory(AppRoute::easyzvtconf, [this] { return new EasyZvtConfig({*easyzvt}); });
        app->openRoute(AppRoute::easyzvtconf);
    }
    [[nodiscard]] EasyZvtConfig* configPage() const { return qobject_cast<EasyZvtConfig*>(page()); }
    // Gives null if the row's editor is of another type than asked for. Without a type argument a
    // text field is expected.
    template <typename T = EditableTextField> [[nodiscard]] T* editor(const QString& valueName) const {
        return qobject_cast<T*>(configPage()->inputTable()->editorFor(valueName));
    }
    // True when no row can be edited. A single enabled editor makes it false, so false does not
    // prove that the whole table is open.
    [[nodiscard]] bool inputLocked() const {
        for (int row = 0; row < configPage()->inputTable()->rowCount(); ++row) {
            QWidget* cell = configPage()->inputTable()->cellWidget(row, 1);
            // A yes/no field is judged by its switch, not by the widget that holds it in the cell.
            if (auto* binary = qobject_cast<EditableBinaryField*>(cell))
                cell = binary->toggle();
            if (cell->isEnabled())
                return false;
        }
        return true;
    }

    vn::test::CaseRegistry registry;
    std::chrono::milliseconds poll{20};
    QStringList writes;
    int inactiveCalls = 0;
    std::unique_ptr<vn_easyzvt::VnEasyzvt> easyzvt;
};

TEST_F(EasyZvtPageTest, opensWithEveryInputAtItsDefaultAndEveryOutputEmptyOrAtItsDefault) {
    openPage();
    ASSERT_NE(configPage(), nullptr);
    EXPECT_EQ(find<ContentCard>(QStringLiteral("easyzvtRegistryCard"))->titleLabel()->text(),
              QStringLiteral("Registry-Values"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("easyzvtStartButton"))->text(),
              QStringLiteral("Start Simulation"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("easyzvtStatusChip"))->text(), QStringLiteral("easyZVT not found"));
    EXPECT_FALSE(find<QProgressBar>(QStringLiteral("easyzvtProgress"))->isVisible());
    auto* tabs = find<QTabWidget>(QStringLiteral("easyzvtTabs"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Input parameters"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Output"));
    EXPECT_EQ(tabs->currentIndex(), 0);

    InputParamsDatatableWidget* input = configPage()->inputTable();
    // The loop below takes the field for a row by its index, so the number and the order of the
    // rows both have to match the list of fields.
    ASSERT_EQ(input->rowCount(), 38);
    EXPECT_EQ(input->horizontalHeaderItem(0)->text(), QStringLiteral("Parameter"));
    EXPECT_EQ(input->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    EXPECT_EQ(input->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A freshly made input gives the expected values, so the loop follows a changed default by
    // itself. The literal checks after the loop pin some of the defaults to fixed texts.
    const EasyZvtRegInput defaults;
    for (int row = 0; row < input->rowCount(); ++row) {
        const auto& field = EasyZvtRegInput::fields().at(static_cast<std::size_t>(row));
        SCOPED_TRACE(field.valueName.toStdString());
        EXPECT_EQ(input->item(row, 0)->text(), field.valueName);
        QWidget* cell = input->cellWidget(row, 1);
        EXPECT_TRUE(cell->isEnabled());
        // The check depends on the kind of editor. For a drop-down the loop confirms just the
        // type, and a few of them are checked by their entries further down.
        if (auto* text = qobject_cast<EditableTextField*>(cell))
            EXPECT_EQ(text->text(), field.get(defaults).toString());
        else if (auto* binary = qobject_cast<EditableBinaryField*>(cell))
            EXPECT_EQ(binary->value(), field.get(defaults).toBool());
        else
            ASSERT_NE(qobject_cast<EditableComboField*>(cell), nullptr);
    }
    EXPECT_EQ(editor(QStringLiteral("ComSpeed"))->text(), QStringLiteral("9600"));
    EXPECT_EQ(editor(QStringLiteral("IP"))->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(editor(QStringLiteral("Breite"))->text(), QStringLiteral("24"));
    EXPECT_EQ(editor(QStringLiteral("Protokollpfad"))->text(), QStringLiteral("Dokumente\\ZLT\\ZVTLOG"));
    // The password and the card's check code are hidden while typing, and the card number stays
    // readable.
    for (const char* secret : {"Passwort", "KarteCVC"})
        EXPECT_TRUE(editor(QString::fromLatin1(secret))->obscured()) << secret;
    EXPECT_FALSE(editor(QStringLiteral("Kartennummer"))->obscured());
    // Entry 11 carries code 14, so the position in the list is not the code. A write has to use
    // the code.
    EXPECT_EQ(editor<EditableComboField>(QStringLiteral("Typ"))->itemText(11),
              QStringLiteral("14 - ECR17-Protokoll (nur Italien)"));
    EXPECT_EQ(editor<EditableComboField>(QStringLiteral("COM"))->currentText(),
              QStringLiteral("LAN - Netzwerk"));
    // These two show the name alone, as in "PLN", where other lists put the code in front, as in
    // "14 - ECR17-Protokoll (nur Italien)".
    for (const char* nameOnly : {"Sprache", "Waehrung"})
        EXPECT_TRUE(editor<EditableComboField>(QString::fromLatin1(nameOnly))->nameOnly()) << nameOnly;
    EXPECT_EQ(editor<EditableComboField>(QStringLiteral("Waehrung"))->itemText(2), QStringLiteral("PLN"));
    EXPECT_FALSE(editor<EditableComboField>(QStringLiteral("Funktion"))->nameOnly());

    OutputParamsDatatableWidget* output = configPage()->outputTable();
    ASSERT_EQ(output->rowCount(), 48);
    EXPECT_EQ(output->item(0, 0)->text(), QStringLiteral("START"));
    EXPECT_EQ(output->item(47, 0)->text(), QStringLiteral("bmp3C"));
    // The outputs that show something before any run, all of them in bold. A row whose name is not
    // in this map has to read "leer" and must not be bold.
    const QMap<QString, QString> filled{
        {QStringLiteral("Aktiv"), QStringLiteral("0")},
        {QStringLiteral("Ergebnis"), QStringLiteral("0")},
        {QStringLiteral("Betrag"), QStringLiteral("0")},
        {QStringLiteral("Kartentyp"), QStringLiteral("0")},
        {QStringLiteral("BelegNr"), QStringLiteral("0")},
        {QStringLiteral("Zahlart"), QStringLiteral("40 - Offline")},
        {QStringLiteral("Authentifizierung"), QStringLiteral("00 - keine")},
        {QStringLiteral("Altersverifikation"), QStringLiteral("1 - Mindestalter erreicht")},
    };
    for (int row = 0; row < output->rowCount(); ++row) {
        const QString name = output->item(row, 0)->text();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(output->shownValue(row), filled.value(name, QStringLiteral("leer")));
        EXPECT_EQ(output->shownBold(row), filled.contains(name));
    }
    // Building the page and filling its editors must not count as an edit. Otherwise opening the
    // page alone would overwrite easyZVT's settings.
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(EasyZvtPageTest, committedEditsWriteTheirValueThroughTheDriver) {
    openPage();
    // Focus changes reach the editors only in an active window, and some of the edits below are
    // committed by leaving the field.
    QApplication::setActiveWindow(page()->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page()->window()));

    // Enter on "Betrag" 9: the only write; the store's re-read gives the defaults back, and the
    // field still shows what was typed.
    enterText(editor(QStringLiteral("Betrag")), QStringLiteral("9"));
    EXPECT_EQ(writes, QStringList{QStringLiteral("Betrag=9")});
    // The store accepts the write but does not keep it, so the value read back is the default 0.
    // The field must not be reset to that.
    EXPECT_EQ(configPage()->ezRegInput().betrag, 0);
    EXPECT_EQ(editor(QStringLiteral("Betrag"))->text(), QStringLiteral("9"));

    // The cases run one after another on the same page, and each has to cause exactly one write.
    // The text case types blanks around the address and expects them gone from the written value.
    const struct {
        const char* name;
        std::function<void()> edit;
        QString write;
    } cases[] = {
        {"emptied ComSpeed commits 0 on leaving",
         [this] {
             EditableTextField* speed = editor(QStringLiteral("ComSpeed"));
             // Focus by Tab selects the whole text, so the single Delete that follows empties the
             // field.
             speed->setFocus(Qt::TabFocusReason);
             QTest::keyClick(speed, Qt::Key_Delete);
             // Moving on to the next field is what commits the emptied one. An empty number is
             // written as 0, and the field that gains the focus writes nothing.
             editor(QStringLiteral("IP"))->setFocus(Qt::TabFocusReason);
         },
         QStringLiteral("ComSpeed=0")},
        {"text", [this] { enterText(editor(QStringLiteral("IP")), QStringLiteral(" 10.0.0.7 ")); },
         QStringLiteral("IP=10.0.0.7")},
        {"switch",
         [this] {
             // The switch starts at off, so one click writes 1.
             QTest::mouseClick(editor<EditableBinaryField>(QStringLiteral("Kassedruck"))->toggle(),
                               Qt::LeftButton);
         },
         QStringLiteral("Kassedruck=1")},
        {"string code",
         [this] {
             auto* sprache = editor<EditableComboField>(QStringLiteral("Sprache"));
             sprache->setFocus(Qt::TabFocusReason);
             // One step down from the default entry. What is written is the string code "EN", not
             // a position in the list.
             QTest::keyClick(sprache, Qt::Key_Down);
         },
         QStringLiteral("Sprache=EN")},
        {"integer code",
         [this] {
             auto* typ = editor<EditableComboField>(QStringLiteral("Typ"));
             typ->setFocus(Qt::TabFocusReason);
             // Jumps to the last entry, which is at index 11 and is written as its code 14.
             QTest::keyClick(typ, Qt::Key_End);
         },
         QStringLiteral("Typ=14")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each edit, so the comparison with a list of one entry also shows that no
        // other value was written along with it.
        writes.clear();
        c.edit();
        EXPECT_EQ(writes, QStringList{c.write});
    }
}

TEST_F(EasyZvtPageTest, startSimulationLocksTheInputUntilTheRunEnds) {
    openPage();
    auto* start = find<ButtonWidget>(QStringLiteral("easyzvtStartButton"));
    auto* cancel = find<ButtonWidget>(QStringLiteral("easyzvtCancelButton"));
    EXPECT_FALSE(cancel->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);

    // There is no wait between the click and these checks: the page has to lock its input within
    // the click itself, or a value could still be changed after the run began.
    EXPECT_TRUE(configPage()->ezActive());
    EXPECT_TRUE(find<QProgressBar>(QStringLiteral("easyzvtProgress"))->isVisible());
    EXPECT_TRUE(inputLocked());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    // A simulated run does not make easyZVT count as installed, so the chip keeps its text.
    EXPECT_EQ(find<QLabel>(QStringLiteral("easyzvtStatusChip"))->text(), QStringLiteral("easyZVT not found"));

    // Waits for the fixture's own notice. By then the page has to have unlocked its input and
    // swapped the two buttons back.
    VN_ASSERT_EVENTUALLY(inactiveCalls == 1);
    EXPECT_FALSE(configPage()->ezActive());
    EXPECT_FALSE(find<QProgressBar>(QStringLiteral("easyzvtProgress"))->isVisible());
    EXPECT_FALSE(inputLocked());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(EasyZvtPageTest, cancelEndsTheActiveStateAtOnceWithoutAnInactiveNotice) {
    // With 20 ms polls the run could end by itself before the cancel click, and the test would
    // prove nothing about cancelling.
    useSlowDriver();
    openPage();
    QTest::mouseClick(find<ButtonWidget>(QStringLiteral("easyzvtStartButton")), Qt::LeftButton);
    ASSERT_TRUE(inputLocked());
    QTest::mouseClick(find<ButtonWidget>(QStringLiteral("easyzvtCancelButton")), Qt::LeftButton);
    EXPECT_FALSE(configPage()->ezActive());
    EXPECT_FALSE(inputLocked());
    EXPECT_FALSE(easyzvt->watching());
    // Waits two full intervals, 1000 ms in all. A poll still pending after the cancel would fall
    // into that time and could raise the count checked below.
    vn::test::spinFor(poll * 2);
    EXPECT_EQ(inactiveCalls, 0);
}

// Where easyZVT is missing nothing is wrong for terminals the app drives itself: the page says so
// in grey text, with no red anywhere, and says what easyZVT is needed for. Installed, a green chip.
TEST_F(EasyZvtPageTest, easyZvtNotFoundIsGreyTextThatSaysWhatEasyZvtIsNeededFor) {
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        // Each round has its own store and driver, because whether easyZVT is installed is fixed
        // when the store is made.
        useDriver(std::make_unique<RecordingRegistry>(writes, QHash<QString, QVariant>{}, installed), poll);
        openPage();
        auto* chip = find<QLabel>(QStringLiteral("easyzvtStatusChip"));
        auto* note = find<QLabel>(QStringLiteral("easyzvtNotFoundNote"));
        EXPECT_EQ(chip->text(),
                  installed ? QStringLiteral("easyZVT Installed") : QStringLiteral("easyZVT not found"));
        EXPECT_EQ(note->isVisible(), !installed);
        if (!installed) {
            EXPECT_TRUE(
                note->text().contains(QStringLiteral("only needed for easyZVT (simulated) terminals")))
                << note->text().toStdString();
            EXPECT_FALSE(chip->styleSheet().contains(QStringLiteral("background")))
                << "not shaped like a button";
        }
        // Counts pixels by colour, so the check covers what is really painted, whatever style
        // sheet or palette it comes from.
        int reddish = 0;
        int greenish = 0;
        const QImage picture = chip->grab().toImage();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                // Grey has equal parts of red, green and blue and falls into neither count. A
                // pixel of 130, 130, 130 is not reddish, as its green is not below 100, and not
                // greenish, as its red is not more than 20 below its green.
                reddish += colour.red() > 150 && colour.green() < 100 && colour.blue() < 100 ? 1 : 0;
                greenish +=
                    colour.green() > 120 && colour.red() < colour.green() - 20 && colour.blue() < 100 ? 1 : 0;
            }
        }
        EXPECT_EQ(reddish, 0);
        // Green has to appear when easyZVT is installed and must be absent when it is not.
        EXPECT_EQ(greenish > 0, installed);
        // The window goes before the next round replaces the driver, since its page still refers
        // to the old one.
        app.reset();
    }
}

// A simulated run started here counts down to its end and then says what it produced, read from
// easyZVT's output values. A run that a card payment started ends with the payment's own result,
// so the page shows no result for it.
TEST_F(EasyZvtPageTest, aSimulatedRunSaysWhenItEndsAndThenWhatItProduced) {
    // `output` is what the store returns when the run's result is read. Left empty, "Ergebnis"
    // falls back to its default 0, which means success. `startedHere` chooses between the page's
    // button and a start on the driver, which is how a payment's run looks to the page.
    const struct {
        const char* name;
        QHash<QString, QVariant> output;
        bool startedHere;
        QString result;
    } cases[] = {
        {"success", {}, true, QStringLiteral("Run finished: success (Ergebnis 0).")},
        {"error",
         {{QStringLiteral("Ergebnis"), 108},
          {QStringLiteral("ErgebnisText"), QStringLiteral("Karte nicht lesbar")}},
         true,
         QStringLiteral("Run finished with an error: Ergebnis 108 – Karte nicht lesbar")},
        {"started by a payment", {}, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDriver(std::make_unique<RecordingRegistry>(writes, c.output), std::chrono::milliseconds(300));
        openPage();
        auto* note = find<QLabel>(QStringLiteral("easyzvtRunNote"));
        EXPECT_FALSE(note->isVisible());
        if (c.startedHere)
            QTest::mouseClick(find<ButtonWidget>(QStringLiteral("easyzvtStartButton")), Qt::LeftButton);
        else
            easyzvt->start();
        // The countdown is shown for both kinds of start. What differs is the note after the end.
        ASSERT_TRUE(note->isVisible());
        // The number is captured so that it can be compared. Five polls of 300 ms make 1.5 s, and
        // the note has to say 2: a part of a second must not be cut off.
        const QRegularExpression countdown(QStringLiteral("^Simulation ends in ([0-9]+) s\\.$"));
        const QRegularExpressionMatch match = countdown.match(note->text());
        ASSERT_TRUE(match.hasMatch()) << note->text().toStdString();
        // Five polls of 300 ms from the start.
        EXPECT_EQ(match.captured(1).toInt(), 2);

        VN_ASSERT_EVENTUALLY(inactiveCalls > 0);
        // The counter belongs to the fixture and outlives the case. Without the reset the next
        // wait would be met at once by the end of this run.
        inactiveCalls = 0;
        // After a run that was started outside the page the note has to be hidden again, not left
        // at its last countdown.
        EXPECT_EQ(note->isVisible(), !c.result.isEmpty());
        if (!c.result.isEmpty()) {
            EXPECT_EQ(note->text(), c.result);
        }
        // The window has to be gone before the next case replaces the driver.
        app.reset();
    }
}

// The grey of the darkest pixel in `area` of `picture` (0 black, 255 white).
int darkestGrey(const QImage& picture, const QRect& area) {
    // Starts at white, so an empty area gives 255. The loops include the last row and column
    // because bottom() and right() of a QRect still lie inside it. The area must lie within the
    // picture.
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    }
    return darkest;
}

// A drop-down that cannot be used while a run lasts shows it: its text and its face are paler
// than when it can be used.
TEST_F(EasyZvtPageTest, whileARunLastsTheDropDownsLookDisabled) {
    useSlowDriver();
    openPage();
    auto* com = editor<EditableComboField>(QStringLiteral("COM"));
    ASSERT_NE(com, nullptr);
    // The left part of the field, where the text begins, and the middle half of its height, so
    // that the frame above and below does not count as the darkest pixel. With a width of 120 it
    // covers the 40 pixels from x 4 on.
    const QRect text(4, com->height() / 4, com->width() / 3, com->height() / 2);
    // One point at three quarters of the width, to the right of the text area, stands for the
    // face.
    const QPoint face(com->width() * 3 / 4, com->height() / 2);
    // Has to be taken before the click, because the run disables the field.
    const QImage usable = com->grab().toImage();
    QTest::mouseClick(find<ButtonWidget>(QStringLiteral("easyzvtStartButton")), Qt::LeftButton);
    ASSERT_TRUE(inputLocked());
    const QImage locked = com->grab().toImage();

    // Paler means a higher grey. If the darkest text pixel is 20 when usable, it has to be above
    // 50 when locked, so a barely visible change is not enough. The face just has to be lighter.
    EXPECT_GT(darkestGrey(locked, text), darkestGrey(usable, text) + 30);
    EXPECT_GT(qGray(locked.pixel(face)), qGray(usable.pixel(face)));
}

// At the window's default size both tables fit their width, so no horizontal scroll bar shows,
// and every drop-down is as wide as its longest entry needs.
TEST_F(EasyZvtPageTest, atTheDefaultWindowSizeTheTablesFitAndTheDropDownsFitTheirEntries) {
    openPage();
    // The widths measured below hold for this size, so a changed default stops the test here.
    ASSERT_EQ(app->size(), QSize(1280, 800));
    auto* tabs = find<QTabWidget>(QStringLiteral("easyzvtTabs"));
    for (QTableWidget* table :
         std::initializer_list<QTableWidget*>{configPage()->inputTable(), configPage()->outputTable()}) {
        SCOPED_TRACE(table->objectName().toStdString());
        // A table on a hidden tab does not have its final layout. It is brought to the front, and
        // the posted and pending events are then handled so that the widths are settled before
        // they are read.
        tabs->setCurrentWidget(table);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        // The length of the header is the sum of the column widths. This also catches columns that
        // are too wide when the scroll bar is merely switched off.
        EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    }
    // The loop has left the output tab in front. The drop-downs are on the input tab, which has to
    // be shown again before their widths are measured.
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    for (auto* combo : configPage()->inputTable()->findChildren<EditableComboField*>())
        EXPECT_GE(combo->width(), combo->sizeHint().width()) << combo->objectName().toStdString();
}

} // namespace
