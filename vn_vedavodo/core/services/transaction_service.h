#pragma once

#include "core/clock.h"
#include "core/entities/transaction.h"
#include "core/services/devices/device_context.h"
#include "core/services/devices/device_lane.h"
#include "core/services/devices/payment_devices.h"
#include "core/services/devices/zvt_card_device.h"
#include "core/storage/element_storage_manager.h"
#include "core/storage/transaction_ledger.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace vn_easyzvt {
class VnEasyzvt;
}

namespace vn_vedavodo {

class AppLocalizations;
class CashGuardService;
class EcTerminalService;

// What the POS and the pages ask of the transactions: it turns accepted start requests into
// transactions, hands each to the lane of its device (a card terminal over ZVT, the simulated
// card through easyZVT, a CashGuard recycler), where they run one at a time per device and side
// by side across devices, and answers the POS's status queries from the ledger.
class TransactionService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionService)

public:
    struct Dependencies {
        vn_easyzvt::VnEasyzvt& easyzvt;
        EcTerminalService& terminals;
        CashGuardService& cashGuard;
        std::function<QString()> newId;
        // The texts of the current UI language, or nullptr while no UI context exists.
        std::function<const AppLocalizations*()> texts;
        // For card payments on real terminals; the defaults when not given.
        std::function<ZvtPreferences()> zvtPreferences = {};
        // The computer's clock when not given.
        const Clock* clock = nullptr;
        // The serial ports a terminal is looked for on; the computer's own when not given.
        std::function<QStringList()> serialPorts = {};
    };
    using Device = DeviceEntry;
    using ZvtTerminalReport = vn_vedavodo::ZvtTerminalReport;

    static constexpr const char* fileName = TransactionLedger::fileName;
    // Start requests that may wait for one device; a further one is refused.
    static constexpr std::size_t maxQueuedPerDevice = 20;

    explicit TransactionService(Dependencies dependencies, TransactionTimings timings = {},
                                const QString& directory = QString(), QObject* parent = nullptr);
    ~TransactionService() override;

    TransactionStartResponse queueNewTransaction(TransactionStartRequest request);
    // A test payment from the app's own pages; its start answer names the request (the id that
    // findTransaction() takes) or says why it was refused.
    TransactionStartResponse queueTestTransaction(const QString& deviceId, std::int64_t price = 9);
    TransactionStatusResponse queryTransactionStatus(const TransactionStatusRequest& request);

    [[nodiscard]] Transaction findTransaction(const QString& id) const;
    // The running transactions, newest first; pendingTransaction() is the newest of them.
    [[nodiscard]] QList<Transaction> pendingTransactions() const { return _ledger.pending(); }
    [[nodiscard]] Transaction pendingTransaction() const;
    [[nodiscard]] bool hasPendingTransaction() const { return !_ledger.pending().isEmpty(); }
    [[nodiscard]] bool hasQueuedRequests() const;
    [[nodiscard]] TransactionStartRequest findQueuedStartRequest(const QString& id) const;
    [[nodiscard]] bool hasDeviceWith(const QString& deviceId) const;
    [[nodiscard]] Device getDeviceWith(const QString& deviceId) const;
    [[nodiscard]] QList<Transaction> cgTransactions() const;
    [[nodiscard]] QList<Transaction> ezTransactions() const;
    [[nodiscard]] QList<Transaction> allTransactions() const { return _ledger.newestFirst(); } // newest first

    [[nodiscard]] ElementStorageManager& storageManager() { return _ledger.storage(); }
    // Whether a card device (a terminal, or easyZVT) or a recycler runs something now.
    [[nodiscard]] bool cardDeviceRunning() const;
    [[nodiscard]] bool cgProcessing() const;
    // Whether the device with this id runs a transaction now.
    [[nodiscard]] bool deviceRunning(const QString& deviceId) const;

    // Registration and status enquiry: the terminal's id, software and status. No money moves.
    QFuture<ZvtTerminalReport> checkZvtConnection(const QString& terminalId);
    // End of day 06 50: the totals and the day's receipt. It waits for nothing and nothing on its
    // terminal starts while it runs; while the terminal is busy it is refused.
    QFuture<ZvtTerminalReport> zvtEndOfDay(const QString& terminalId);

    // Where the automatic search found a serial terminal in this run of the app; empty while it
    // has not found it (or the terminal has a port set, or it is not a ZVT terminal).
    [[nodiscard]] QString foundSerialPort(const QString& terminalId) const;

    // What the device of a running transaction shows about it ("PIN eingeben", ...); empty when
    // it runs no more or its device has said nothing.
    [[nodiscard]] QString statusText(const QString& transactionId) const;

    // Staff's cancel of a running card payment or refund on a real terminal: the terminal is asked
    // to abort (it honours that while it waits for the card; when it refuses, the payment runs on
    // and the status text says so). True when the abort was sent.
    bool requestCancel(const QString& transactionId);
    // Whether `transactionId` is a running transaction that requestCancel() can ask to stop now.
    [[nodiscard]] bool canCancel(const QString& transactionId) const;

    // What a terminal said that staff must check on it: a status information the app refused
    // (a result after a booked one, a card transaction met while nothing was to be booked).
    // Newest last; at most `maxTerminalNotices`.
    [[nodiscard]] QStringList terminalNotices() const { return _terminalNotices; }
    static constexpr qsizetype maxTerminalNotices = 20;

signals:
    void changed();

private:
    TransactionStartResponse _queueStart(TransactionStartRequest request, bool test);
    [[nodiscard]] DeviceLane& _laneFor(const Device& entry);
    [[nodiscard]] const DeviceLane* _laneRunning(const QString& transactionId) const;
    [[nodiscard]] std::optional<Transaction> _open(const DeviceLane::Request& request,
                                                   const QString& laneKey);
    void _recoverLeftPending();
    [[nodiscard]] std::vector<TransactionStartRequest> _openRequests() const;
    [[nodiscard]] TransactionStartResponse _refuse(const TransactionStartRequest& request, const QString& why,
                                                   const QString& message) const;
    QFuture<ZvtTerminalReport> _administer(const QString& terminalId, bool endOfDay);
    void _addTerminalNotice(const QString& notice);

    Dependencies _deps;
    TransactionLedger _ledger;
    DeviceContext _context;
    DeviceServices _services;
    std::map<QString, std::unique_ptr<DeviceLane>> _lanes;
    QStringList _terminalNotices;
};

} // namespace vn_vedavodo
