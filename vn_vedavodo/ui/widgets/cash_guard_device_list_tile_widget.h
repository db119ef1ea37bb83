#pragma once

#include "core/entities/cash_guard_device.h"
#include "core/entities/cash_guard_status.h"
#include "core/l10n/shop_currency.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace vn_vedavodo {

class AppLocalizations;
class LocaleFormats;
class ButtonWidget;
class CashGuardService;
class CashGuardStatusSubscription;
class HttpService;
class TransactionService;

// What the CashGuard page and its tiles work with: the recycler service, the HTTP service for
// the POS link (empty while it does not listen) and the transaction queue for test payments.
struct CashGuardPageServices {
    CashGuardService& cashGuard;
    HttpService& http;
    TransactionService& transactions;
};

// How a tile shows a device's state: the status text (with the amounts while the device is
// online), the colour of its dot and which of Login, Test and Logout can be used.
struct CashGuardTilePresentation {
    QString text;
    QColor color;
    bool loginEnabled = false;
    bool testEnabled = false;
    bool logoutEnabled = false;
};

// `data` is nothing until the first status of the device has arrived. While `busy` (a login or
// logout in flight) no action can be used; Test is usable whatever the state in simulation mode.
// The state is in words; while the device is online the amounts follow as money of the shop's
// currency, written the way `formats` writes it ("Available · Inserted 21,73 € · Change 0,00 €").
[[nodiscard]] CashGuardTilePresentation
cashGuardTilePresentation(const std::optional<CashGuardDeviceStatusData>& data, bool simulationMode,
                          bool busy, const AppLocalizations& texts, const LocaleFormats& formats,
                          ShopCurrency currency);
// Cents as currency units with two decimals: 2173 → "21.73", -5 → "-0.05".
[[nodiscard]] QString formatCashGuardCents(std::int64_t cents);

// One CashGuard device on the CashGuard page: a dot in the status colour, the name and cID, the
// device link for the POS with a copy button, Edit and Delete, and the live status line with
// Login, Test and Logout. The tile listens to the status polling for as long as it lives.
class CashGuardDeviceListTileWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardDeviceListTileWidget)

public:
    CashGuardDeviceListTileWidget(const CashGuardDevice& device, CashGuardPageServices services,
                                  QWidget* parent = nullptr);
    ~CashGuardDeviceListTileWidget() override;

    [[nodiscard]] const CashGuardDevice& device() const { return _device; }
    // Takes the stored device's name and cID and redraws (texts, simulation mode).
    void setDevice(const CashGuardDevice& device);
    void refresh();

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] const std::optional<CashGuardDeviceStatusData>& statusData() const { return _status; }
    [[nodiscard]] QString deviceLink() const;

private:
    void _onStatusData(const CashGuardDeviceStatusData& data);
    void _loginOrLogout(bool login);
    void _copyLink();
    void _test();
    void _edit();
    void _delete();

    CashGuardDevice _device;
    CashGuardPageServices _services;
    std::unique_ptr<CashGuardStatusSubscription> _subscription;
    std::optional<CashGuardDeviceStatusData> _status;
    bool _busy = false;

    QLabel* _dot;
    QLabel* _title;
    QLabel* _link;
    QToolButton* _copy;
    ButtonWidget* _editButton;
    ButtonWidget* _deleteButton;
    QLabel* _statusText;
    ButtonWidget* _login;
    ButtonWidget* _testButton;
    ButtonWidget* _logout;
};

} // namespace vn_vedavodo
