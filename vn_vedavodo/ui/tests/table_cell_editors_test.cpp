// The table-cell editors driven with keys and clicks: what the text field commits on Enter, on
// leaving and on Escape, how it keeps its text across redraws, and what the drop-down and the
// switch show and report.
#include "ui_test_support.h"

#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/editable_binaryfield.h"
#include "ui/widgets/editable_combofield.h"
#include "ui/widgets/editable_textfield.h"
#include "vn_easyzvt/easyzvt_constants.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>

using namespace vn_vedavodo;
using vn_easyzvt::EasyZvtSprache;
using vn_easyzvt::EasyZvtTyp;
using Filter = EditableTextField::InputFilter;

namespace {

// A shown, active window with one editor and a plain field that can take the focus away.
class EditorTest : public ::testing::Test {
protected:
    // Gives the window its layout, so call it once per test at most. The layout makes the editor a
    // child of the window, which then owns it; tests must not delete it.
    template <typename Editor> Editor* host(Editor* editor) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(editor);
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        column->addWidget(other);
        window.show();
        window.activateWindow();
        // Widgets get the keyboard focus only in an active window, and the tests rely on real
        // focus changes. This is an EXPECT because an ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The window gives its first field the focus; each case starts without it.
        other->setFocus(Qt::TabFocusReason);
        return editor;
    }

    // Each commit is appended to `commits`, so a test sees both the number of commits and their
    // order.
    EditableTextField* textField(const QString& text, Filter filter = Filter::none, bool obscured = false) {
        return host(
            new EditableTextField({text, [this](const QString& committed) { commits.append(committed); },
                                   filter, true, false, obscured}));
    }

    // The Tab reason matters: a Qt line edit selects its whole text when the focus arrives by Tab,
    // so keys typed next replace the text.
    static void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(widget->hasFocus());
    }

    QWidget window;
    QLineEdit* other = nullptr;
    QStringList commits;
};

// Each case runs its keys on the same field and then compares the commits and the text left in it.
// For "digits only", typing "1a2 b3" over the selected 9600 leaves 123, and Enter commits that
// once.
TEST_F(EditorTest, textFieldCommitsOnEnterTrimmedOnLeavingUntrimmedAndNeverAnUnchangedText) {
    using Keys = std::function<void(EditableTextField*, QLineEdit * other)>;
    // Returns a step that holds its own copy of the text, so it can sit in the table and run
    // later.
    const auto type = [](const QString& text) {
        return [text](EditableTextField* field, QLineEdit*) { QTest::keyClicks(field, text); };
    };
    const Keys enter = [](EditableTextField* field, QLineEdit*) { QTest::keyClick(field, Qt::Key_Return); };
    const Keys escape = [](EditableTextField* field, QLineEdit*) { QTest::keyClick(field, Qt::Key_Escape); };
    // Moving the focus to the plain field is what makes the editor see that it was left.
    const Keys leave = [](EditableTextField*, QLineEdit* other) { other->setFocus(Qt::TabFocusReason); };
    const Keys space = [](EditableTextField* field, QLineEdit*) { QTest::keyClick(field, Qt::Key_Space); };
    // `given` is both the configured and the shown text at the start, `commits` lists the expected
    // callback calls in order, and `shown` is the text after the last step.
    const struct {
        const char* name;
        QString given;
        Filter filter;
        std::vector<Keys> keys;
        QStringList commits;
        QString shown;
    } cases[] = {
        // The focus selects everything, so typing replaces the given text.
        {"Enter commits trimmed", "42", Filter::none, {type("  abc  "), enter}, {"abc"}, "abc"},
        {"leaving commits untrimmed", "42", Filter::none, {type(" abc "), leave}, {" abc "}, " abc "},
        {"Enter after leaving again commits nothing more",
         "42",
         Filter::none,
         {type("7"), enter, leave},
         {"7"},
         "7"},
        {"Escape restores and commits nothing", "42", Filter::none, {type("xyz"), escape, leave}, {}, "42"},
        {"leaving unchanged commits nothing", "42", Filter::none, {leave}, {}, "42"},
        {"Enter unchanged commits nothing", "42", Filter::none, {type("42"), enter}, {}, "42"},
        {"only blanks added commits nothing on Enter", "42", Filter::none, {type(" 42 "), enter}, {}, "42"},
        {"space goes into the text", "", Filter::none, {type("a"), space, type("b"), enter}, {"a b"}, "a b"},
        {"digits only drops other characters",
         "9600",
         Filter::digitsOnly,
         {type("1a2 b3"), enter},
         {"123"},
         "123"},
        {"deleting every digit and leaving commits the empty text",
         "9600",
         Filter::digitsOnly,
         {[](EditableTextField* field, QLineEdit*) { QTest::keyClick(field, Qt::Key_Backspace); }, leave},
         {""},
         ""},
    };
    EditableTextField* field = textField(QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commits.clear();
        field->configure({c.given, [this](const QString& text) { commits.append(text); }, c.filter});
        // configure() alone doesn't replace a text that is already shown, as the next test checks,
        // so the text left by the previous case has to be overwritten here.
        field->setText(c.given);
        focus(field);
        // The steps depend on this selection: without it, typing would add to the given text, and
        // the single Backspace of the last case would delete one digit instead of all four.
        EXPECT_EQ(field->selectedText(), c.given) << "gaining the focus selects everything";
        EXPECT_TRUE(field->editing());
        for (const Keys& keys : c.keys)
            keys(field, other);
        // In the case with "7", Enter and then leaving give one commit although the callback
        // doesn't reconfigure the field. The field itself has to compare with the last committed
        // text.
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(field->text(), c.shown);
        // Takes the focus away so that the next case gains it anew and selects everything again.
        // Anything committed by this is cleared at the start of the next case.
        other->setFocus(Qt::TabFocusReason);
    }
}

TEST_F(EditorTest, aRedrawWithAnotherTextKeepsTheShownTextAndTheNextCommitComparesWithTheNewText) {
    EditableTextField* field = textField(QStringLiteral("9"));
    // The shown text and the given text now differ: 9 stays visible, while 0 is what the next
    // commit is compared with.
    field->configure({QStringLiteral("0"), [this](const QString& text) { commits.append(text); }});
    EXPECT_EQ(field->text(), QStringLiteral("9"));
    EXPECT_EQ(field->givenText(), QStringLiteral("0"));

    focus(field);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(commits, QStringList{QStringLiteral("9")}) << "the shown 9 differs from the new text 0";

    commits.clear();
    // Now the given text is 9 too, so Enter finds no difference and commits nothing.
    field->configure({QStringLiteral("9"), [this](const QString& text) { commits.append(text); }});
    focus(field);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(commits.isEmpty());
}

TEST_F(EditorTest, anObscuredFieldShowsBulletsAndCommitsTheRealText) {
    EditableTextField* field = textField(QString(), Filter::none, true);
    focus(field);
    QTest::keyClicks(field, QStringLiteral("geheim"));
    // Six letters give six bullets (U+2022). displayText() is what is drawn; the commit below must
    // carry the typed letters instead.
    EXPECT_EQ(field->displayText(), QString(6, QChar(0x2022)));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(commits, QStringList{QStringLiteral("geheim")});
}

TEST_F(EditorTest, comboFieldShowsCodeAndDescriptionOrTheBoldDescriptionAndReportsAChoiceAtOnce) {
    std::vector<EasyZvtTyp> chosen;
    auto* typ = host(new EditableComboField(EditableComboField::configFor<EasyZvtTyp>(
        EasyZvtTyp::Allgemein, [&](EasyZvtTyp member) { chosen.push_back(member); })));
    // The position in the list isn't the code: index 9 carries code 12 and index 11 carries code
    // 14. Code that maps a choice back must use the member, not the index.
    ASSERT_EQ(typ->count(), 12);
    EXPECT_EQ(typ->itemText(0), QStringLiteral("0 - Allgemein / automatische Erkennung"));
    EXPECT_EQ(typ->itemText(9), QStringLiteral("12 - myPOS (nur in EasyZVT-Version 2.x)"));
    EXPECT_EQ(typ->itemText(11), QStringLiteral("14 - ECR17-Protokoll (nur Italien)"));
    EXPECT_FALSE(typ->itemData(0, Qt::FontRole).value<QFont>().bold());

    focus(typ);
    // One step down from index 0 changes the selection, and the callback has to run at once,
    // without Enter or a change of focus.
    QTest::keyClick(typ, Qt::Key_Down);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front(), EasyZvtTyp::IcbBia);

    // This one is never shown, since only its items are read. The last argument switches to
    // descriptions alone in bold, without the codes.
    EditableComboField sprache(
        EditableComboField::configFor<EasyZvtSprache>(EasyZvtSprache::DE, {}, true, true));
    QStringList shown;
    for (int index = 0; index < sprache.count(); ++index) {
        shown.append(sprache.itemText(index));
        EXPECT_TRUE(sprache.itemData(index, Qt::FontRole).value<QFont>().bold());
    }
    EXPECT_EQ(shown.join(QLatin1Char(' ')), QStringLiteral("DE EN FR ES NL IT PL"));
}

TEST_F(EditorTest, binaryFieldShowsTheStateAndItsTextAndHandsTheNewStateToItsOwner) {
    bool stored = false;
    // Declared before the callback that refers to it and assigned only by host() below. That works
    // because the callback first runs on the click.
    EditableBinaryField* field = nullptr;
    // Builds the configuration anew at each call, so it carries the value `stored` has at that
    // moment.
    const auto config = [&] {
        return EditableBinaryField::Config{
            stored,
            [&](bool on) {
                // The owner takes the new state and redraws the field from inside the field's own
                // callback, so the editor has to cope with its configuration being replaced during
                // that call.
                stored = on;
                field->configure({stored, {}, true, "Kasse druckt Beleg", "Terminal druckt Beleg"});
            },
            true, QStringLiteral("Kasse druckt Beleg"), QStringLiteral("Terminal druckt Beleg")};
    };
    field = host(new EditableBinaryField(config()));
    EXPECT_EQ(field->stateLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(field->textLabel()->text(), QStringLiteral("Terminal druckt Beleg"));

    // A redraw with the same state before the click must leave the switch working and still
    // reporting.
    field->configure(config());
    QTest::mouseClick(field->toggle(), Qt::LeftButton);
    EXPECT_TRUE(stored);
    EXPECT_TRUE(field->toggle()->isChecked());
    // The first text belongs to the state on ("1") and the second to off ("0").
    EXPECT_EQ(field->stateLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(field->textLabel()->text(), QStringLiteral("Kasse druckt Beleg"));

    // An owner that keeps its value gets the switch back to it.
    field->configure({true, [](bool) {}});
    // The click would turn the switch off, but this callback ignores the new state and doesn't
    // reconfigure the field, so the switch has to return to the configured true by itself.
    QTest::mouseClick(field->toggle(), Qt::LeftButton);
    EXPECT_TRUE(field->toggle()->isChecked());
    EXPECT_FALSE(field->textLabel()->isVisible()) << "no texts given";
}

TEST_F(EditorTest, disabledEditorsShowTheirValueAndCannotBeChanged) {
    int changes = 0;
    // Builds the layout by hand because host() takes a single editor and can't be called three
    // times on one window.
    auto* column = new QVBoxLayout(&window);
    // The false at the end disables the field. The digit typed below would pass the digitsOnly
    // filter, so only the disabled state can keep it out.
    auto* text = new EditableTextField(
        {QStringLiteral("9600"), [&](const QString&) { ++changes; }, Filter::digitsOnly, false});
    auto* combo = new EditableComboField(EditableComboField::configFor<EasyZvtTyp>(
        EasyZvtTyp::MyPos, [&](EasyZvtTyp) { ++changes; }, false));
    auto* binary = new EditableBinaryField({true, [&](bool) { ++changes; }, false});
    // The element type is spelled out because the three pointers have different types, from which
    // no common list type could be deduced.
    for (QWidget* editor : std::initializer_list<QWidget*>{text, combo, binary})
        column->addWidget(editor);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClicks(text, QStringLiteral("1"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::mouseClick(combo, Qt::LeftButton);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::mouseClick(binary->toggle(), Qt::LeftButton);

    // All three callbacks share this counter, so a report from any of the editors fails the test.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(text->text(), QStringLiteral("9600"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("12 - myPOS (nur in EasyZVT-Version 2.x)"));
    EXPECT_TRUE(binary->toggle()->isChecked());
    EXPECT_EQ(binary->stateLabel()->text(), QStringLiteral("1"));
    // A click on an enabled drop-down opens its list as a popup, which would still be active here.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the drop-down did not open";
}

} // namespace
