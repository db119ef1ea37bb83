/*
 * Shows the server settings and the device list of the cash guard service and turns clicks into
 * calls on that service. The constructor creates the fixed widgets once; build() then fills them
 * from the service, so the widgets hold no settings of their own. Service changes, language
 * changes and the page's own actions all end in build(), which hands the list to
 * _buildDeviceList(), where tiles are reused by device identifier. Saving the configuration is
 * asynchronous, and _configDialogOpen spans the time from the click until the dialog closes.
 */
#include "ui/pages/cash_guard_page_widget.h"

#include "ui/coalesced_update.h"

#include "core/logging/log_categories.h"

#include "core/services/cash_guard_service.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/autostart_switch_widget.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/cash_guard_config_dialog_widget.h"
#include "ui/widgets/cash_guard_device_form_dialog_widget.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/snackbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vn_vedavodo {

// The loop ends because each try gives a new name and the list is finite. With devices "Cash",
// "Cash 3" and "Till" and the base name "Cash", the base is taken, n starts at 3, "Cash 3" is
// taken too, and "Cash 4" is returned.
QString cashGuardDefaultDeviceName(const QList<CashGuardDevice>& devices, const QString& baseName) {
    auto taken = [&devices](const QString& name) {
        return std::any_of(devices.begin(), devices.end(),
                           [&name](const CashGuardDevice& device) { return device.name == name; });
    };
    QString name = baseName;
    for (qsizetype n = devices.size(); taken(name); ++n)
        name = baseName + QLatin1Char(' ') + QString::number(n);
    return name;
}

// AppPage is the first base, so it is already constructed when SafeSetState receives the reference
// to it.
CashGuardPageWidget::CashGuardPageWidget(CashGuardPageServices services, QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this))
    , _services(services) {
    setObjectName(QStringLiteral("cashGuardPage"));

    // The card with the server settings, the two actions and the simulation switch.
    auto* top = new QWidget();
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(12);
    // The labels are created empty here, because build() sets their texts and must be able to set
    // them again in another language.
    _info = plainTextLabel(QStringLiteral("cashGuardInfo"));
    _info->setWordWrap(true);
    _endpointCaption = plainTextLabel(QStringLiteral("cashGuardEndpointCaption"));
    _endpoint = plainTextLabel(QStringLiteral("cashGuardEndpointUrl"));
    _endpoint->setStyleSheet(QStringLiteral("font-weight: bold;"));
    _endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* endpointRow = new QHBoxLayout();
    endpointRow->setSpacing(6);
    endpointRow->addWidget(_endpointCaption);
    endpointRow->addWidget(_endpoint, 1);
    // This button starts with no label and no action. build() supplies both through configure(),
    // since whether it can be used depends on _configDialogOpen.
    _configButton = new ButtonWidget(QString(), {}, QColor(app_colors::accentBlue));
    _configButton->setObjectName(QStringLiteral("cashGuardConfigButton"));
    // The action of this button never changes, so it is bound here and build() only sets the
    // label.
    _createButton = new ButtonWidget(
        QString(), [this] { _createDevice(); }, QColor(app_colors::accentBlue));
    _createButton->setObjectName(QStringLiteral("cashGuardCreateButton"));
    _simModeLabel = plainTextLabel(QStringLiteral("cashGuardSimModeLabel"));
    _simMode = new ToggleSwitch();
    _simMode->setObjectName(QStringLiteral("cashGuardSimModeSwitch"));
    connect(_simMode, &ToggleSwitch::clicked, this, [this](bool on) {
        // The mode is stored in the service first, so that a build that follows reads the new
        // value back from there.
        _services.cashGuard.setSimulationMode(on);
        safeSetState({});
    });
    auto* actionRow = new QHBoxLayout();
    actionRow->setSpacing(8);
    actionRow->addWidget(_configButton);
    actionRow->addWidget(_createButton);
    actionRow->addStretch(1);
    actionRow->addWidget(_simModeLabel);
    actionRow->addWidget(_simMode);
    topColumn->addWidget(_info);
    // Entries of the devices file that are not used, so the installer knows to look.
    _skippedEntries = plainTextLabel(QStringLiteral("cashGuardSkippedEntries"));
    _skippedEntries->setWordWrap(true);
    _skippedEntries->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold;").arg(QColor(app_colors::statusRed).name()));
    topColumn->addWidget(_skippedEntries);
    topColumn->addLayout(endpointRow);
    topColumn->addLayout(actionRow);
    _mainCard = new ContentCard(QStringLiteral("Cash Guard"), top);
    _mainCard->setObjectName(QStringLiteral("cashGuardCard"));

    // The card with the devices, or the note that there are none.
    _noDevices = plainTextLabel(QStringLiteral("cashGuardNoDevices"));
    _noDevices->setAlignment(Qt::AlignCenter);
    auto* tileHost = new QWidget();
    tileHost->setObjectName(QStringLiteral("cashGuardTileHost"));
    _tileColumn = new QVBoxLayout(tileHost);
    // The right margin keeps the tiles clear of the scroll bar, which is always shown.
    _tileColumn->setContentsMargins(0, 0, 8, 0);
    _tileColumn->setSpacing(0);
    _scroll = new QScrollArea();
    _scroll->setObjectName(QStringLiteral("cashGuardDeviceList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(tileHost);
    _scroll->viewport()->setObjectName(QStringLiteral("cashGuardDeviceListViewport"));
    // The list sits on the card's white, not on the page's grey-blue.
    _scroll->setStyleSheet(themedStyleSheet(
        QStringLiteral("#cashGuardDeviceListViewport, #cashGuardTileHost { background: @cardWhite; }")));
    // Both views stay in the stack for the life of the page; _buildDeviceList() picks the one to
    // show.
    _listStack = new QStackedWidget();
    _listStack->addWidget(_noDevices);
    _listStack->addWidget(_scroll);
    _listStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* listCard = new ContentCard(std::nullopt, _listStack);
    listCard->setObjectName(QStringLiteral("cashGuardDeviceCard"));

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addWidget(_mainCard);
    column->addWidget(listCard, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    // At most once per frame, however many changes the service notifies.
    (new CoalescedUpdate(this, [this] {
        safeSetState({});
    }))->follow(&_services.cashGuard, &CashGuardService::changed);
    // This has to come last: build() uses the widget pointers without checking them, and they have
    // no value until the code above has assigned them.
    rebuild();
}

// The order comes from the layout, as _tiles is a hash without one. The cast drops the dividers,
// and the closing stretch has no widget at all: three devices give six layout items, of which
// three are returned.
QList<CashGuardDeviceListTileWidget*> CashGuardPageWidget::tiles() const {
    QList<CashGuardDeviceListTileWidget*> shown;
    for (int i = 0; i < _tileColumn->count(); ++i) {
        if (auto* tile = qobject_cast<CashGuardDeviceListTileWidget*>(_tileColumn->itemAt(i)->widget()))
            shown << tile;
    }
    return shown;
}

void CashGuardPageWidget::showEvent(QShowEvent* event) {
    AppPage::showEvent(event);
    // A page that is hidden and shown again does not poll a second time.
    if (_firstShown)
        return;
    _firstShown = true;
    // Once the first frame is up, poll at once instead of waiting for the first interval.
    QTimer::singleShot(0, this, [this] {
        // The page may have been replaced between its first show and this call, and a replaced
        // page should not start a poll. If it has been destroyed, the timer's context object
        // already drops the call.
        if (mounted())
            _services.cashGuard.provokeDeviceStatusUpdate();
    });
}

// Runs many times on the same widgets, so each step sets a complete value and relies on nothing
// from the build before. The skipped-entries line, for instance, is both emptied and hidden when
// the count returns to zero.
void CashGuardPageWidget::build() {
    const AppLocalizations& texts = uiTexts();
    CashGuardService& service = _services.cashGuard;
    _info->setText(texts.cgInfoText());
    const int skipped = service.skippedDeviceEntries();
    _skippedEntries->setText(skipped > 0 ? texts.cgSkippedDevices(skipped) : QString());
    _skippedEntries->setVisible(skipped > 0);
    _endpointCaption->setText(texts.cgConfigEndpointUrl());
    _endpoint->setText(service.config().endpointUrl());
    _configButton->setLabel(texts.cgButtonConfig());
    // Configured anew in each build so that the button is disabled while the dialog is open or its
    // password is still being fetched.
    _configButton->configure([this] { _openConfigDialog(); }, QColor(app_colors::accentBlue),
                             !_configDialogOpen);
    _createButton->setLabel(texts.cgButtonCreateDevice());
    _simModeLabel->setText(texts.cgSwitchSimMode());
    // The switch follows the service, not its own last click, so a mode changed elsewhere shows up
    // here as well.
    _simMode->setChecked(service.simulationMode());
    _noDevices->setText(texts.cgNoDevicesAvailable());
    _buildDeviceList();
}

// Empties the layout and fills it again in sorted order, but takes existing tiles from _tiles
// instead of creating new ones. A tile thus keeps its status and busy state when the order changes
// or another device comes or goes.
void CashGuardPageWidget::_buildDeviceList() {
    QList<CashGuardDevice> devices = _services.cashGuard.allDevices();
    // By name, and devices of the same name by identifier: the service keeps them in no order.
    std::sort(devices.begin(), devices.end(), [](const CashGuardDevice& a, const CashGuardDevice& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });

    while (QLayoutItem* item = _tileColumn->takeAt(0))
        delete item; // the layout item only; tiles are kept or removed below
    // Dividers hold no state, so they are thrown away and made anew. qDeleteAll() leaves the
    // pointers in the list, which is why it must be cleared as well.
    qDeleteAll(_dividers);
    _dividers.clear();

    QSet<QString> shown;
    for (const CashGuardDevice& device : devices) {
        // A divider goes before each tile but the first, so three devices get two dividers.
        if (!_tileColumn->isEmpty()) {
            auto* divider = new QFrame();
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(themedStyleSheet(QStringLiteral("color: @greyBlue;")));
            _dividers << divider;
            _tileColumn->addWidget(divider);
        }
        // The lookup inserts a null pointer for an unknown identifier, and the QPointer also turns
        // null when its tile was destroyed elsewhere. Both cases lead to a new tile below.
        QPointer<CashGuardDeviceListTileWidget>& tile = _tiles[device.id];
        if (tile)
            tile->setDevice(device);
        else
            tile = new CashGuardDeviceListTileWidget(device, _services);
        _tileColumn->addWidget(tile);
        shown.insert(device.id);
    }
    // The stretch was taken out with the other items, so it is added again; it keeps a short list
    // at the top.
    _tileColumn->addStretch(1);
    // Removes the entries whose device is gone. The iterator moves on through erase() or ++it,
    // never both, because erase() already returns the next entry.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (shown.contains(it.key()) && *it) {
            ++it;
            continue;
        }
        if (*it) {
            // Later: the tile may be the one whose dialog deleted its device.
            (*it)->hide();
            (*it)->deleteLater();
        }
        it = _tiles.erase(it);
    }
    // The cast gives both branches a common pointer type, which the conditional operator needs.
    _listStack->setCurrentWidget(devices.isEmpty() ? static_cast<QWidget*>(_noDevices) : _scroll);
}

// Works in steps that each wait for the one before: fetch the password, show the dialog, store
// what was entered, report the result. The page is the context of each step.
void CashGuardPageWidget::_openConfigDialog() {
    CashGuardService* service = &_services.cashGuard;
    if (_configDialogOpen)
        return;
    // Set before the password is requested, not when the dialog appears, so a second click during
    // the wait returns at the check above instead of opening a second dialog.
    safeSetState([this] { _configDialogOpen = true; });
    service->getPassword(this, [this, service](const QString& password) {
        auto* dialog = new CashGuardConfigDialogWidget(service->config(), password, this);
        openDialog(dialog, this, [this, service](CashGuardConfigDialogWidget& closed, bool) {
            // Reset before the early return below, otherwise a dialog closed without a usable
            // result would leave the button disabled.
            safeSetState([this] { _configDialogOpen = false; });
            const std::optional<CashGuardConfigWithPassword> result = closed.result();
            if (!result || !result->config.valid())
                return;
            // The log line says that there is a new password, not what it is.
            qCInfo(lcCashGuardPageWidget).noquote()
                << QStringLiteral("_openConfigDialog(): saving ") + result->config.toString() +
                       (result->password ? QStringLiteral(" and a new password") : QString());
            // "Saved" only once the settings file and the keychain have taken it.
            QFuture<bool> password = result->password ? service->persistPassword(*result->password)
                                                      : QtFuture::makeReadyFuture(true);
            // Both writes have been started by now, and the nested continuations wait for one
            // after the other. Without a new password the ready future counts as stored. A failed
            // configuration takes precedence in the message: if both writes fail, only that one is
            // reported. The lambda is mutable because then() changes the captured future.
            service->persistConfig(result->config).then(this, [this, password](bool configStored) mutable {
                password.then(this, [this, configStored](bool passwordStored) {
                    // The page shows what was saved by the time the message says so.
                    safeSetState({});
                    const AppLocalizations& texts = uiTexts();
                    showSnackbarMessage(this, !configStored    ? texts.cgSnackbarConfigNotSaved()
                                              : passwordStored ? texts.cgSnackbarConfigSaved()
                                                               : texts.cgSnackbarPasswordNotStored());
                });
            });
        });
    });
}

// The proposed name avoids those of the devices known at this moment. The device goes to
// saveDevice() only after the dialog has closed with a result.
void CashGuardPageWidget::_createDevice() {
    CashGuardService* service = &_services.cashGuard;
    const AppLocalizations& texts = uiTexts();
    const QString name = cashGuardDefaultDeviceName(service->allDevices(), texts.cgDefaultName());
    auto* dialog = new CashGuardDeviceFormDialogWidget(
        service->createNewDevice(name), texts.cgCreateDevTitle(), texts.cgCreateDevButton(), this);
    openDialog(dialog, this, [this, service](CashGuardDeviceFormDialogWidget& closed, bool) {
        std::optional<CashGuardDevice> device = closed.result();
        // A device without a name or cId is dropped without a message, as is a dialog closed
        // without a result.
        if (!device || device->name.isEmpty() || device->cId.isEmpty())
            return;
        service->saveDevice(*device);
        showSnackbarMessage(this, uiTexts().cgSnackbarDeviceCreated(device->name));
    });
}

} // namespace vn_vedavodo
