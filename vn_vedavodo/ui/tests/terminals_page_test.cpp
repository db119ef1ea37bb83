// The terminals page driven like staff do: creating, editing, testing and deleting terminals
// through their dialogs, the tiles with link and connection, and the port dialog.
#include "terminals_test_support.h"

#include "core/services/ec_terminal_service.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "free_port.h"
#include "ui/app_wiring.h"
#include "ui/pages/terminals_widget.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/editable_binaryfield.h"
#include "ui/widgets/editable_combofield.h"
#include "ui/widgets/terminal_dialogs.h"
#include "ui/widgets/terminal_list_tile_widget.h"
#include "zvt_terminal_simulator.h"

#include <algorithm>

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QUrl>

using namespace vn_vedavodo;
using vn::test::enterText;
using vn::test::snackbarText;
using vn::test::waitForDialog;
using vn_easyzvt::EasyZvtCom;

namespace {

// Short enough for a fast run, long enough to see the gear turn: a simulated payment lasts five
// polls of the driver.
constexpr std::chrono::milliseconds shortPoll{100};
// Used for all three durations of TransactionTimings in SetUp, so a wait inside the transaction
// service lasts ten milliseconds and does not dominate a test's running time.
constexpr std::chrono::milliseconds quickRetry{10};

// Fixture for the terminals page. The page that openTerminalsPage shows gets its
// TransactionService from here and its other services from Globals, so a test checks terminals
// through terminals() and payments through `transactions`. Googletest builds a new fixture object
// for each test, so neither stored terminals in the registry member nor the transactions folder
// carry over.
class TerminalsPageTest : public vn::test::AppWindowTest {
protected:
    // The order matters: the registry comes first because the transaction service takes its
    // services from it, then the driver, then the service that is built on the driver. The id
    // callback captures `g` by reference, which stays valid after SetUp returns because it refers
    // to the Globals object and not to a local of this method.
    void SetUp() override {
        Globals& g = vn::test::buildQuickRegistry(registry);
        // The page's transactions run on a driver with short polls, so a simulated card
        // payment ends quickly.
        easyzvt =
            std::make_unique<vn_easyzvt::VnEasyzvt>(std::make_unique<vn_easyzvt::SimulatedEasyZvtRegistry>(),
                                                    vn_easyzvt::VnEasyzvtTimings{shortPoll});
        // The dependencies take the driver as `*easyzvt`, a dereferenced unique_ptr, so the driver
        // has to exist at this point and has to be replaced or released only after this service is
        // gone.
        transactions = std::make_unique<TransactionService>(
            TransactionService::Dependencies{*easyzvt, g.ecTerminalService(), g.cashGuardService(),
                                             [&g] { return g.idGenerator().v1(); }, [] { return nullptr; }},
            TransactionTimings{quickRetry, quickRetry, quickRetry}, transactionsFolder.path());
    }

    // The base class goes first, while the service and driver still exist, because the page was
    // given a reference to `*transactions`. After that the service is released before the driver
    // it was built on; swapping the two resets would leave the service with a dead driver.
    void TearDown() override {
        AppWindowTest::TearDown();
        transactions.reset();
        easyzvt.reset();
    }

    // Opens the window in the given language and shows the page with this fixture's transaction
    // service. The factory has to be set before openRoute, which is what asks for the page. The
    // ASSERT at the end leaves only this helper: on a wrong page the test is marked failed but its
    // next statement still runs.
    void openTerminalsPage(rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::English) {
        openWindow(language);
        Globals& g = *Globals::instance();
        app->setPageFactory(AppRoute::terminals, [this, &g] {
            return new TerminalsWidget({g.ecTerminalService(), *transactions, g.httpService()});
        });
        app->openRoute(AppRoute::terminals);
        ASSERT_EQ(page()->objectName(), QStringLiteral("terminals"));
    }

    // Null when the shown page is not a TerminalsWidget. tileOf and the tests use the result
    // without a check, so call it only after openTerminalsPage.
    [[nodiscard]] TerminalsWidget* terminalsPage() const { return qobject_cast<TerminalsWidget*>(page()); }
    static EcTerminalService& terminals() { return Globals::instance()->ecTerminalService(); }

    // Stores a terminal directly and waits for the page to list it.
    EcTerminal storeTerminal(EcTerminal terminal) {
        // Saving bypasses the form, so a test can store values without passing the dialog's
        // checks. The wait that follows lets callers use tileOf right afterwards. What comes back
        // is the argument, not a copy read from the service.
        terminals().saveTerminal(terminal);
        const QString id = terminal.terminalId;
        VN_EXPECT_EVENTUALLY(tileOf(id) != nullptr);
        return terminal;
    }
    // Searches the page's current tiles by terminal id and gives null while the terminal is not
    // listed. Tests ask again after a terminal or the server has changed instead of keeping the
    // old pointer, and conditions that are polled check for null first.
    [[nodiscard]] TerminalListTileWidget* tileOf(const QString& terminalId) const {
        for (TerminalListTileWidget* tile : terminalsPage()->tiles()) {
            if (tile->terminal().terminalId == terminalId)
                return tile;
        }
        return nullptr;
    }
    // Apart from the address this keeps the defaults of createNewTerminal, and several tests build
    // on them: port 22000, register number 1 and the simulated driver. A test that wants real
    // payments therefore sets `driver` to zvt itself, whereas a new terminal in the form already
    // starts on ZVT.
    static EcTerminal lanTerminal(const QString& name) {
        EcTerminal terminal = EcTerminalService::createNewTerminal(name);
        terminal.ip = QStringLiteral("192.168.1.20");
        return terminal;
    }
    // Adds the common prefix, so "ip" looks for the child "terminalField_ip". findChild matches
    // the class as well as the name: a drop-down or a switch has to be asked for with its own
    // type, otherwise the result is null.
    template <typename T = EditableTextField> static T* field(QDialog* dialog, const QString& name) {
        return dialog->findChild<T*>(QStringLiteral("terminalField_") + name);
    }
    // Opens the form of a new terminal.
    EcTerminalFormDialogWidget* openCreateForm() {
        // The dialog is awaited rather than read at once, and callers check the result for null
        // before they use it.
        clickPageButton(QStringLiteral("terminalsCreateButton"));
        return waitForDialog<EcTerminalFormDialogWidget>();
    }
    // A missing label counts as not shown, so a false result alone cannot tell a hidden line from
    // a misspelt name. The tests that use it also expect true for the same name in some other
    // case, which covers that.
    static bool lineShown(QDialog* dialog, const QString& name) {
        auto* line = dialog->findChild<QLabel*>(name);
        return line != nullptr && line->isVisible();
    }
    // Sends a real mouse click, so a disabled button does not react, just as for staff. When the
    // button is missing, the ASSERT returns from this helper only and the test goes on with its
    // next line.
    static void click(QDialog* dialog, const QString& buttonName) {
        auto* button = dialog->findChild<QPushButton*>(buttonName);
        ASSERT_NE(button, nullptr) << buttonName.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The counterpart of click() for buttons on the page rather than in a dialog. Here too a
    // missing button fails the test but only ends the helper.
    void clickPageButton(const QString& name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the registry goes last, after the service and the
    // driver that use it. Keep it declared first.
    vn::test::CaseRegistry registry;
    // Declared before `transactions`, so the folder still exists for as long as the service that
    // was given its path. QTemporaryDir deletes the folder when the fixture goes.
    QTemporaryDir transactionsFolder;
    std::unique_ptr<vn_easyzvt::VnEasyzvt> easyzvt;
    std::unique_ptr<TransactionService> transactions;
};

// Follows the list from its empty state to the first tile. The stacked widget shows either the
// "none" label or the scroll area, so the name of its current widget tells which state the page is
// in.
TEST_F(TerminalsPageTest, withoutTerminalsTheListSaysSoAndCreatingTheFirstOneShowsItsTile) {
    openTerminalsPage();
    EXPECT_EQ(find<ContentCard>(QStringLiteral("terminalsInfoCard"))->titleLabel()->text(),
              QStringLiteral("Payment-Terminals"));
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("terminalsInfoText"))->text(),
        QStringLiteral("Multiple Payment-Terminals can be addressed via easyZVT.\n"
                       "Please create each Terminal here.\n"
                       "KORVA creates a link for each Terminal, which you copy and paste into Trevix."));
    auto* list = find<QStackedWidget>(QStringLiteral("terminalsList"));
    EXPECT_EQ(list->currentWidget()->objectName(), QStringLiteral("terminalsNoneLabel"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("terminalsNoneLabel"))->text(),
              QStringLiteral("No Payment-Terminals created yet."));

    clickPageButton(QStringLiteral("terminalsCreateButton"));
    auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("terminalFormTitle"))->text(),
              QStringLiteral("Create new Payment-Terminal:"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Create Terminal"));
    // The name is filled in beforehand; a new terminal lacks only its address and password, which
    // is why those two entries are enough to make it saveable below.
    EXPECT_EQ(field(dialog, QStringLiteral("name"))->text(), QStringLiteral("New Payment-Terminal"));
    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral("192.168.1.20"));
    enterText(field(dialog, QStringLiteral("password")), QStringLiteral("123456"));
    click(dialog, QStringLiteral("terminalFormSave"));

    // The tile appears some time after the click, so the test waits for it before it reads the
    // stored terminal. Reading earlier could find an empty list, for which value(0) returns a
    // default terminal instead of failing.
    VN_ASSERT_EVENTUALLY(terminalsPage()->tiles().size() == 1);
    EXPECT_EQ(list->currentWidget()->objectName(), QStringLiteral("terminalsScrollArea"));
    const EcTerminal stored = terminals().allTerminals().value(0);
    // 36 is the length of a UUID in its usual text form: 32 hex digits and four hyphens.
    EXPECT_EQ(stored.terminalId.size(), 36);
    EXPECT_EQ(stored.ip, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(snackbarText(page()), QStringLiteral("Payment-Terminal created: New Payment-Terminal."));
}

// Takes the create form through both connection kinds. On LAN the address decides and the serial
// rows are locked; on COM it is the other way round, so the empty address no longer counts but the
// serial speed does.
TEST_F(TerminalsPageTest, createDialogSavesOnlyAValidTerminalAndSwitchingToComLocksTheNetworkRows) {
    openTerminalsPage();
    clickPageButton(QStringLiteral("terminalsCreateButton"));
    auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "a new terminal has no IP address";
    for (const char* serial : {"comSpeed", "comStop"})
        EXPECT_FALSE(field(dialog, QString::fromLatin1(serial))->isEnabled()) << serial;
    // A new terminal starts on the ZVT driver, which needs a six-digit password. With that entered
    // first, the Save checks below depend on the address or the speed alone.
    enterText(field(dialog, QStringLiteral("password")), QStringLiteral("123456"));

    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral(" "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "Enter trims the blank to an empty address";

    auto* com = field<EditableComboField>(dialog, QStringLiteral("com"));
    EXPECT_EQ(com->currentText(), QStringLiteral("LAN - Network"));
    com->setFocus(Qt::TabFocusReason);
    // One step down moves from the first entry, LAN, to COM. The address is still empty at this
    // moment, so an enabled Save afterwards shows that the address is ignored for a serial
    // terminal.
    QTest::keyClick(com, Qt::Key_Down);
    EXPECT_EQ(dialog->terminal().com, EasyZvtCom::COM);
    EXPECT_EQ(com->currentText(), QStringLiteral("COM - Serial port"));
    EXPECT_FALSE(field(dialog, QStringLiteral("ip"))->isEnabled());
    EXPECT_FALSE(field(dialog, QStringLiteral("port"))->isEnabled());
    EXPECT_TRUE(field(dialog, QStringLiteral("comSpeed"))->isEnabled());
    EXPECT_TRUE(field(dialog, QStringLiteral("comStop"))->isEnabled());
    EXPECT_EQ(field(dialog, QStringLiteral("comSpeed"))->text(), QStringLiteral("9600"));
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "a serial terminal at 9600 is valid";

    // An emptied speed field turns into 0 and blocks Save. The register number behaves
    // differently: there an empty text keeps the number it had.
    enterText(field(dialog, QStringLiteral("comSpeed")), QString());
    EXPECT_EQ(dialog->terminal().comSpeed, 0);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    // Cancel stores nothing.
    click(dialog, QStringLiteral("terminalFormCancel"));
    VN_EXPECT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    // That something does not happen cannot be polled for, so the test gives a late save 50 ms to
    // show up before it checks that nothing was stored and nothing announced.
    vn::test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(terminals().hasTerminals());
    EXPECT_TRUE(snackbarText(page()).isEmpty());
}

// A port no terminal can have is refused with a text that says why.
TEST_F(TerminalsPageTest, createDialogRefusesAPortOutsideTheRange) {
    openTerminalsPage();
    clickPageButton(QStringLiteral("terminalsCreateButton"));
    auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    // Address and password are made valid first, so in the loop the port alone decides whether
    // Save is enabled.
    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral("10.0.0.5"));
    enterText(field(dialog, QStringLiteral("password")), QStringLiteral("123456"));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("terminalFormPortError"));
    ASSERT_NE(error, nullptr);
    // 65535 is the highest port that 16 bits can hold, so the cases sit on both sides of that
    // limit. The refused ones come first: the error line is shown for 65536 and has to disappear
    // again for 65535.
    const struct {
        const char* port;
        bool usable;
    } cases[] = {{"70000", false}, {"65536", false}, {"65535", true}, {"20007", true}, {"1", true}};
    for (const auto& c : cases) {
        enterText(field(dialog, QStringLiteral("port")), QString::fromLatin1(c.port));
        EXPECT_EQ(dialog->saveButton()->isEnabled(), c.usable) << c.port;
        EXPECT_EQ(error->isVisible(), !c.usable) << c.port;
    }
    click(dialog, QStringLiteral("terminalFormCancel"));
}

// Checks that Save compares the edited copy with the stored terminal instead of noting that
// something was touched, that an invalid number blocks Save even when another field has really
// changed, and that saving replaces the terminal under its id.
TEST_F(TerminalsPageTest, editDialogSavesOnlyARealChangeAndAZeroRegisterNumber) {
    openTerminalsPage();
    EcTerminal stored = lanTerminal(QStringLiteral("Kasse 1"));
    // The simulated driver accepts any password, so four digits do here. They appear in the form
    // as four bullet characters, one for each character of the password.
    stored.password = QStringLiteral("1234");
    stored = storeTerminal(stored);
    QTest::mouseClick(tileOf(stored.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileEdit")),
                      Qt::LeftButton);
    auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("terminalFormTitle"))->text(),
              QStringLiteral("Edit Payment-Terminal:"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Save changes"));
    EXPECT_EQ(field(dialog, QStringLiteral("password"))->displayText(), QString(4, QChar(0x2022)));
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "nothing changed yet";

    // Every row is changed and then changed back. The port, for example, goes from 22000 to 22001,
    // which enables Save, and back to 22000, which has to disable it again. The originals must
    // match the stored terminal, or the second check of a row and the first of the next lose their
    // meaning.
    const struct {
        const char* field;
        QString changed;
        QString original;
    } cases[] = {
        {"name", QStringLiteral("Kasse 2"), QStringLiteral("Kasse 1")},
        {"ip", QStringLiteral("192.168.1.21"), QStringLiteral("192.168.1.20")},
        {"port", QStringLiteral("22001"), QStringLiteral("22000")},
        {"password", QStringLiteral("4321"), QStringLiteral("1234")},
        {"kasseNr", QStringLiteral("2"), QStringLiteral("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        enterText(field(dialog, QString::fromLatin1(c.field)), c.changed);
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        enterText(field(dialog, QString::fromLatin1(c.field)), c.original);
        EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "changed back";
    }
    auto* kasseDruck = field<EditableBinaryField>(dialog, QStringLiteral("kasseDruck"));
    // The switch gets the same treatment as the text fields: one click is a change, the second
    // click restores the stored value.
    QTest::mouseClick(kasseDruck->toggle(), Qt::LeftButton);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    QTest::mouseClick(kasseDruck->toggle(), Qt::LeftButton);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    // The new name is a real change, so from here on only the validity of the register number can
    // keep Save disabled.
    enterText(field(dialog, QStringLiteral("name")), QStringLiteral("Kasse 2"));
    enterText(field(dialog, QStringLiteral("kasseNr")), QStringLiteral("0"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "register number 0 is not valid";
    // Clearing the field keeps the last number typed, which is the 0 from the line before and not
    // the stored 1. Typing 3 then makes the form valid.
    enterText(field(dialog, QStringLiteral("kasseNr")), QString());
    EXPECT_EQ(dialog->terminal().kasseNr, 0) << "the empty text leaves the number";
    enterText(field(dialog, QStringLiteral("kasseNr")), QStringLiteral("3"));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(terminals().getTerminal(stored.terminalId)->name, QStringLiteral("Kasse 1"))
        << "the stored terminal is untouched while the dialog edits its copy";

    click(dialog, QStringLiteral("terminalFormSave"));
    VN_ASSERT_EVENTUALLY(terminals().getTerminal(stored.terminalId)->name == QStringLiteral("Kasse 2"));
    // Still one terminal: the save went to the same id and did not add a second entry. The
    // password also has to come through unchanged, although the form shows it only as bullets.
    EXPECT_EQ(terminals().allTerminals().size(), 1);
    EXPECT_EQ(terminals().getTerminal(stored.terminalId)->kasseNr, 3);
    EXPECT_EQ(terminals().getTerminal(stored.terminalId)->password, QStringLiteral("1234"));
    EXPECT_EQ(snackbarText(page()), QStringLiteral("Changes saved: Kasse 2"));
    // The condition is evaluated repeatedly and the tile may be absent in one of those rounds,
    // hence the null check before the label is read.
    VN_EXPECT_EVENTUALLY(
        tileOf(stored.terminalId) != nullptr &&
        tileOf(stored.terminalId)->findChild<QLabel*>(QStringLiteral("terminalTileTitle"))->text() ==
            QStringLiteral("Kasse 2 | Register no. 3"));
}

// Covers the tile's texts without and with a listening server. The serial texts come from static
// functions and need no page, while the link and its copy button exist only while the server
// listens.
TEST_F(TerminalsPageTest, tilesShowTitleConnectionAndWhileListeningTheLinkThatTheCopyButtonCopies) {
    // This terminal is never stored. Speed 9600 comes from the defaults, and since no serial port
    // is passed to it and its driver is the simulated one, the connection text ends after "S1".
    EcTerminal serial = EcTerminalService::createNewTerminal(QStringLiteral("Seriell"));
    serial.com = EasyZvtCom::COM;
    serial.kasseNr = 4;
    EXPECT_EQ(TerminalListTileWidget::connectionOf(serial), QStringLiteral("COM 9600S1"));
    EXPECT_EQ(TerminalListTileWidget::titleOf(serial),
              QStringLiteral("Seriell | ") + uiTexts().terminalFieldKasseNr() + QStringLiteral(" 4"));

    openTerminalsPage();
    const EcTerminal lan = storeTerminal(lanTerminal(QStringLiteral("Theke")));
    TerminalListTileWidget* tile = tileOf(lan.terminalId);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("terminalTileConnection"))->text(),
              QStringLiteral("IP 192.168.1.20 port 22000"));
    // Not listening: no link, but the terminal can still be tested, edited and deleted.
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("terminalTileLink")), nullptr);
    // The link and the button are expected to be absent altogether, not just hidden, so the checks
    // ask for null.
    EXPECT_EQ(tile->findChild<QToolButton*>(QStringLiteral("terminalTileCopy")), nullptr);
    for (const char* button : {"terminalTileTest", "terminalTileEdit", "terminalTileDelete"})
        EXPECT_TRUE(tile->findChild<QPushButton*>(QString::fromLatin1(button))->isEnabled()) << button;

    HttpService& http = Globals::instance()->httpService();
    (void)vn::test::uiRepository().setInt(QStringLiteral("http_port"), 0); // any free port
    // The port setting has to be written before this call. With port 0 the system picks a free
    // port, so the test compares with what the service reports and not with a fixed number.
    http.startListening();
    VN_ASSERT_EVENTUALLY(http.isListening());
    VN_ASSERT_EVENTUALLY(tileOf(lan.terminalId) != nullptr &&
                         tileOf(lan.terminalId)->findChild<QLabel*>(QStringLiteral("terminalTileLink")) !=
                             nullptr);
    // Looked up anew after the server has started; the pointer from above belongs to the state
    // before listening.
    tile = tileOf(lan.terminalId);
    // A terminal's link is the service's base link followed by the terminal id. The label, the
    // clipboard and this string all have to agree.
    const QString link = http.theLink() + lan.terminalId;
    ASSERT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("terminalTileLink"))->text(), link);
    QTest::mouseClick(tile->findChild<QToolButton*>(QStringLiteral("terminalTileCopy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_EQ(snackbarText(page()), QStringLiteral("Terminal-Link copied."));
    http.stopListening();
}

// First cancels a test payment, then runs one to its end. The gear, the dialog's status line and
// the transaction service are compared at each stage, and a second terminal serves to show that
// only the tested tile turns.
TEST_F(TerminalsPageTest, aProceededTestPaysNineCentsAndTheTileTurnsItsGearUntilTheTransactionEnds) {
    openTerminalsPage();
    const EcTerminal other = storeTerminal(lanTerminal(QStringLiteral("Andere")));
    const EcTerminal tested = storeTerminal(lanTerminal(QStringLiteral("Kasse 1")));

    // Cancel does nothing.
    QTest::mouseClick(tileOf(tested.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileTest")),
                      Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("terminalTestDialog"));
    click(dialog, QStringLiteral("terminalTestCancel"));
    // Leaves time for a wrongly started payment to reach the queue; without the pause the two
    // checks below could pass too early.
    vn::test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(transactions->hasQueuedRequests());
    EXPECT_FALSE(transactions->hasPendingTransaction());

    QTest::mouseClick(tileOf(tested.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileTest")),
                      Qt::LeftButton);
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("terminalTestDescription"))->text(),
              QStringLiteral("A simulated payment of 9 cents is made for testing. No card is charged."));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("terminalTestTerminal"))->text(),
              QStringLiteral("Terminal: Kasse 1"));
    click(dialog, QStringLiteral("terminalTestProceed"));

    // The gear has to be caught while it turns. Five polls of 100 ms give a simulated payment
    // about half a second, and a much shorter poll could end it between two looks at the tile.
    VN_ASSERT_EVENTUALLY(tileOf(tested.terminalId)->spinning());
    // The price is in cents. The id is noted while the transaction is still pending, since it is
    // the key for finding the finished one after the gear has stopped.
    EXPECT_EQ(transactions->pendingTransaction().startRequest.price, 9);
    EXPECT_FALSE(tileOf(other.terminalId)->spinning());
    const QString requestId = transactions->pendingTransaction().startRequest.id;
    // The dialog stays open while the payment runs, and a second click starts no second one.
    EXPECT_TRUE(dialog->isVisible());
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("terminalTestPaymentStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("The test payment is running…"));
    // A disabled Proceed button is what prevents a second payment. The count of one transaction
    // after the end confirms it.
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestProceed"))->isEnabled());
    VN_ASSERT_EVENTUALLY(!tileOf(tested.terminalId)->spinning());
    // The gear stopping is the only thing waited for, so the final status has to be there at that
    // moment. It is required with ASSERT because the expected dialog text below is built from it.
    const Transaction done = transactions->findTransaction(requestId);
    ASSERT_TRUE(done.finalStatusResponse.has_value())
        << "the gear stops once the transaction has its final status";
    EXPECT_EQ(transactions->allTransactions().size(), 1);
    // Its outcome shows in the dialog, which is still open.
    EXPECT_TRUE(dialog->isVisible());
    // The test does not fix the outcome of the simulated payment: it derives the expected text
    // from the recorded status, with the message added when the payment did not succeed.
    VN_EXPECT_EVENTUALLY(
        status->text() ==
        (done.finalStatusResponse->status == TransactionStatus::success
             ? QStringLiteral("The test payment went through. It was simulated: no card was charged.")
             : QStringLiteral("The test payment did not go through: ") + done.finalStatusResponse->message));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestCancel"))->text(),
              QStringLiteral("Close"));
    // It is the same button as before; only its caption has changed from cancelling to closing, so
    // the object name still finds it.
    click(dialog, QStringLiteral("terminalTestCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
}

// A real terminal's test dialog says that a real card is charged and how to give the money back;
// the end of day runs only once staff confirm it; the test payment's outcome, here the terminal's
// decline with its code, shows in the dialog that stayed open.
TEST_F(TerminalsPageTest, aRealTerminalsTestSaysACardIsChargedAsksBeforeTheEndOfDayAndShowsTheOutcome) {
    // Port 0 lets the simulator take any free port. It has to be listening before simulator.port()
    // is read for the terminal below. The decline code 0x05 reappears as "05" in the dialog's text
    // at the end of the test.
    vn_zvt::simulator::SimulatorOptions options;
    options.port = 0;
    options.declineCode = 0x05;
    vn_zvt::simulator::TerminalSimulator simulator(options);
    ASSERT_TRUE(simulator.listen());
    openTerminalsPage();
    EcTerminal real = lanTerminal(QStringLiteral("Theke"));
    // The address and port lead to the simulator in this process, the password has the six digits
    // ZVT needs, and the driver is switched from simulated to zvt so that messages really go over
    // the connection.
    real.ip = QStringLiteral("127.0.0.1");
    real.port = simulator.port();
    real.password = QStringLiteral("123456");
    real.driver = CardDriver::zvt;
    real = storeTerminal(real);
    // Counts the messages with code 0x0650, the ZVT command for the end of day, among all that the
    // simulator has received. It counts afresh at each call, so the same lambda shows zero after
    // the refusal and one after the confirmation.
    const auto endsOfDay = [&simulator] {
        return std::count_if(simulator.received().begin(), simulator.received().end(),
                             [](const vn_zvt::Apdu& apdu) { return apdu.code() == 0x0650; });
    };

    QTest::mouseClick(tileOf(real.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileTest")),
                      Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(
        dialog->findChild<QLabel*>(QStringLiteral("terminalTestDescription"))->text(),
        QStringLiteral("A real payment of 9 cents is made on this terminal: the card used is charged. To "
                       "give the money back, refund the payment from the POS or reverse it at the "
                       "terminal."));

    // End of day asks first; "Cancel" there sends nothing.
    auto* confirm = dialog->findChild<QWidget*>(QStringLiteral("terminalTestEndOfDayConfirm"));
    // The question is part of the test dialog and not a second dialog, so it is shown and hidden
    // in place. While it is open the connection check is disabled.
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isVisible());
    click(dialog, QStringLiteral("terminalTestEndOfDay"));
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestCheck"))->isEnabled());
    click(dialog, QStringLiteral("terminalTestEndOfDayNo"));
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestEndOfDay"))->isEnabled());
    // Gives a wrongly sent command time to arrive at the simulator, so that the count of zero
    // means something.
    vn::test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(endsOfDay(), 0);
    auto* report = dialog->findChild<QLabel*>(QStringLiteral("terminalTestReport"));
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->isVisible());
    // Confirmed, it runs and its answer shows.
    click(dialog, QStringLiteral("terminalTestEndOfDay"));
    click(dialog, QStringLiteral("terminalTestEndOfDayYes"));
    // Only the beginning is compared because the total that follows belongs to the simulator's
    // answer. The count of one shows that the earlier refused attempt was not sent along with the
    // confirmed one.
    VN_ASSERT_EVENTUALLY(report->text().startsWith(QStringLiteral("Day closed. Total: ")));
    EXPECT_EQ(endsOfDay(), 1);
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestCheck"))->isEnabled());

    // The test payment: the terminal declines, and the dialog says so with the terminal's code.
    click(dialog, QStringLiteral("terminalTestProceed"));
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("terminalTestPaymentStatus"));
    ASSERT_NE(status, nullptr);
    // The size is tested first because first() must not be called on an empty list, and the
    // condition is polled from before the transaction exists.
    VN_ASSERT_EVENTUALLY(transactions->allTransactions().size() == 1 &&
                         !transactions->allTransactions().first().isPending());
    EXPECT_TRUE(dialog->isVisible());
    VN_EXPECT_EVENTUALLY(status->text() ==
                         QStringLiteral("The test payment did not go through: Abgelehnt (ZVT-Code 05)"));
    // A declined payment must leave no booking at the terminal, so the simulator's own record is
    // checked in addition to the dialog's text.
    EXPECT_TRUE(simulator.bookedTransactions().isEmpty());
    click(dialog, QStringLiteral("terminalTestCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
}

// A real terminal is marked as such, its test dialog asks the terminal who it is, and the form
// keeps staff's choice of driver.
TEST_F(TerminalsPageTest, aZvtTerminalIsMarkedAnswersTheConnectionCheckAndKeepsStaffsDriver) {
    vn_zvt::simulator::SimulatorOptions options;
    options.port = 0;
    vn_zvt::simulator::TerminalSimulator simulator(options);
    ASSERT_TRUE(simulator.listen());
    openTerminalsPage();
    EcTerminal real = lanTerminal(QStringLiteral("Theke"));
    real.ip = QStringLiteral("127.0.0.1");
    real.port = simulator.port();
    real.password = QStringLiteral("123456");
    real.driver = CardDriver::zvt;
    real = storeTerminal(real);
    const EcTerminal simulated = storeTerminal(lanTerminal(QStringLiteral("Kasse 1")));
    // storeTerminal waited for each tile only after its own save. Both are awaited together here
    // because the second save changed the list again.
    VN_ASSERT_EVENTUALLY(tileOf(real.terminalId) != nullptr && tileOf(simulated.terminalId) != nullptr);
    EXPECT_EQ(tileOf(real.terminalId)->findChild<QLabel*>(QStringLiteral("terminalTileDriver"))->text(),
              QStringLiteral("ZVT"));
    EXPECT_EQ(tileOf(simulated.terminalId)->findChild<QLabel*>(QStringLiteral("terminalTileDriver"))->text(),
              QStringLiteral("Simulated"));

    QTest::mouseClick(
        tileOf(simulated.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileTest")),
        Qt::LeftButton);
    QDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The check button is not created for a simulated terminal, so null is expected and not a
    // disabled button.
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("terminalTestCheck")), nullptr)
        << "a simulated terminal has nothing to ask";
    click(dialog, QStringLiteral("terminalTestCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);

    QTest::mouseClick(tileOf(real.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileTest")),
                      Qt::LeftButton);
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("terminalTestCheck"));
    auto* report = dialog->findChild<QLabel*>(QStringLiteral("terminalTestReport"));
    ASSERT_NE(report, nullptr);
    // The terminal ID is what the simulator reports with its default options. The software text
    // after it is left open, so only the beginning is compared.
    VN_EXPECT_EVENTUALLY(report->text().startsWith(QStringLiteral("Terminal ID: 52523535\nSoftware: ")));
    EXPECT_TRUE(transactions->allTransactions().isEmpty()) << "no money moves";
    click(dialog, QStringLiteral("terminalTestCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);

    // A new terminal takes real payments, over the network and over a serial link alike; staff's
    // choice of the simulation stays when the connection changes.
    clickPageButton(QStringLiteral("terminalsCreateButton"));
    auto* form = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(form, nullptr);
    enterText(field(form, QStringLiteral("ip")), QStringLiteral("10.0.0.5"));
    enterText(field(form, QStringLiteral("password")), QStringLiteral("123456"));
    // The entry for the simulation stands directly above the one for ZVT, which is why Key_Up is
    // used on this drop-down further down and Key_Down would not reach it.
    auto* driver = field<EditableComboField>(form, QStringLiteral("driver"));
    EXPECT_EQ(driver->currentText(), QStringLiteral("Real, over ZVT"));
    EXPECT_TRUE(form->terminal().isReal());
    EXPECT_TRUE(form->saveButton()->isEnabled());
    auto* com = field<EditableComboField>(form, QStringLiteral("com"));
    com->setFocus(Qt::TabFocusReason);
    // Moves the connection to serial. The driver has to stay on ZVT and Save enabled, with no
    // driver error, because a serial ZVT terminal is a valid choice.
    QTest::keyClick(com, Qt::Key_Down);
    EXPECT_TRUE(form->terminal().isReal());
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("terminalFormDriverError"))->isVisible());
    driver->setFocus(Qt::TabFocusReason);
    // Now staff pick the simulation. Moving the connection back to LAN afterwards must not put the
    // driver back on its starting value, which is ZVT for a new terminal.
    QTest::keyClick(driver, Qt::Key_Up);
    EXPECT_FALSE(form->terminal().isReal());
    EXPECT_EQ(driver->currentText(), QStringLiteral("Simulated: no card is charged"));
    com->setFocus(Qt::TabFocusReason);
    QTest::keyClick(com, Qt::Key_Up);
    EXPECT_FALSE(form->terminal().isReal());
    EXPECT_TRUE(form->saveButton()->isEnabled());
    click(form, QStringLiteral("terminalFormCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);

    // A stored simulated terminal keeps its driver in the edit form.
    QTest::mouseClick(
        tileOf(simulated.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileEdit")),
        Qt::LeftButton);
    form = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->terminal().isReal());
    EXPECT_EQ(field<EditableComboField>(form, QStringLiteral("driver"))->currentText(),
              QStringLiteral("Simulated: no card is charged"));
    EXPECT_FALSE(form->saveButton()->isEnabled()) << "nothing changed";
    click(form, QStringLiteral("terminalFormCancel"));
}

// A ZVT terminal on a serial port: the form offers the automatic search, the ports the computer
// lists and a path of staff's own; the port is stored with the terminal and shown on its tile.
TEST_F(TerminalsPageTest, aZvtTerminalOnASerialPortIsSavedWithItsPort) {
    openTerminalsPage();
    clickPageButton(QStringLiteral("terminalsCreateButton"));
    auto* form = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(form, nullptr);
    enterText(field(form, QStringLiteral("name")), QStringLiteral("Seriell"));
    enterText(field(form, QStringLiteral("password")), QStringLiteral("123456"));
    // Two fields describe one value: the drop-down with the search, the listed ports and "other",
    // and the text field with the path. Changing either one has to update the other and the
    // terminal's serialPort.
    auto* choice = field<EditableComboField>(form, QStringLiteral("serialPortChoice"));
    auto* path = field(form, QStringLiteral("serialPort"));
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(choice->isEnabled()) << "no serial port on the network";
    EXPECT_FALSE(path->isEnabled());

    auto* com = field<EditableComboField>(form, QStringLiteral("com"));
    com->setFocus(Qt::TabFocusReason);
    QTest::keyClick(com, Qt::Key_Down);
    EXPECT_TRUE(choice->isEnabled());
    EXPECT_TRUE(path->isEnabled());
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(choice->currentText(), QStringLiteral("Automatic search"));
    // How many ports are listed depends on the computer running the test, so the entry for a path
    // of one's own is addressed as the last one and never by a fixed index. The automatic search
    // is at index 0.
    EXPECT_EQ(choice->itemText(choice->count() - 1), QStringLiteral("Other port or path, e.g. /dev/ttyUSB0"));

    const QString port = QStringLiteral("/dev/serial/by-id/usb-Terminal-if00");
    // This path is not meant to be among the listed ports, so typing it moves the drop-down from
    // index 0 to its last entry without a choice being made there.
    enterText(path, port);
    EXPECT_EQ(form->terminal().serialPort, port);
    EXPECT_EQ(choice->currentIndex(), choice->count() - 1) << "shown as a port of staff's own";
    EXPECT_TRUE(form->terminal().isReal());
    ASSERT_TRUE(form->saveButton()->isEnabled());
    click(form, QStringLiteral("terminalFormSave"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);

    // Read as soon as the dialog has closed, without another wait: the service has to hold the
    // terminal by then. The file on disk is given extra time below.
    const QList<EcTerminal> stored = terminals().allTerminals();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().com, EasyZvtCom::COM);
    EXPECT_EQ(stored.front().serialPort, port);
    EXPECT_TRUE(stored.front().isReal());
    const QString file = terminals().storageManager().filePath();
    // Opens the file anew at each try, so it sees what has been written since the last one, and a
    // file that cannot be opened yet just counts as "not there". The text searched for has no
    // blank after the colon, so it matches only compact JSON.
    const auto fileHasThePort = [&] {
        QFile json(file);
        return json.open(QIODevice::ReadOnly) &&
               json.readAll().contains(R"("serialPort":"/dev/serial/by-id/usb-Terminal-if00")");
    };
    VN_EXPECT_EVENTUALLY(fileHasThePort());
    VN_ASSERT_EVENTUALLY(tileOf(stored.front().terminalId) != nullptr);
    EXPECT_EQ(tileOf(stored.front().terminalId)
                  ->findChild<QLabel*>(QStringLiteral("terminalTileConnection"))
                  ->text(),
              QStringLiteral("COM 9600S1 ") + port);

    // Back to the automatic search: the port goes, and the tile says that it searches.
    QTest::mouseClick(
        tileOf(stored.front().terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileEdit")),
        Qt::LeftButton);
    form = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(form, nullptr);
    choice = field<EditableComboField>(form, QStringLiteral("serialPortChoice"));
    EXPECT_EQ(field(form, QStringLiteral("serialPort"))->text(), port);
    // A stored path that the computer does not list is shown as a port of one's own when the form
    // opens again, not as the automatic search.
    EXPECT_EQ(choice->currentIndex(), choice->count() - 1);
    choice->setFocus(Qt::TabFocusReason);
    // Home jumps to the first entry, the automatic search. This has to clear both the terminal's
    // serialPort and the text field, since an empty port is how the search is stored.
    QTest::keyClick(choice, Qt::Key_Home);
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_TRUE(form->terminal().serialPort.isEmpty());
    EXPECT_TRUE(field(form, QStringLiteral("serialPort"))->text().isEmpty());
    click(form, QStringLiteral("terminalFormSave"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    EXPECT_TRUE(terminals().allTerminals().front().serialPort.isEmpty());
    VN_EXPECT_EVENTUALLY(tileOf(stored.front().terminalId) != nullptr &&
                         tileOf(stored.front().terminalId)
                                 ->findChild<QLabel*>(QStringLiteral("terminalTileConnection"))
                                 ->text() == QStringLiteral("COM 9600S1 · Automatic search"));
}

// Tries both ways out of the question. Escape must leave the terminal in place, and only the
// confirm button removes it, after which the list returns to its "none" label.
TEST_F(TerminalsPageTest, deleteAsksFirstAndRemovesTheTerminalOnlyOnDelete) {
    openTerminalsPage();
    const EcTerminal stored = storeTerminal(lanTerminal(QStringLiteral("Alt")));
    // Finds the tile again on each call, so the second press does not depend on a pointer from
    // before the first dialog.
    auto pressDelete = [&] {
        QTest::mouseClick(
            tileOf(stored.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileDelete")),
            Qt::LeftButton);
        return waitForDialog();
    };
    QDialog* dialog = pressDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("terminalDeleteTitle"))->text(),
              QStringLiteral("Really delete Payment-Terminal?"));
    EXPECT_EQ(
        dialog->findChild<QLabel*>(QStringLiteral("terminalDeleteQuestion"))->text(),
        QStringLiteral("Really delete the Payment-Terminal \u201cAlt\u201d? Its link stops working: the POS "
                       "can no longer take payments on it."));
    // QDialog treats Escape as reject, so this leaves the dialog by the same route as staff who
    // press the key.
    QTest::keyClick(dialog, Qt::Key_Escape);
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    EXPECT_TRUE(terminals().hasTerminal(stored.terminalId)) << "dismissed with Escape";

    dialog = pressDelete();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("terminalDeleteConfirm"));
    VN_ASSERT_EVENTUALLY(!terminals().hasTerminals());
    EXPECT_EQ(snackbarText(page()), QStringLiteral("Payment-Terminal deleted: Alt"));
    VN_EXPECT_EVENTUALLY(
        find<QStackedWidget>(QStringLiteral("terminalsList"))->currentWidget()->objectName() ==
        QStringLiteral("terminalsNoneLabel"));
}

// Apply is offered only for a port that differs from the stored one and can be used. The dialog is
// cancelled at the end, so nothing is applied in this test.
TEST_F(TerminalsPageTest, portDialogAppliesOnlyAChangedUsablePortAndReportsIt) {
    openTerminalsPage();
    HttpService& http = Globals::instance()->httpService();
    // The first case depends on this starting value: 3060 is refused for being unchanged, not for
    // being out of range. If the default changes, that case has to change with it.
    ASSERT_EQ(http.port(), 3060);
    clickPageButton(QStringLiteral("terminalsPortButton"));
    auto* dialog = waitForDialog<PortFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("portFormTitle"))->text(),
              QStringLiteral("Set Network-Port:"));
    auto* portField = dialog->findChild<EditableTextField*>(QStringLiteral("portFormField"));
    EXPECT_EQ(portField->text(), QStringLiteral("3060"));
    EXPECT_FALSE(dialog->applyButton()->isEnabled());

    // The order of the cases is part of the test. 1023 and 1024 lie on either side of the lower
    // limit. The empty text is judged by the number typed before it, so it is refused only because
    // it follows 70000; placed after 1024 it would be accepted.
    const struct {
        QString typed;
        bool applicable;
    } cases[] = {
        {QStringLiteral("3060"), false},
        {QStringLiteral("1023"), false},
        {QStringLiteral("1024"), true},
        {QStringLiteral("70000"), false}, // cannot be bound: the POS interface would go down
        {QString(), false},               // the empty text keeps 70000
        {QStringLiteral("8080"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        enterText(portField, c.typed);
        EXPECT_EQ(dialog->applyButton()->isEnabled(), c.applicable);
    }
    click(dialog, QStringLiteral("portFormCancel"));
}

// A port that another program holds is reported with the reason; the server stays where it
// was, and a free port applied afterwards moves it there.
TEST_F(TerminalsPageTest, portDialogReportsATakenPortAndKeepsServingOnTheOldOne) {
    (void)vn::test::uiRepository().setInt(QStringLiteral("http_port"), 0); // any free port
    HttpService& http = Globals::instance()->httpService();
    http.startListening();
    VN_ASSERT_EVENTUALLY(http.isListening());
    // The stored port is 0 here, so the port in use is known only from listeningPort(). It is
    // noted now because the message and the checks after the failed change have to name it.
    const int served = http.listeningPort();
    openTerminalsPage();
    // Holds a port on the loopback address for the whole test, so the service cannot bind it. It
    // is a local object, so its port is given up when the test returns.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = vn::test::freePort();
    // A result of 0 would mean that no port was found, and typing 0 later would test something
    // else.
    ASSERT_NE(freePort, 0);

    // Opens the dialog, types the port and applies it. An ASSERT inside returns from the lambda
    // only, so the checks that follow a call run even if the dialog did not appear.
    const auto applyPort = [&](quint16 port) {
        clickPageButton(QStringLiteral("terminalsPortButton"));
        auto* dialog = waitForDialog<PortFormDialogWidget>();
        ASSERT_NE(dialog, nullptr);
        auto* portField = dialog->findChild<EditableTextField*>(QStringLiteral("portFormField"));
        // Typed, not committed: Apply takes what the field shows.
        portField->setFocus(Qt::TabFocusReason);
        // Focus by Tab selects the old text, so the digits replace it and are not appended. No
        // Enter follows.
        QTest::keyClicks(portField, QString::number(port));
        ASSERT_TRUE(dialog->applyButton()->isEnabled());
        click(dialog, QStringLiteral("portFormApply"));
    };
    applyPort(squatter.serverPort());
    // The reason in the middle comes from the system and differs between platforms, so only the
    // beginning and the end of the message are compared: the port that was refused and the one
    // that stays in use.
    VN_EXPECT_EVENTUALLY(snackbarText(page()).startsWith(
        QStringLiteral("Port %1 could not be used: ").arg(squatter.serverPort())));
    EXPECT_TRUE(
        snackbarText(page()).endsWith(QStringLiteral("The POS interface stays on port %1.").arg(served)))
        << snackbarText(page()).toStdString();
    EXPECT_EQ(http.listeningPort(), served);
    // port() is the stored setting and listeningPort() the port in use. After the failure the
    // setting is still the 0 written at the start; after the successful change both are the new
    // port.
    EXPECT_EQ(http.port(), 0) << "nothing stored";

    applyPort(freePort);
    VN_EXPECT_EVENTUALLY(snackbarText(page()) == QStringLiteral("Network port set: %1").arg(freePort));
    EXPECT_EQ(http.listeningPort(), freePort);
    EXPECT_EQ(http.port(), freePort);
}

// Staff type the address last and click Save without leaving the field.
TEST_F(TerminalsPageTest, editDialogSavesWhatWasTypedLastWhileTheFieldStillHasTheFocus) {
    openTerminalsPage();
    const EcTerminal stored = storeTerminal(lanTerminal(QStringLiteral("Kasse 1")));
    QTest::mouseClick(tileOf(stored.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileEdit")),
                      Qt::LeftButton);
    auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    EditableTextField* ip = field(dialog, QStringLiteral("ip"));
    // Typing with keyClicks alone leaves the entry uncommitted. The two ASSERTs then make sure
    // that the field still has the focus and that Save already reacts to the typed text before it
    // is clicked.
    ip->setFocus(Qt::TabFocusReason); // selects the whole address
    QTest::keyClicks(ip, QStringLiteral("10.0.0.7"));
    ASSERT_TRUE(ip->hasFocus());
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    click(dialog, QStringLiteral("terminalFormSave"));
    VN_EXPECT_EVENTUALLY(terminals().getTerminal(stored.terminalId)->ip == QStringLiteral("10.0.0.7"));
}

// The page's list of the web pages that called the POS interface, over a listening service.
class CallingPagesTest : public TerminalsPageTest {
protected:
    HttpService& http() const { return Globals::instance()->httpService(); }

    // The port setting has to be written before startListening, and callFrom needs the server
    // running because it takes the port from the link. Origins that should be allowed from the
    // start are set before this method is called.
    void openListening() {
        openTerminalsPage();
        (void)vn::test::uiRepository().setInt(QStringLiteral("http_port"), 0); // any free port
        http().startListening();
        VN_ASSERT_EVENTUALLY(http().isListening());
    }
    // A page of `origin` calls; its connection stays open until the test ends.
    void callFrom(const QString& origin) {
        // The socket is handed to `callers` before the wait, as its destruction at the end of this
        // method would close the connection. The answer is not read: the row on the page is the
        // sign that the call has arrived.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"),
                              static_cast<quint16>(QUrl(http().theLink()).port()));
        ASSERT_TRUE(socket->waitForConnected(5000));
        // The empty line after the headers and a Content-Length of 0 make this a complete HTTP
        // request, so the server does not wait for a body. The Origin header is the one that tells
        // which page is calling.
        socket->write("POST /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin.toLatin1() +
                      "\r\nContent-Length: 0\r\n\r\n");
        callers.push_back(std::move(socket));
        VN_ASSERT_EVENTUALLY(rowOf(origin) != nullptr);
    }
    // Null until the origin has been listed. Rows all have the same object name, so they are told
    // apart by their "origin" property. The page may replace its rows, which is why tick() and
    // refusedMark() search again on each call.
    [[nodiscard]] QWidget* rowOf(const QString& origin) const {
        for (QWidget* row : find<QWidget>(QStringLiteral("terminalsSeenOrigins"))
                                ->findChildren<QWidget*>(QStringLiteral("seenOrigin"))) {
            if (row->property("origin").toString() == origin)
                return row;
        }
        return nullptr;
    }
    // Uses the row without a check, so call it only for an origin that has already been listed,
    // for example after callFrom.
    [[nodiscard]] QCheckBox* tick(const QString& origin) const {
        return rowOf(origin)->findChild<QCheckBox*>(QStringLiteral("seenOriginTick"));
    }
    // Null means that the row carries no mark, because the label exists only for a refused page.
    // The origin itself must already have a row.
    [[nodiscard]] QLabel* refusedMark(const QString& origin) const {
        return rowOf(origin)->findChild<QLabel*>(QStringLiteral("seenOriginRefused"));
    }
    [[nodiscard]] QPushButton* allowTicked() const {
        return find<QPushButton>(QStringLiteral("terminalsAllowSeenOrigins"));
    }

    const QString pos = QStringLiteral("https://pos.example.com");
    const QString other = QStringLiteral("https://other.example.net");
    // Members of the derived class are destroyed before those of the base, so the connections stay
    // open through TearDown and close before the registry goes.
    std::vector<std::unique_ptr<QTcpSocket>> callers;
};

// Each page that called has a tick box: a page the app refuses is marked so and starts unticked,
// and only the ticked pages get allowed.
TEST_F(CallingPagesTest, refusedPagesAreMarkedAndOnlyTheTickedOnesGetAllowed) {
    openListening();
    auto* origins = find<QLabel>(QStringLiteral("terminalsOrigins"));
    ASSERT_NE(origins, nullptr);
    EXPECT_EQ(origins->text(),
              QStringLiteral("Any web page may call the app.\nPages that called so far: none yet"));
    auto* allowAny = find<QPushButton>(QStringLiteral("terminalsAllowAnyOrigin"));
    // Nothing can be applied at the start: no page has called, so there is nothing to tick, and
    // any page is allowed already.
    EXPECT_FALSE(allowTicked()->isEnabled());
    EXPECT_FALSE(allowAny->isEnabled());

    // While any page may call, a page that called is ticked and not marked.
    callFrom(pos);
    EXPECT_TRUE(
        origins->text().endsWith(QStringLiteral("Pages that called so far (tick those that may call):")));
    EXPECT_TRUE(tick(pos)->isChecked());
    EXPECT_EQ(refusedMark(pos), nullptr);
    EXPECT_TRUE(allowTicked()->isEnabled());
    QTest::mouseClick(allowTicked(), Qt::LeftButton);
    // The button turns the ticked rows into the list of allowed pages. From here on a page that is
    // not in the list is refused, which the second caller relies on.
    VN_ASSERT_EVENTUALLY(http().allowedOrigins() == QStringList{pos});
    VN_EXPECT_EVENTUALLY(
        origins->text().startsWith(QStringLiteral("Only these pages may call the app: ") + pos));

    // A page the app now refuses shows up marked and unticked: allowing "these pages" does not
    // let it in by the way.
    callFrom(other);
    ASSERT_NE(refusedMark(other), nullptr);
    EXPECT_EQ(refusedMark(other)->text(), QStringLiteral("refused"));
    EXPECT_FALSE(tick(other)->isChecked());
    EXPECT_TRUE(tick(pos)->isChecked());
    EXPECT_EQ(refusedMark(pos), nullptr);
    EXPECT_FALSE(allowTicked()->isEnabled()) << "the ticked pages are the allowed ones already";

    // The installer chooses: ticking the refused page and allowing lets both call.
    tick(other)->click();
    // Apply is enabled by comparing the ticked pages with the allowed ones. Ticking gives pos and
    // other against pos alone, a difference; unticking makes both sides equal again and disables
    // the button.
    EXPECT_TRUE(allowTicked()->isEnabled());
    tick(other)->click();
    EXPECT_FALSE(allowTicked()->isEnabled());
    tick(pos)->click();
    // An empty list of allowed pages means that any page may call, as the last check of this test
    // shows. With nothing ticked the button therefore has to stay disabled, or a click would open
    // the app to all pages.
    EXPECT_FALSE(allowTicked()->isEnabled()) << "nothing ticked: nothing to allow";
    tick(pos)->click();
    tick(other)->click();
    QTest::mouseClick(allowTicked(), Qt::LeftButton);
    // The extra parentheses keep the comma in the braces from splitting the macro's argument. The
    // expected order is pos first, then other.
    VN_ASSERT_EVENTUALLY((http().allowedOrigins() == QStringList{pos, other}));
    // The list of allowed pages and the row on the page do not change at the same instant, so the
    // mark's disappearance is awaited separately. rowOf is tested first because refusedMark uses
    // the row without a check.
    VN_EXPECT_EVENTUALLY(rowOf(other) != nullptr && refusedMark(other) == nullptr);
    EXPECT_TRUE(tick(other)->isChecked());

    EXPECT_TRUE(allowAny->isEnabled());
    QTest::mouseClick(allowAny, Qt::LeftButton);
    VN_EXPECT_EVENTUALLY(http().allowedOrigins().isEmpty());
}

// The POS's page, allowed but not called since the start, keeps its place when the installer
// allows a ticked page.
TEST_F(CallingPagesTest, anAllowedPageThatHasNotCalledYetStaysAllowed) {
    // result() is taken before the server starts, so the first call already meets the restriction
    // and `other` is refused.
    ASSERT_TRUE(Globals::instance()->httpService().setAllowedOrigins({pos}).result());
    openListening();
    callFrom(other);
    ASSERT_NE(refusedMark(other), nullptr);
    // Only `other` has a row, and it is unticked. The allowed page has not called, so it has no
    // tick box from which its permission could be read.
    EXPECT_FALSE(allowTicked()->isEnabled());
    tick(other)->click();
    QTest::mouseClick(allowTicked(), Qt::LeftButton);
    // A list made from the ticked rows alone would contain just `other` and shut out the POS.
    // Pages that are allowed but not listed have to be carried over, and they keep their place at
    // the front.
    VN_EXPECT_EVENTUALLY((http().allowedOrigins() == QStringList{pos, other}));
}

// Uses wireAppWidget instead of openTerminalsPage, so the pages come from the application's own
// factories. This fixture's `transactions` is not handed to the page here.
TEST_F(TerminalsPageTest, theWiredWindowOpensTheTerminalsAndEasyZvtPagesFromTheirRoutes) {
    openWindow();
    wireAppWidget(*app, *Globals::instance());
    app->openRoute(AppRoute::terminals);
    EXPECT_NE(qobject_cast<TerminalsWidget*>(page()), nullptr);
    app->openRoute(AppRoute::easyzvtconf);
    EXPECT_EQ(page()->objectName(), QStringLiteral("easyzvtconf"));
}

// At the size each dialog opens with, every drop-down is as wide as its longest entry needs and
// lies wholly inside the form.
TEST_F(TerminalsPageTest, theFormDialogsDropDownsFitTheirLongestEntry) {
    openTerminalsPage();
    const EcTerminal stored = storeTerminal(lanTerminal(QStringLiteral("Kasse Eingang")));
    const QString newTerminal = QStringLiteral("terminalsCreateButton");
    // Checks the form both ways it can be opened. The create button belongs to the page and the
    // edit button to a tile, so each is clicked by its own route.
    for (const QString& opener : {newTerminal, QStringLiteral("terminalTileEdit")}) {
        SCOPED_TRACE(opener.toStdString());
        if (opener == newTerminal)
            clickPageButton(opener);
        else
            QTest::mouseClick(tileOf(stored.terminalId)->findChild<QPushButton*>(opener), Qt::LeftButton);
        auto* dialog = waitForDialog<EcTerminalFormDialogWidget>();
        ASSERT_NE(dialog, nullptr);
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("terminalFormTable"));
        for (const char* name : {"com", "typ"}) {
            auto* combo = field<EditableComboField>(dialog, QString::fromLatin1(name));
            ASSERT_NE(combo, nullptr) << name;
            // The type row shows only for a simulated terminal (the stored one, not a new one).
            if (!combo->isVisibleTo(dialog))
                continue;
            EXPECT_GE(combo->width(), combo->sizeHint().width()) << name;
            // Translates the drop-down's rectangle into the coordinates of the table's visible
            // area. contains() is true only if the whole rectangle lies inside, so a drop-down cut
            // off at the edge fails.
            const QRect shown(combo->mapTo(table->viewport(), QPoint(0, 0)), combo->size());
            EXPECT_TRUE(table->viewport()->rect().contains(shown)) << name;
        }
        click(dialog, QStringLiteral("terminalFormCancel"));
        // The first dialog has to be gone before the next round, or waitForDialog could find the
        // old one instead of the one just opened.
        VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    }
}

// Every text field of the dialogs shows an outline: its left edge is clearly darker than the
// dialog around it, whether the field can be used or not.
TEST_F(TerminalsPageTest, theTextFieldsOfTheDialogsShowTheirOutline) {
    openTerminalsPage();
    for (const char* opener : {"terminalsCreateButton", "terminalsPortButton"}) {
        SCOPED_TRACE(opener);
        clickPageButton(QString::fromLatin1(opener));
        QDialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        // One picture of the whole dialog serves for all its fields, so every position has to be
        // translated into the dialog's coordinates before a pixel is read.
        const QImage picture = dialog->grab().toImage();
        const QList<EditableTextField*> fields = dialog->findChildren<EditableTextField*>();
        ASSERT_FALSE(fields.isEmpty());
        for (EditableTextField* textField : fields) {
            // Takes the point halfway down the field's left edge and compares it with a point
            // three pixels further left, outside the field. The edge has to be more than 60 of 255
            // grey steps darker: beside a background of 240 it must be below 180.
            const QPoint edge = textField->mapTo(dialog, QPoint(0, textField->height() / 2));
            const int edgeGrey = qGray(picture.pixel(edge));
            const int besideGrey = qGray(picture.pixel(edge - QPoint(3, 0)));
            EXPECT_LT(edgeGrey, besideGrey - 60) << textField->objectName().toStdString();
        }
        // reject() closes either dialog without the name of its cancel button, which differs
        // between the two.
        dialog->reject();
        VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    }
}

// The form's labels and choices follow the UI language; the receipt switch reads On/Off while
// the terminal keeps a plain yes/no.
TEST_F(TerminalsPageTest, theFormSpeaksStaffsLanguageAndTheReceiptSwitchReadsOnOrOff) {
    openTerminalsPage(rodezer_ododod::AppLanguage::Francais);
    auto* dialog = openCreateForm();
    ASSERT_NE(dialog, nullptr);
    QStringList labels;
    // Reads the first column of every row, hidden ones included. The terminal type is in the
    // expected list although its row is hidden for a new ZVT terminal. The comparison also fixes
    // the order of the rows.
    for (int row = 0; row < dialog->table()->rowCount(); ++row)
        labels << dialog->table()->item(row, 0)->text();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Nom"), QStringLiteral("Connexion"),
                           QStringLiteral("Vitesse série (bauds)"), QStringLiteral("Bits d’arrêt"),
                           QStringLiteral("Port série"), QStringLiteral("Adresse IP ou nom d’hôte"),
                           QStringLiteral("Port"), QStringLiteral("Type de terminal (easyZVT)"),
                           QStringLiteral("Mot de passe"), QStringLiteral("N° de caisse"),
                           QStringLiteral("Impression du reçu"), QStringLiteral("Paiements par carte"),
                           QStringLiteral("Caractères des reçus")}))
        << labels.join(QStringLiteral(" | ")).toStdString();
    auto* com = field<EditableComboField>(dialog, QStringLiteral("com"));
    EXPECT_EQ(com->currentText(), QStringLiteral("LAN - Réseau"));
    EXPECT_EQ(com->itemText(1), QStringLiteral("COM - Port série"));

    auto* kasseDruck = field<EditableBinaryField>(dialog, QStringLiteral("kasseDruck"));
    EXPECT_EQ(kasseDruck->stateLabel()->text(), QStringLiteral("Désactivé"));
    EXPECT_EQ(kasseDruck->textLabel()->text(), QStringLiteral("Le terminal imprime le reçu"));
    // The switch is off for a new terminal. One click changes the state word, the explanation
    // beside it and the terminal's value together; the JSON check shows that the translated words
    // do not reach the stored data.
    QTest::mouseClick(kasseDruck->toggle(), Qt::LeftButton);
    EXPECT_TRUE(dialog->terminal().kasseDruck);
    EXPECT_EQ(kasseDruck->stateLabel()->text(), QStringLiteral("Activé"));
    EXPECT_EQ(kasseDruck->textLabel()->text(), QStringLiteral("La caisse imprime le reçu"));
    EXPECT_EQ(dialog->terminal().toJson()["kasseDruck"], true) << "stored as the same yes/no as before";
    click(dialog, QStringLiteral("terminalFormCancel"));
}

// A mistyped address, or a ZVT password that is not six digits, shows a red line and keeps Save
// off; a simulated terminal keeps whatever password it has.
TEST_F(TerminalsPageTest, theFormRefusesAMistypedAddressAndAZvtPasswordThatIsNotSixDigits) {
    openTerminalsPage();
    auto* dialog = openCreateForm();
    ASSERT_NE(dialog, nullptr);
    // The password rule applies only to ZVT, so the expected results below hold only if a new
    // terminal starts with that driver.
    ASSERT_EQ(dialog->terminal().driver, CardDriver::zvt);
    const QString hostError = QStringLiteral("terminalFormHostError");
    const QString passwordError = QStringLiteral("terminalFormPasswordError");
    // Each case checks both fields at once, so the two error lines have to act independently.
    // Refused are a blank in a host name, 300 in an IPv4 address, and passwords that are too
    // short, too long or contain a letter. A host name, an IPv6 address and a password of six
    // zeros are accepted.
    const struct {
        const char* ip;
        const char* password;
        bool hostRefused;
        bool passwordRefused;
    } cases[] = {
        {"kasse 1", "123456", true, false},  {"192.168.1.300", "123456", true, false},
        {"192.168.1.20", "12", false, true}, {"192.168.1.20", "12345x", false, true},
        {"kasse 1", "1234567", true, true},  {"terminal-1.shop.local", "123456", false, false},
        {"fe80::1", "000000", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " / " + c.password);
        enterText(field(dialog, QStringLiteral("ip")), QString::fromLatin1(c.ip));
        enterText(field(dialog, QStringLiteral("password")), QString::fromLatin1(c.password));
        EXPECT_EQ(lineShown(dialog, hostError), c.hostRefused);
        EXPECT_EQ(lineShown(dialog, passwordError), c.passwordRefused);
        EXPECT_EQ(dialog->saveButton()->isEnabled(), !c.hostRefused && !c.passwordRefused);
    }
    EXPECT_EQ(dialog->findChild<QLabel*>(hostError)->text(),
              QStringLiteral("Enter an IP address (e.g. 192.168.1.20) or a host name: letters, digits, "
                             "hyphens and dots, no spaces."));
    EXPECT_EQ(
        dialog->findChild<QLabel*>(passwordError)->text(),
        QStringLiteral("A ZVT terminal needs its six-digit password (digits only), as set on the terminal."));

    // A serial terminal has no address to check, but a ZVT one still needs its password.
    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral("kasse 1"));
    // Both fields are left wrong on purpose. Switching to serial has to remove the address error
    // alone, so the password still blocks Save; switching to the simulation then removes the
    // second error as well.
    enterText(field(dialog, QStringLiteral("password")), QStringLiteral("12"));
    auto* com = field<EditableComboField>(dialog, QStringLiteral("com"));
    com->setFocus(Qt::TabFocusReason);
    QTest::keyClick(com, Qt::Key_Down);
    ASSERT_EQ(dialog->terminal().com, EasyZvtCom::COM);
    EXPECT_FALSE(lineShown(dialog, hostError));
    EXPECT_TRUE(lineShown(dialog, passwordError));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    // Simulated: the password goes to easyZVT as it is.
    auto* driver = field<EditableComboField>(dialog, QStringLiteral("driver"));
    driver->setFocus(Qt::TabFocusReason);
    QTest::keyClick(driver, Qt::Key_Up);
    ASSERT_EQ(dialog->terminal().driver, CardDriver::simulated);
    EXPECT_FALSE(lineShown(dialog, passwordError));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    click(dialog, QStringLiteral("terminalFormSave"));
    // Saved with the two-digit password and without any correction to it: the check below expects
    // exactly the text that was typed.
    VN_ASSERT_EVENTUALLY(terminals().hasTerminals());
    EXPECT_EQ(terminals().allTerminals().front().password, QStringLiteral("12"));
}

// The terminal type only tells easyZVT which terminal it talks to: a ZVT terminal has no such row.
TEST_F(TerminalsPageTest, theTerminalTypeShowsOnlyForASimulatedTerminal) {
    openTerminalsPage();
    auto* dialog = openCreateForm();
    ASSERT_NE(dialog, nullptr);
    auto* typ = field<EditableComboField>(dialog, QStringLiteral("typ"));
    ASSERT_EQ(dialog->terminal().driver, CardDriver::zvt);
    // Checks the table's row and the drop-down in it. isVisibleTo asks whether the field would
    // show within the dialog, so it reflects the hidden row and not the state of the window.
    EXPECT_TRUE(dialog->table()->isRowHidden(EcTerminalFormDialogWidget::typRow));
    EXPECT_FALSE(typ->isVisibleTo(dialog));
    auto* driver = field<EditableComboField>(dialog, QStringLiteral("driver"));
    driver->setFocus(Qt::TabFocusReason);
    QTest::keyClick(driver, Qt::Key_Up);
    ASSERT_EQ(dialog->terminal().driver, CardDriver::simulated);
    EXPECT_FALSE(dialog->table()->isRowHidden(EcTerminalFormDialogWidget::typRow));
    EXPECT_TRUE(typ->isVisibleTo(dialog));
    // Going back to ZVT has to hide the row again, so it follows the driver in both directions and
    // is not just set once when the form opens.
    QTest::keyClick(driver, Qt::Key_Down);
    EXPECT_TRUE(dialog->table()->isRowHidden(EcTerminalFormDialogWidget::typRow));
    click(dialog, QStringLiteral("terminalFormCancel"));
}

// Two terminals with one register number: the form names the other one, and Save still works.
TEST_F(TerminalsPageTest, theFormWarnsOfARegisterNumberAnotherTerminalHas) {
    openTerminalsPage();
    EcTerminal theke = lanTerminal(QStringLiteral("Theke"));
    // "Theke" gets number 2 and "Eingang" below keeps the default 1, so the cases can meet either
    // terminal, and 3 is free.
    theke.kasseNr = 2;
    theke = storeTerminal(theke);
    const EcTerminal eingang = storeTerminal(lanTerminal(QStringLiteral("Eingang")));
    const QString warning = QStringLiteral("terminalFormKasseNrWarning");

    auto* dialog = openCreateForm();
    ASSERT_NE(dialog, nullptr);
    enterText(field(dialog, QStringLiteral("ip")), QStringLiteral("10.0.0.5"));
    enterText(field(dialog, QStringLiteral("password")), QStringLiteral("123456"));
    // The number 1 has to name "Eingang", 2 "Theke", and 3 has to remove the warning again. Save
    // stays enabled throughout, because a shared number is a warning and not an error.
    const struct {
        const char* kasseNr;
        const char* other; // "" for none
    } cases[] = {{"1", "Eingang"}, {"2", "Theke"}, {"3", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kasseNr);
        enterText(field(dialog, QStringLiteral("kasseNr")), QString::fromLatin1(c.kasseNr));
        const bool taken = *c.other != '\0';
        EXPECT_EQ(lineShown(dialog, warning), taken);
        if (taken) {
            EXPECT_EQ(dialog->findChild<QLabel*>(warning)->text(),
                      QStringLiteral("Another terminal has the same register number: %1. Give each terminal "
                                     "its own number.")
                          .arg(QString::fromLatin1(c.other)));
        }
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
    }
    click(dialog, QStringLiteral("terminalFormCancel"));
    VN_ASSERT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);

    // A terminal's own number is no clash.
    QTest::mouseClick(tileOf(theke.terminalId)->findChild<QPushButton*>(QStringLiteral("terminalTileEdit")),
                      Qt::LeftButton);
    dialog = waitForDialog<EcTerminalFormDialogWidget>();
    ASSERT_NE(dialog, nullptr);
    // "Theke" is compared with the other terminals only, so its own number 2 gives no warning.
    // Changing it to 1 does, since that number belongs to "Eingang".
    EXPECT_FALSE(lineShown(dialog, warning));
    enterText(field(dialog, QStringLiteral("kasseNr")), QStringLiteral("1"));
    EXPECT_TRUE(lineShown(dialog, warning));
    click(dialog, QStringLiteral("terminalFormCancel"));
}

// The list comes in the same order at every start: by register number, then by name.
TEST_F(TerminalsPageTest, theListIsOrderedByRegisterNumberThenName) {
    openTerminalsPage();
    // Stored in mixed order so that the result cannot come from the order of saving. Number 12 has
    // to follow 3, which a comparison as text would get wrong. The three entries with number 2
    // expect "bar" before "Café" and "Eingang", so capital letters must not sort ahead of small
    // ones.
    const struct {
        const char* name;
        qint64 kasseNr;
    } stored[] = {{"Lager", 3}, {"bar", 2}, {"Theke", 1}, {"Aussen", 12}, {"Eingang", 2}, {"Café", 2}};
    for (const auto& entry : stored) {
        // The source text is UTF-8 and "Café" contains a letter outside ASCII, so fromLatin1,
        // which is enough elsewhere in these tests, would garble the name.
        EcTerminal terminal = lanTerminal(QString::fromUtf8(entry.name));
        terminal.kasseNr = entry.kasseNr;
        storeTerminal(terminal);
    }
    QStringList titles;
    for (TerminalListTileWidget* tile : terminalsPage()->tiles())
        titles << tile->findChild<QLabel*>(QStringLiteral("terminalTileTitle"))->text();
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("Theke | Register no. 1"), QStringLiteral("bar | Register no. 2"),
                     QStringLiteral("Café | Register no. 2"), QStringLiteral("Eingang | Register no. 2"),
                     QStringLiteral("Lager | Register no. 3"), QStringLiteral("Aussen | Register no. 12")}))
        << titles.join(QStringLiteral(", ")).toStdString();
}

} // namespace
