#pragma once

#include "core/l10n/shop_currency.h"
#include "core/services/devices/device_context.h"
#include "core/services/devices/payment_device.h"
#include "vn_easyzvt/easyzvt_regoutput.h"
#include "vn_zvt/serial_link.h"
#include "vn_zvt/session_result.h"
#include "vn_zvt/zvt_session.h"

#include <QCoro/QCoroFwd>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace vn_vedavodo {

class EcTerminalService;

// What a ZVT run takes from the settings and the window at the time it starts.
struct ZvtPreferences {
    ShopCurrency currency = ShopCurrency::eur;
    bool trace = false; // every APDU to the log, card numbers masked
    // The UI's language, for the texts made up from the terminal's codes (results, statuses).
    vn_zvt::Language language = vn_zvt::Language::German;
};

// What the terminals page shows after asking a real terminal something.
struct ZvtTerminalReport {
    bool ok = false;
    QString error; // why it did not work, for staff
    // After a connection check:
    QString terminalId;
    QString software;
    QString status; // the terminal's status byte as text and code, "ready (00)"
    // After an end of day:
    std::optional<std::int64_t> totalCents;
    ShopCurrency currency = ShopCurrency::eur;
    QString receipt;
};

// Card transactions on one real EC terminal, through the app's own ZVT client. A run registers
// with the terminal (who prints, receipts as text blocks), then sends the transaction's command
// and maps the terminal's final word onto the transaction. Money is never reported as paid unless
// the terminal's status information with result 00 arrived and was booked; an outcome the app did
// not see is asked of the terminal (Repeat Receipt), and what stays unclear sends staff to the
// terminal.
class ZvtCardDevice final : public PaymentDevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZvtCardDevice)

public:
    struct Dependencies {
        EcTerminalService& terminals;
        // For card payments on real terminals; the defaults when not given.
        std::function<ZvtPreferences()> preferences;
        // Shows a run's output values on the easyZVT page.
        std::function<void(const vn_easyzvt::EasyZvtRegOutput&)> showOutput;
        // The serial ports the automatic search tries; the computer's own when not given.
        std::function<QStringList()> serialPorts = {};
    };

    ZvtCardDevice(DeviceContext context, Dependencies dependencies, QString terminalId,
                  QObject* parent = nullptr);
    ~ZvtCardDevice() override;

    [[nodiscard]] DeviceKind kind() const override { return DeviceKind::zvtCard; }
    void run(const Transaction& transaction) override;
    void recover(const Transaction& transaction) override;
    [[nodiscard]] QString statusText() const override { return _statusText; }
    [[nodiscard]] bool canCancel(const QString& transactionId) const override;
    bool requestCancel(const QString& transactionId) override;

    // Registration and status enquiry (the terminal's id, software and status), or the end of day
    // 06 50 (the totals and the day's receipt). No money moves. The lane runs it like a transaction.
    QFuture<ZvtTerminalReport> administer(bool endOfDay);

    // The serial port where the automatic search found the terminal; kept until the app ends or
    // the port cannot be opened any more. Empty before it is found.
    [[nodiscard]] QString foundSerialPort() const { return _foundPort; }

private:
    // Coroutines: each ends where it waits when this device is destroyed meanwhile.
    QCoro::Task<void> _run(Transaction transaction);
    // What became of a card transaction whose outcome the app did not see: the terminal's last
    // transaction, if it is this one, else an unknown outcome for staff to check. At start-up
    // (`atStartup`) a terminal that cannot be reached yet is asked again for a while; during a run
    // the POS waits, and one answer decides.
    QCoro::Task<void> _recover(Transaction transaction, QString why, bool atStartup);
    // One command on a session of its own; nothing when the device went away.
    QCoro::Task<std::optional<vn_zvt::SessionResult>>
    _runCommand(const EcTerminal& terminal, const std::function<bool(vn_zvt::ZvtSession&)>& start,
                const std::optional<QString>& bookFor);
    // The serial port of a COM terminal into _serialPort: the one set, the one the search found,
    // or a search first. False when the device went away; _serialPort is empty when the search
    // found no terminal (the reason is then in _portProblem).
    QCoro::Task<bool> _findSerialPort(const EcTerminal& terminal);
    [[nodiscard]] vn_zvt::SerialSettings _serialSettings(const EcTerminal& terminal,
                                                         const QString& port) const;
    // Registration 06 00: who prints (the register from text blocks, or the terminal).
    QCoro::Task<std::optional<vn_zvt::SessionResult>> _register(const EcTerminal& terminal);
    QCoro::Task<void> _administer(EcTerminal terminal, bool endOfDay,
                                  std::shared_ptr<QPromise<ZvtTerminalReport>> promise);
    [[nodiscard]] std::function<bool(vn_zvt::ZvtSession&)> _command(const Transaction& transaction,
                                                                    QString& refusal) const;
    [[nodiscard]] vn_zvt::SessionSettings _settings(const EcTerminal& terminal) const;
    // The booking point: the 04 0F's result goes to disk before the terminal hears it is booked.
    void _book(vn_zvt::ZvtSession& session, const QString& transactionId,
               const vn_zvt::StatusInformation& information);
    [[nodiscard]] QString _mismatch(const Transaction& transaction,
                                    const vn_zvt::StatusInformation& information) const;
    // A 04 0F met by a session that books nothing: refused, logged and shown to staff.
    void _refuseUnbooked(vn_zvt::ZvtSession& session, const EcTerminal& terminal,
                         const vn_zvt::StatusInformation& information);
    [[nodiscard]] bool _isThisTransaction(const Transaction& current,
                                          const vn_zvt::StatusInformation& last) const;
    void _finish(Transaction transaction, const vn_zvt::SessionResult* result, bool success,
                 const QString& message);
    void _finishUnknown(Transaction transaction, const vn_zvt::SessionResult* result);
    void _setStatusText(const QString& text);
    // A future that completes after `wait`.
    QFuture<bool> _after(std::chrono::milliseconds wait);

    // Texts (zvt_card_texts.cpp).
    [[nodiscard]] ZvtPreferences _preferences() const;
    [[nodiscard]] vn_zvt::Language _language() const;
    [[nodiscard]] QString _unknownMessage(const Transaction& transaction) const;
    [[nodiscard]] QString _notReachedMessage(const QString& reason) const;
    [[nodiscard]] QString _registrationMessage(const vn_zvt::SessionResult& registration) const;
    [[nodiscard]] QString _resultMessage(const vn_zvt::SessionResult& result) const;
    // A connection check or end of day whose answer did not come: what became of it. `commandSent`:
    // the registration went through and the command itself went out.
    [[nodiscard]] QString _unansweredAdministration(const vn_zvt::SessionResult& result, bool endOfDay,
                                                    bool commandSent) const;
    // What staff can do when a serial port cannot be used; empty for other failures.
    [[nodiscard]] QString _portMessage(vn_zvt::LinkFailure failure, const QString& port) const;
    // A link that did not open (host not found, refused, time-out ...) for staff: where to look.
    // Empty for failures after the link was open, and for the serial port's own (_portMessage).
    [[nodiscard]] QString _linkMessage(vn_zvt::LinkFailure failure, const QString& target) const;
    // A ZVT terminal without its six-digit password cannot register.
    [[nodiscard]] QString _noPasswordMessage() const;

    DeviceContext _context;
    Dependencies _deps;
    QString _terminalId;
    // The transaction this device runs or recovers.
    std::optional<Transaction> _running;
    QString _statusText;
    // The session of the running transaction that moves money, for staff's cancel.
    QPointer<vn_zvt::ZvtSession> _moneySession;
    // The running command's 04 0F could not be booked in time: its outcome is unknown.
    bool _unbooked = false;
    // The terminal booked a result 00 in the running command: it stands.
    bool _bookedSuccess = false;
    // Where the search found the terminal (for a COM terminal without a port set).
    QString _foundPort;
    // The serial port of the command being started.
    QString _serialPort;
    // Why the last command could not use its serial port, for staff; empty otherwise.
    QString _portProblem;
};

} // namespace vn_vedavodo
