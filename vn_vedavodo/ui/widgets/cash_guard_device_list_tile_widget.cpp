/*
 * Shows one cash device as a row with a status dot, its link, a status line and buttons. Status
 * data arrives through the subscription, is filtered in _onStatusData() and kept in _status;
 * refresh() passes it with _busy and the service settings to cashGuardTilePresentation() and puts
 * the result into the widgets. Login and logout set _busy, which disables the login, test and
 * logout buttons until the answer's message has gone. Test, edit and delete open a dialog and act
 * in its close handler.
 */
#include "ui/widgets/cash_guard_device_list_tile_widget.h"

#include "core/logging/log_categories.h"

#include "core/l10n/locale_formats.h"
#include "core/services/cash_guard_service.h"
#include "core/services/cash_guard_status_subscription.h"
#include "core/services/cash_outcome.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "ui/app_assets.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cash_guard_device_form_dialog_widget.h"
#include "ui/widgets/cash_guard_tile_dialogs.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/snackbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

constexpr int dotSize = 16;

template <typename T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Writes the amount with a dot and two decimals, whatever the locale: 1234 gives 12.34 and -5
// gives -0.05. The sign is written separately because -5 / 100 is 0 and would lose it.
QString formatCashGuardCents(std::int64_t cents) {
    const bool negative = cents < 0;
    // Through unsigned arithmetic so that the smallest value has a magnitude too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Login is offered when the device is logged out, logout when it is ready, and test when it is
// ready or simulation mode is on. While busy all three are off: for a ready device `on` is false
// then, and test and logout with it.
CashGuardTilePresentation cashGuardTilePresentation(const std::optional<CashGuardDeviceStatusData>& data,
                                                    bool simulationMode, bool busy,
                                                    const AppLocalizations& texts,
                                                    const LocaleFormats& formats, ShopCurrency currency) {
    const bool on = !busy;
    const bool sim = simulationMode && !busy;
    const CashGuardDeviceStatus status = data ? data->status() : CashGuardDeviceStatus::unknown;
    CashGuardTilePresentation shown;
    // There is no default case, so a compiler can warn when a status is added without one. The
    // text stays empty in each case and is filled in below.
    switch (status) {
    case CashGuardDeviceStatus::unknown: // no data yet
        shown = {QString(), QColor(app_colors::statusGrey), false, sim, false};
        break;
    case CashGuardDeviceStatus::serverOffline:
        shown = {QString(), QColor(app_colors::statusRed), false, sim, false};
        break;
    case CashGuardDeviceStatus::deviceFail:
        shown = {QString(), QColor(app_colors::statusGrey), false, sim, false};
        break;
    case CashGuardDeviceStatus::deviceLoggedOut:
        shown = {QString(), QColor(app_colors::statusOrange), on, sim, false};
        break;
    case CashGuardDeviceStatus::deviceReady:
        shown = {QString(), QColor(app_colors::statusGreen), false, on, on};
        break;
    case CashGuardDeviceStatus::paymentOngoing:
    case CashGuardDeviceStatus::paymentSuccess:
    case CashGuardDeviceStatus::paymentFail:
        shown = {QString(), QColor(app_colors::statusOrange), false, sim, false};
        break;
    }
    // key points to a member function of AppLocalizations, called here on texts. This must follow
    // the switch, since each case overwrites the whole struct, text included.
    shown.text = (texts.*cashStatusWords(status).key)();
    // data is tested first because it is empty until the first status arrives, and an online
    // device can still lack a response to take the amounts from.
    if (data && data->deviceIsOnline() && data->response) {
        const QString separator = QStringLiteral(" · ");
        shown.text +=
            separator +
            texts.cgAmountInserted(formats.currencyFromCents(data->response->insertedAmount, currency)) +
            separator +
            texts.cgAmountChange(formats.currencyFromCents(data->response->changeDispensed, currency));
    }
    return shown;
}

// Login, test and logout start without an action and get one from refresh() when the status allows
// it. Edit and delete keep the action given here and stay usable while _busy is set. The widgets
// are created without a parent; the layout installed on this tile takes them over.
CashGuardDeviceListTileWidget::CashGuardDeviceListTileWidget(const CashGuardDevice& device,
                                                             CashGuardPageServices services, QWidget* parent)
    : QWidget(parent)
    , _device(device)
    , _services(services)
    , _dot(named(new QLabel(), QStringLiteral("cashGuardTileDot")))
    , _title(named(new QLabel(), QStringLiteral("cashGuardTileTitle")))
    , _link(named(new QLabel(), QStringLiteral("cashGuardTileLink")))
    , _copy(named(new QToolButton(), QStringLiteral("cashGuardTileCopyLink")))
    , _editButton(named(new ButtonWidget(
                            QString(), [this] { _edit(); }, QColor(app_colors::accentBlue)),
                        QStringLiteral("cashGuardTileEdit")))
    , _deleteButton(named(new ButtonWidget(
                              QString(), [this] { _delete(); }, QColor(app_colors::statusRed)),
                          QStringLiteral("cashGuardTileDelete")))
    , _statusText(named(new QLabel(), QStringLiteral("cashGuardTileStatus")))
    , _login(named(new ButtonWidget(QString(), {}, QColor(app_colors::accentBlue), false),
                   QStringLiteral("cashGuardTileLogin")))
    , _testButton(named(new ButtonWidget(QString(), {}, QColor(app_colors::statusGreen), false),
                        QStringLiteral("cashGuardTileTest")))
    , _logout(named(new ButtonWidget(QString(), {}, QColor(app_colors::accentBlue), false),
                    QStringLiteral("cashGuardTileLogout"))) {
    setObjectName(QStringLiteral("cashGuardTile_") + device.id);

    _dot->setFixedSize(dotSize, dotSize);
    // Rich text lets the cId appear in a lighter weight, which is why refresh() escapes both name
    // and cId.
    _title->setTextFormat(Qt::RichText);
    setTextRole(_title, TextRole::titleMedium);
    _link->setTextFormat(Qt::PlainText);
    _link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(_link, TextRole::titleSmall);
    _copy->setIcon(materialIcon(material_icons::copy, QColor(app_colors::accentBlue), 18));
    _copy->setIconSize(QSize(18, 18));
    _copy->setAutoRaise(true);
    _copy->setCursor(Qt::PointingHandCursor);
    connect(_copy, &QToolButton::clicked, this, [this] { _copyLink(); });
    _statusText->setTextFormat(Qt::PlainText);
    setTextRole(_statusText, TextRole::bodyMedium);

    auto* linkRow = new QHBoxLayout();
    linkRow->setSpacing(8);
    linkRow->addWidget(_link);
    linkRow->addWidget(_copy);
    linkRow->addStretch(1);
    linkRow->addWidget(_editButton);
    linkRow->addWidget(_deleteButton);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    statusRow->addWidget(_statusText);
    statusRow->addStretch(1);
    statusRow->addWidget(_login);
    statusRow->addWidget(_testButton);
    statusRow->addWidget(_logout);
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    column->addWidget(_title);
    column->addLayout(linkRow);
    column->addLayout(statusRow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    row->addWidget(_dot, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);

    {
        // The data can concern other devices too; _onStatusData() picks out what belongs to this
        // tile.
        _subscription = _services.cashGuard.monitorAllDeviceStatus();
        connect(_subscription.get(), &CashGuardStatusSubscription::statusData, this,
                [this](const CashGuardDeviceStatusData& data) { _onStatusData(data); });
    }
    refresh();
}

// Defaulted here, where CashGuardStatusSubscription is a complete type, because destroying
// _subscription may need it.
CashGuardDeviceListTileWidget::~CashGuardDeviceListTileWidget() = default;

// Keeps the last _status; data that arrives later is matched against the new device.
void CashGuardDeviceListTileWidget::setDevice(const CashGuardDevice& device) {
    _device = device;
    refresh();
}

// The id is appended directly, so theLink() has to end with whatever separator the link needs.
QString CashGuardDeviceListTileWidget::deviceLink() const {
    return _services.http.theLink() + _device.id;
}

// Data equal to the stored status is dropped, which avoids restyling the tile on repeated reports.
// The first data for this device passes, since _status is still empty then.
void CashGuardDeviceListTileWidget::_onStatusData(const CashGuardDeviceStatusData& data) {
    if (!(data.device == _device) || (_status && *_status == data))
        return;
    _status = data;
    refresh();
}

// Rebuilds texts, colours and button actions from the current state. Language, simulation mode and
// currency are read on each call, so a change in them appears at the next refresh().
void CashGuardDeviceListTileWidget::refresh() {
    const AppLocalizations& texts = uiTexts();
    const bool simulationMode = _services.cashGuard.simulationMode();
    const CashGuardTilePresentation shown =
        cashGuardTilePresentation(_status, simulationMode, _busy, texts, LocaleFormats::of(uiLanguage()),
                                  _services.cashGuard.shopCurrency());

    // A radius of half the size, 8 for 16 pixels, turns the square label into a circle.
    _dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(shown.color.name()).arg(dotSize / 2));
    _dot->setProperty("statusColor", shown.color);
    _title->setText(_device.name.toHtmlEscaped() + QStringLiteral(" <span style=\"font-weight: 300;\">[") +
                    _device.cId.toHtmlEscaped() + QStringLiteral("]</span>"));
    _link->setText(deviceLink());
    _editButton->setLabel(texts.buttonEdit());
    _deleteButton->setLabel(texts.buttonDelete());
    _statusText->setText(shown.text);
    _login->setLabel(texts.buttonLogin());
    // configure() drops the action when the flag is false, so a fresh one is passed on each
    // refresh.
    _login->configure([this] { _loginOrLogout(true); }, QColor(app_colors::accentBlue), shown.loginEnabled);
    _testButton->setLabel(texts.buttonTest());
    _testButton->configure([this] { _test(); }, QColor(app_colors::statusGreen), shown.testEnabled);
    _logout->setLabel(texts.buttonLogout());
    _logout->configure([this] { _loginOrLogout(false); }, QColor(app_colors::accentBlue),
                       shown.logoutEnabled);
}

void CashGuardDeviceListTileWidget::_copyLink() {
    QGuiApplication::clipboard()->setText(deviceLink());
    showSnackbarMessage(this, uiTexts().snackbarMessageTerminalLinkCopied());
}

// Asks for the password, sends the request and reports the answer, each step started from the
// callback of the one before. _status is not touched here: a new state reaches the tile through
// _onStatusData().
void CashGuardDeviceListTileWidget::_loginOrLogout(bool login) {
    CashGuardService* service = &_services.cashGuard;
    if (!service)
        return;
    // Set and shown before the password is requested, so a second click cannot start another
    // request meanwhile.
    _busy = true;
    refresh();
    qCInfo(lcCashGuardDeviceListTileWidget).noquote()
        << (login ? QStringLiteral("_loginOrLogout(): login of ")
                  : QStringLiteral("_loginOrLogout(): logout of ")) +
               _device.toString();
    service->getPassword(this, [this, service, login](const QString& password) {
        auto answered = [this, login](bool ok) {
            const AppLocalizations& texts = uiTexts();
            const QString message =
                login ? (ok ? texts.snackbarMessageCgLoginTried() : texts.snackbarMessageCgLoginFailed())
                      : (ok ? texts.snackbarMessageCgLogoutTried() : texts.snackbarMessageCgLogoutFailed());
            // The buttons stay unusable until the message has gone, whatever the status does meanwhile.
            showSnackbarMessage(this, message, [tile = QPointer<CashGuardDeviceListTileWidget>(this)] {
                // The tile may be gone before its message, for example when the device is deleted
                // in the meantime; the QPointer is null then.
                if (!tile)
                    return;
                tile->_busy = false;
                tile->refresh();
            });
        };
        if (login)
            service->requestLoginCG(_device, password, this, answered);
        else
            service->requestLogoutCG(_device, password, this, answered);
    });
}

// A dialog closed without a result ends the test quietly, an empty amount gives a message, and the
// text 250 is queued as the number 250 for this device. The bool argument is ignored because the
// optional result already tells whether there is something to do.
void CashGuardDeviceListTileWidget::_test() {
    openDialog(new CashGuardTestDialogWidget(_device.name, this), this,
               [this](CashGuardTestDialogWidget& closed, bool) {
                   const std::optional<QString> amount = closed.result();
                   if (!amount)
                       return;
                   const AppLocalizations& texts = uiTexts();
                   if (amount->isEmpty()) {
                       showSnackbarMessage(this, texts.cgSnackbarNoAmount());
                       return;
                   }
                   bool ok = false;
                   const qlonglong price = amount->toLongLong(&ok);
                   if (!ok) // a lone minus sign
                       return;
                   _services.transactions.queueTestTransaction(_device.id, price);
                   showSnackbarMessage(this, texts.snackbarMessageTestPaymentDone(_device.name));
               });
}

// The dialog gets a copy made through JSON, and saving hands the edited copy to the service.
// _device itself is not changed here; setDevice() is what replaces it.
void CashGuardDeviceListTileWidget::_edit() {
    const CashGuardDevice copy(_device.toJson());
    const AppLocalizations& texts = uiTexts();
    auto* dialog =
        new CashGuardDeviceFormDialogWidget(copy, texts.cgEditDevTitle(), texts.buttonSaveChanges(), this);
    openDialog(dialog, this, [this](CashGuardDeviceFormDialogWidget& closed, bool) {
        std::optional<CashGuardDevice> edited = closed.result();
        // Covers Cancel, which leaves no result, and keeps a device with an empty name or cId from
        // being saved.
        if (!edited || edited->name.isEmpty() || edited->cId.isEmpty())
            return;
        showSnackbarMessage(this, uiTexts().cgSnackbarDeviceAltered(edited->name));
        _services.cashGuard.saveDevice(*edited);
    });
}

void CashGuardDeviceListTileWidget::_delete() {
    openDialog(new CashGuardDeleteDialogWidget(_device.name, this), this, [this](QDialog&, bool accepted) {
        if (!accepted)
            return;
        // The message first: deleting the device removes this tile from the page.
        showSnackbarMessage(this, uiTexts().cgSnackbarDeviceDeleted(_device.name));
        // A local copy, because _device goes away with the tile, which may happen while
        // deleteDevice() still uses its argument.
        const CashGuardDevice device = _device;
        _services.cashGuard.deleteDevice(device);
    });
}

} // namespace vn_vedavodo
