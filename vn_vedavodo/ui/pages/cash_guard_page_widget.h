#pragma once

#include "core/entities/cash_guard_device.h"
#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"
#include "ui/widgets/cash_guard_device_list_tile_widget.h"

#include <QHash>
#include <QList>
#include <QPointer>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vn_vedavodo {

class ButtonWidget;
class ContentCard;
class ToggleSwitch;

// The first free default name for a new device: `baseName` itself, else `baseName` followed by
// a space and a number that starts at the count of existing devices and grows by one per try.
[[nodiscard]] QString cashGuardDefaultDeviceName(const QList<CashGuardDevice>& devices,
                                                 const QString& baseName);

// Where staff set up the CashGuard server, manage the devices, log them in and out, trigger test
// payments and switch simulation mode. One tile per device, sorted by name; each tile keeps its
// status and busy state for as long as its device exists.
class CashGuardPageWidget final : public AppPage, private SafeSetState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardPageWidget)

public:
    explicit CashGuardPageWidget(CashGuardPageServices services, QWidget* parent = nullptr);

    // The tiles in the order shown.
    [[nodiscard]] QList<CashGuardDeviceListTileWidget*> tiles() const;
    [[nodiscard]] bool configDialogOpen() const { return _configDialogOpen; }

protected:
    void build() override;
    void showEvent(QShowEvent* event) override;

private:
    void _openConfigDialog();
    void _createDevice();
    void _buildDeviceList();

    CashGuardPageServices _services;
    bool _configDialogOpen = false;
    bool _firstShown = false;

    ContentCard* _mainCard;
    QLabel* _info;
    QLabel* _skippedEntries;
    QLabel* _endpointCaption;
    QLabel* _endpoint;
    ButtonWidget* _configButton;
    ButtonWidget* _createButton;
    QLabel* _simModeLabel;
    ToggleSwitch* _simMode;
    QStackedWidget* _listStack;
    QLabel* _noDevices;
    QScrollArea* _scroll;
    QVBoxLayout* _tileColumn;
    QHash<QString, QPointer<CashGuardDeviceListTileWidget>> _tiles;
    QList<QWidget*> _dividers;
};

} // namespace vn_vedavodo
