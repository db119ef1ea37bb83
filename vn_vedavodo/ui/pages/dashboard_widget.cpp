/*
 * Lays out the dashboard once in the constructor and then only refills its labels, stripes and
 * lists from the services. Change signals end in one CoalescedUpdate, whose run goes through
 * safeSetState to build(), and build() calls one function per area of the page. Two shorter paths
 * skip that full rebuild: a POS call refreshes only the POS card, and a new CashGuard summary only
 * the CashGuard card. Most values are read afresh on each build; _ezActive and _cgStatus are kept
 * between builds. The transaction lists join in once _listsShown is set, one turn of the event
 * loop after construction.
 */
#include "ui/pages/dashboard_widget.h"

#include "core/logging/log_categories.h"
#include "core/settings/setting_keys.h"

#include "core/l10n/locale_formats.h"
#include "core/l10n/shop_currency.h"
#include "core/services/cash_guard_service.h"
#include "core/services/cash_guard_status_subscription.h"
#include "core/services/customer_display_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "core/storage/storage_health.h"
#include "ui/app.h"
#include "ui/coalesced_update.h"
#include "ui/pages/dashboard_transaction_list.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/snackbar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// Looks for the app window when the button is clicked, not when it is made, because the page may
// not yet sit inside one while its constructor runs. Without an app window the click does nothing.
template <typename Page> auto opener(Page* page, AppRoute route) {
    return [page, route] {
        if (AppWidget* app = findAppWidget(page))
            app->openRoute(route);
    };
}

// Red is kept for a server that is offline; a failed or logged-out device is grey like an unknown
// one. There is no default label, so a status not listed here also falls through to the grey
// return.
QColor stripeFor(CashGuardDeviceStatus status) {
    switch (status) {
    case CashGuardDeviceStatus::serverOffline:
        return QColor(app_colors::statusRed);
    case CashGuardDeviceStatus::deviceReady:
        return QColor(app_colors::statusGreen);
    case CashGuardDeviceStatus::paymentOngoing:
    case CashGuardDeviceStatus::paymentSuccess:
    case CashGuardDeviceStatus::paymentFail:
        return QColor(app_colors::statusOrange);
    case CashGuardDeviceStatus::unknown:
    case CashGuardDeviceStatus::deviceFail:
    case CashGuardDeviceStatus::deviceLoggedOut:
        break;
    }
    return QColor(app_colors::statusGrey);
}

// The unselected tab has a transparent bottom border as wide as the blue one of the selected tab.
// Without it the tab's text would shift by 2 px on selection.
const QString tabStyleSheet = themedStyleSheet(QStringLiteral(
    "QTabWidget::pane { border: none; }\n"
    "QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
    " padding: 10px 18px; font-family: Inter; font-size: 14px; font-weight: 600; color: @textGrey; }\n"
    "QTabBar::tab:selected { color: @accentBlue; border-bottom-color: @accentBlue; }\n"
    "QTabBar::tab:hover:!selected { background: @hoverGrey; }\n"));

} // namespace

// Creates all widgets with empty texts, restores the tab, subscribes to the services and only then
// rebuilds for the first time. build() uses the card, list and notice pointers without null
// checks, so each of them must be set before rebuild() runs.
DashboardWidget::DashboardWidget(DashboardServices services, QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this))
    , _services(services) {
    setObjectName(QStringLiteral("dashboard"));

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // A coloured box with lines for staff, hidden while there is nothing to say.
    const auto noticeBox = [column](const QString& objectName, QRgb background) {
        auto* box = new QLabel();
        box->setObjectName(objectName);
        box->setWordWrap(true);
        // The lines contain file names, error reasons and terminal messages. As plain text, a "<"
        // in them is shown as it is and not read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setContentsMargins(12, 8, 12, 8);
        // %1 is filled first with the colour as "#rrggbb"; the @ names are left for
        // themedStyleSheet to replace.
        box->setStyleSheet(themedStyleSheet(
            QStringLiteral("QLabel { color: @cardWhite; background: %1; border-radius: 6px; }")
                .arg(QColor(background).name())));
        setTextRole(box, TextRole::bodyMedium);
        box->setVisible(false);
        // The boxes join the column in the order of the calls, so storage problems stand above
        // terminal notices and both stand above the cards.
        column->addWidget(box);
        return box;
    };
    // Stays while a stored file is behind what the app holds: staff must not close the app then.
    _storageProblems = noticeBox(QStringLiteral("storageProblems"), app_colors::statusRed);
    // What a terminal said that the app refused: staff check the terminal.
    _terminalNotices = noticeBox(QStringLiteral("terminalNotices"), app_colors::statusOrange);
    auto* cardRow = new QHBoxLayout();
    cardRow->setSpacing(0);

    // Builds one card and returns the three pointers that the _build functions write to later. The
    // equal stretch of 1 gives the cards the same share of the row. Object names come from `name`:
    // "pos" gives "posStatus", "posButton" and "posCard".
    auto makeCard = [&](const QString& name, const QString& title, AppRoute route) {
        auto* status = new QLabel();
        status->setObjectName(name + QStringLiteral("Status"));
        status->setWordWrap(true);
        status->setTextFormat(Qt::PlainText);
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextRole(status, TextRole::bodyMedium);
        auto* footer = new QWidget();
        auto* footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(0, 0, 0, 0);
        auto* button = new ButtonWidget(QString(), opener(this, route), QColor(app_colors::accentBlue));
        button->setObjectName(name + QStringLiteral("Button"));
        footerRow->addWidget(button);
        footerRow->addStretch(1);
        auto* card = new DecoratedCard({.title = title,
                                        .statusColor = QColor(app_colors::statusGrey),
                                        .height = statusCardHeight,
                                        .content = status,
                                        .footer = footer});
        card->setObjectName(name + QStringLiteral("Card"));
        cardRow->addWidget(card, 1);
        return StatusCard{card, status, button};
    };
    // The card counts the card terminals: its button leads to them. easyZVT's own values are
    // behind the drawer's easyZVT entry, for installers.
    _easyZvt = makeCard(QStringLiteral("easyZvt"), QStringLiteral("easyZVT"), AppRoute::terminals);
    _cashGuard = makeCard(QStringLiteral("cashGuard"), QStringLiteral("CashGuard"), AppRoute::cashguard);
    // Opens the same page as the easyZVT card; build() labels this button "manage terminals" to
    // match.
    _pos = makeCard(QStringLiteral("pos"), QStringLiteral("POS"), AppRoute::terminals);
    column->addLayout(cardRow);

    _tabController = new QTabWidget();
    _tabController->setObjectName(QStringLiteral("transactionTabs"));
    _tabController->setDocumentMode(true);
    _tabController->setStyleSheet(tabStyleSheet);
    _tabController->tabBar()->setExpanding(false);
    _ezTransactionList = new DashboardTransactionList();
    _ezTransactionList->setObjectName(QStringLiteral("ezTransactions"));
    _cgTransactionList = new DashboardTransactionList();
    _cgTransactionList->setObjectName(QStringLiteral("cgTransactions"));
    // Only the card list is connected. The cash list gets no Cancellable in _buildTransactions(),
    // so it has no cancel request to pass on.
    connect(_ezTransactionList, &DashboardTransactionList::cancelRequested, this,
            &DashboardWidget::_cancelTransaction);
    // Card is tab 0 and cash is tab 1. _buildTransactions() sets the titles by these numbers and
    // the setting stores them, so swapping the tabs would make a stored index open the other list.
    _tabController->addTab(_ezTransactionList, QString());
    _tabController->addTab(_cgTransactionList, QString());
    _tabController->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _transactions = new ContentCard(std::nullopt, _tabController);
    _transactions->setObjectName(QStringLiteral("transactionCard"));
    column->addWidget(_transactions, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    vn_storage_repository::VnStorageRepository& settings = _services.settings;
    // Runs after both tabs exist, since QTabWidget ignores an index it has no tab for, and before
    // currentChanged is connected, so that restoring the tab does not write the setting again. A
    // stored index out of range leaves the first tab selected.
    _tabController->setCurrentIndex(static_cast<int>(settings.initAndGet(settings::dashboardTabIndex)));
    // Capturing the local reference binds to the repository itself, so the lambda stays valid
    // after the constructor returns, as long as the repository outlives the page. The result of
    // set() is dropped.
    connect(_tabController, &QTabWidget::currentChanged, this,
            [&settings](int index) { (void)settings.set(settings::dashboardTabIndex, index); });

    // The first rebuild() below reads this member, not the driver, so it needs its value now.
    // Later it is refreshed inside each coalesced run.
    _ezActive = _services.easyzvt.active();
    // A terminal can send thousands of status messages in one read: the page follows the
    // services' changes at most once per frame, so that the POS's calls never wait behind it.
    _changes = new CoalescedUpdate(
        this, [this] { safeSetState([this] { _ezActive = _services.easyzvt.active(); }); });
    // Each signal here leads to the same full rebuild, so several services changing within one
    // frame still cost one run. HttpService::called is left out on purpose of cost: it has its own
    // update below.
    _changes->follow(&_services.easyzvt, &vn_easyzvt::VnEasyzvt::changed)
        .follow(&_services.http, &HttpService::changed)
        .follow(&_services.cashGuard, &CashGuardService::changed)
        .follow(&_services.terminals, &EcTerminalService::changed)
        .follow(&_services.transactions, &TransactionService::changed)
        .follow(&_services.display, &CustomerDisplayService::changed)
        .follow(&_services.storageHealth, &StorageHealth::changed);
    // The POS polls every second or so: only the POS card's text follows its calls.
    _posCalls = new CoalescedUpdate(this, [this] {
        if (mounted())
            _buildPosCard();
    });
    // Following this signal in _changes instead would refill the transaction lists and renew the
    // CashGuard subscription on each poll of the POS.
    _posCalls->follow(&_services.http, &HttpService::called);
    // Both activity callbacks call reload(), which uses _changes, so the listener is added only
    // after _changes exists.
    _services.easyzvt.addActivityAwareListener(this);
    // Fills the cards and notices while _listsShown is still false, so the lists stay empty in
    // this first pass.
    rebuild();
    // The lists (up to a thousand lines' data) follow once the first frame is on screen.
    QTimer::singleShot(0, this, [this] {
        // Set before the mounted() check, so that even if the lists are skipped now, the next
        // build() fills them.
        _listsShown = true;
        if (mounted())
            _buildTransactions();
    });

    // Once the page is on screen, the CashGuard card asks for a fresh summary.
    QTimer::singleShot(0, this, [this] {
        // By now rebuild() has made the status subscription, so the answer has a receiver. With
        // `this` as the timer's context object, Qt drops the call if the page is destroyed first.
        if (mounted())
            _services.cashGuard.provokeDeviceStatusUpdate();
    });
}

// Qt ends the signal connections by itself when the page goes, but the listener entry has to be
// removed by hand, or the driver could call into a destroyed page. The driver must therefore
// outlive the page.
DashboardWidget::~DashboardWidget() {
    _services.easyzvt.removeActivityAwareListener(this);
}

// Uses the same CoalescedUpdate as the service signals, so a reload and a signal within one frame
// share a single run.
void DashboardWidget::reload() {
    _changes->request();
}

// Counts the runs of _changes only. Refreshes of the POS card after a call and of the CashGuard
// card after a summary are not in it, nor is the constructor's own rebuild().
int DashboardWidget::updates() const {
    return _changes->runs();
}

// Writes the current texts and states into widgets that already exist and creates none. The button
// labels are set here and not in the constructor, so each build takes them from the current
// uiTexts().
void DashboardWidget::build() {
    const AppLocalizations& texts = uiTexts();
    _easyZvt.button->setLabel(texts.buttonConfig());
    _cashGuard.button->setLabel(texts.buttonConfig());
    _pos.button->setLabel(texts.buttonManageTerminals());
    _buildStorageProblems();
    _buildTerminalNotices();
    _buildEasyZvtCard();
    // Comes before the card is filled, but the card does not wait for it: it shows the summary
    // kept in _cgStatus, and a later summary redraws it.
    _subscribeCashGuardStatus();
    _buildCashGuardCard();
    _buildPosCard();
    if (_listsShown)
        _buildTransactions();
}

// Reports only whether the request could be made, not whether the payment stopped. Both outcomes
// show a message; only the refused one also logs the transaction's id and asks for a rebuild.
void DashboardWidget::_cancelTransaction(const QString& transactionId) {
    const AppLocalizations& texts = uiTexts();
    // The terminal decides: while it waits for the card it stops, later it may refuse, and the
    // line then shows what it said. The line's result is the terminal's, never assumed here.
    if (_services.transactions.requestCancel(transactionId)) {
        showSnackbarMessage(this, texts.dashboardCancelSent());
        return;
    }
    qCInfo(lcDashboardWidget).noquote()
        << QStringLiteral("_cancelTransaction(): the terminal of transaction ") + transactionId +
               QStringLiteral(" cannot be asked to stop now");
    showSnackbarMessage(this, texts.dashboardCancelNotPossible());
    // The button comes back if the transaction can be stopped later.
    reload();
}

void DashboardWidget::_buildTerminalNotices() {
    // The newest few; the log keeps every one.
    const QStringList notices = _services.transactions.terminalNotices();
    // The heading is always the first line, so the box's visibility depends on `notices` and not
    // on `lines`, which is never empty.
    QStringList lines{uiTexts().dashboardTerminalNotices()};
    // With 7 notices the start is 7 - 5 = 2 and the last five are shown; with 3 it would be -2,
    // which max() lifts to 0, so all three are shown. The type is spelled out because 0 is an int
    // and size() a qsizetype.
    lines.append(notices.mid(std::max<qsizetype>(0, notices.size() - 5)));
    _terminalNotices->setText(lines.join(QLatin1Char('\n')));
    _terminalNotices->setVisible(!notices.isEmpty());
}

// Shows a heading and then one "file: reason" line for each problem. The heading is there even
// without problems, so the visibility is taken from `problems`.
void DashboardWidget::_buildStorageProblems() {
    const QList<StorageHealth::Problem> problems = _services.storageHealth.problems();
    QStringList lines{uiTexts().dashboardStorageBehind()};
    for (const StorageHealth::Problem& problem : problems)
        lines.append(problem.fileName + QStringLiteral(": ") + problem.reason);
    _storageProblems->setText(lines.join(QLatin1Char('\n')));
    _storageProblems->setVisible(!problems.isEmpty());
}

// Picks the first state that applies: a running payment, no terminals, then the count of real and
// simulated ones. A running payment thus hides the counts until a later build finds it over.
void DashboardWidget::_buildEasyZvtCard() {
    const AppLocalizations& texts = uiTexts();
    // Covers both ways to pay by card: the easyZVT driver, through the stored flag, and a card
    // device reported by the transaction service.
    if (_ezActive || _services.transactions.cardDeviceRunning()) {
        _easyZvt.status->setText(texts.statusProcessRunning());
        _easyZvt.card->setStatusColor(QColor(app_colors::statusOrange));
    } else if (!_services.terminals.hasTerminals()) {
        _easyZvt.status->setText(texts.statusNoTerminalSetUp());
        _easyZvt.card->setStatusColor(QColor(app_colors::statusGrey));
    } else {
        // How many terminals take real payments and how many only simulate: a simulated result
        // is not money.
        const QList<EcTerminal> terminals = _services.terminals.allTerminals();
        // Counts the real terminals; the rest are taken as simulated. Of 3 terminals with 2 real
        // ones, `real` is 2 and `simulated` is 1, which gives two lines.
        const auto real =
            static_cast<int>(std::count_if(terminals.begin(), terminals.end(),
                                           [](const EcTerminal& terminal) { return terminal.isReal(); }));
        const int simulated = static_cast<int>(terminals.size()) - real;
        QStringList lines;
        if (real > 0)
            lines.append(texts.statusCardTerminalsReal(real));
        // With real terminals beside them the simulated ones are counted; with none, a text
        // without a number says that the results are simulated.
        if (simulated > 0)
            lines.append(real > 0 ? texts.statusCardTerminalsSimulated(simulated)
                                  : texts.statusCardResultsSimulated());
        _easyZvt.status->setText(lines.join(QLatin1Char('\n')));
        // One simulated terminal is enough to lose the green: 2 real and 0 simulated is green, 2
        // real and 1 simulated is grey.
        _easyZvt.card->setStatusColor(
            QColor(real > 0 && simulated == 0 ? app_colors::statusGreen : app_colors::statusGrey));
    }
}

void DashboardWidget::_subscribeCashGuardStatus() {
    // Every build subscribes anew, so the summary counts the devices configured now. The new
    // subscription is made before the old one ends, so the status polling never stops in
    // between; the card keeps the last summary until the new subscription delivers one.
    auto subscription = _services.cashGuard.monitorServiceStatus();
    // Moving the unique_ptr below does not move the object, so this connection stays in force. The
    // assignment then destroys the previous subscription, and its connection ends with it.
    connect(subscription.get(), &CashGuardServiceStatusSubscription::serviceStatus, this,
            [this](const CashGuardServiceStatus& status) {
                // Copies the summary, because later builds draw from it. Only the card is redrawn:
                // a full rebuild here would subscribe anew for each summary received.
                _cgStatus = status;
                _buildCashGuardCard();
            });
    _cgStatusSubscription = std::move(subscription);
}

void DashboardWidget::_buildCashGuardCard() {
    const AppLocalizations& texts = uiTexts();
    // Until the first summary arrives there is no status, so the card shows the text for no
    // devices with a grey stripe.
    const int count = _cgStatus ? _cgStatus->numDevices : 0;
    QString text = count < 1 ? texts.cgNoDevicesCreated() : texts.cgDevicesSetUp(count);
    QColor stripe = _cgStatus ? stripeFor(_cgStatus->highestStatus()) : QColor(app_colors::statusGrey);
    // Not only red: staff read which server the app tries and why it fails.
    const bool serverOffline =
        _cgStatus && std::any_of(_cgStatus->deviceStatuses.cbegin(), _cgStatus->deviceStatuses.cend(),
                                 [](CashGuardDeviceStatus status) {
                                     return status == CashGuardDeviceStatus::serverOffline;
                                 });
    // Looks at each device and not at highestStatus(), so one offline entry brings the explanation
    // even when the stripe stands for another status.
    if (serverOffline) {
        const std::optional<CashGuardServerProblem>& problem = _services.cashGuard.serverProblem();
        // Without a recorded problem the configured address is named and `reason` stays empty, so
        // the line ends after the address.
        const QString address = problem ? problem->address : _services.cashGuard.config().endpointUrl();
        QString reason;
        if (problem) {
            switch (problem->kind) {
            case CashGuardServerProblem::Kind::notReached:
                // This kind alone shows the recorded detail as it came; the others have a
                // translated sentence.
                reason = problem->detail;
                break;
            case CashGuardServerProblem::Kind::noConnectionInTime:
                reason = texts.cgServerNoConnectionInTime();
                break;
            case CashGuardServerProblem::Kind::noAnswerInTime:
                reason = texts.cgServerNoAnswerInTime();
                break;
            case CashGuardServerProblem::Kind::httpStatus:
                reason = texts.cgServerHttpStatus(problem->httpStatus);
                break;
            case CashGuardServerProblem::Kind::portUnusable:
                reason = texts.cgServerPortUnusable();
                break;
            }
        }
        text += QLatin1Char('\n') + texts.cgServerUnreachable(address);
        if (!reason.isEmpty())
            text += QLatin1Char(' ') + reason;
    }
    // A switch left on means "successful" sales that nobody paid.
    if (_services.cashGuard.simulationMode()) {
        text += QLatin1Char('\n') + texts.statusCgSimulationOn();
        // Set last, so simulation replaces whatever colour the devices gave, the red of an offline
        // server included. The offline lines stay in the text.
        stripe = QColor(app_colors::statusOrange);
    }
    _cashGuard.status->setText(text);
    _cashGuard.card->setStatusColor(stripe);
}

// Run by each full build and also alone after POS calls, so it must depend only on the services
// and not on another _build function having run before.
void DashboardWidget::_buildPosCard() {
    const AppLocalizations& texts = uiTexts();
    if (!_services.http.isListening()) {
        const QString bindError = _services.http.bindError();
        // Without a bind error only the request to configure the network is shown. With one, the
        // text first names the port that was to be opened and the reason, then the same request on
        // a new line.
        _pos.status->setText(bindError.isEmpty()
                                 ? texts.statusPleaseConfigNetwork()
                                 : texts.statusPortNotOpened(_services.http.port()) + QLatin1Char(' ') +
                                       bindError + QLatin1Char('\n') + texts.statusPleaseConfigNetwork());
        _pos.card->setStatusColor(QColor(app_colors::statusRed));
        return;
    }
    // An error here replaces the connected or not connected part and turns the stripe orange, not
    // red, because the POS port itself is listening.
    const QString displayError = _services.display.listenError();
    const QStringList parts{
        texts.statusServedOnPort(_services.http.listeningPort()),
        texts.nTerminals(_services.terminals.terminalCount()),
        texts.nCgDevices(static_cast<int>(_services.cashGuard.allDevices().size())),
        !displayError.isEmpty()
            ? texts.statusDisplayPortNotOpened(_services.display.port()) + QLatin1Char(' ') + displayError
        : _services.display.isConnected() ? texts.statusCustomerDisplayConnected()
                                          : texts.statusCustomerDisplayNotConnected(),
    };
    // Tells "the browser cannot reach the app" from "no sale yet".
    const PosCall& call = _services.http.lastCall();
    QString lastCall = texts.statusPosNoCallYet();
    // An invalid time means that no call has come in yet. Otherwise the text holds date and time,
    // followed by a comma and the origin only if the call had one.
    if (call.at.isValid()) {
        const LocaleFormats& formats = LocaleFormats::of(uiLanguage());
        lastCall =
            texts.statusPosLastCall(formats.date(call.at) + QLatin1Char(' ') + formats.time(call.at) +
                                    (call.origin.isEmpty() ? QString() : QStringLiteral(", ") + call.origin));
    }
    _pos.status->setText(parts.join(QStringLiteral(", ")) + QLatin1Char('\n') + lastCall);
    _pos.card->setStatusColor(
        QColor(displayError.isEmpty() ? app_colors::statusGreen : app_colors::statusOrange));
}

// Hands both lists a complete new set of transactions; the lists themselves work out which lines
// need to change.
void DashboardWidget::_buildTransactions() {
    const AppLocalizations& texts = uiTexts();
    const rodezer_ododod::AppLanguage language = uiLanguage();
    QList<Transaction> ez = _services.transactions.ezTransactions();
    QList<Transaction> cg = _services.transactions.cgTransactions();
    // The sizes are read here because both lists are moved away further down.
    _tabController->setTabText(0, QStringLiteral("%1 (%2)").arg(texts.easyZvtTransactions()).arg(ez.size()));
    _tabController->setTabText(1, QStringLiteral("%1 (%2)").arg(texts.cgPayments()).arg(cg.size()));
    TransactionService& service = _services.transactions;
    // Every running transaction's line says what its device shows.
    QHash<QString, QString> deviceStatus;
    for (const Transaction& pending : service.pendingTransactions()) {
        // Empty texts are left out, so the hash holds only transactions whose device has something
        // to show.
        if (const QString status = service.statusText(pending.transactionId); !status.isEmpty())
            deviceStatus.insert(pending.transactionId, status);
    }
    const TransactionLineFormat format{language, storedShopCurrency(_services.settings), deviceStatus};
    // The list keeps this function after the call returns, so it captures the service and nothing
    // local. The service must outlive the list.
    _ezTransactionList->setTransactions(std::move(ez), format,
                                        [&service](const QString& id) { return service.canCancel(id); });
    _cgTransactionList->setTransactions(std::move(cg), format);
    // Asks the widgets for their counts, since `ez` and `cg` have been moved from.
    qCDebug(lcDashboardWidget).noquote()
        << "_buildTransactions(): transactions" << _ezTransactionList->count() << "card,"
        << _cgTransactionList->count() << "cash";
}

} // namespace vn_vedavodo
