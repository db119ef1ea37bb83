#pragma once

#include "core/entities/transaction.h"
#include "core/logging/log_categories.h"
#include "core/services/transaction_start_rules.h"
#include "vn_json/vn_json_impl.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

namespace vn_vedavodo {

// One way of taking money: a card terminal over ZVT, the simulated card through easyZVT, a cash
// recycler. A device runs one transaction at a time and keeps its own state; its lane decides
// when it runs the next. A device never writes a final status itself: it hands the finished
// transaction on, and the ledger keeps the first final status a transaction gets.
class PaymentDevice : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentDevice)

public:
    using DeviceKind = start_rules::DeviceKind;

    explicit PaymentDevice(QObject* parent = nullptr)
        : QObject(parent) {}
    ~PaymentDevice() override = default;

    [[nodiscard]] virtual DeviceKind kind() const = 0;

    // Runs `transaction`, which the ledger holds as pending. Ends in exactly one finished() for it,
    // never inside this call.
    virtual void run(const Transaction& transaction) = 0;
    // Finds out what became of `transaction`, which an earlier run of the app left pending. Ends in
    // exactly one finished() for it, never inside this call.
    virtual void recover(const Transaction& transaction) = 0;

    // What the device shows about its running transaction ("PIN eingeben"); empty when nothing.
    [[nodiscard]] virtual QString statusText() const { return {}; }
    // Staff's cancel of the running transaction `transactionId`; true when the device was asked.
    [[nodiscard]] virtual bool canCancel(const QString& /*transactionId*/) const { return false; }
    virtual bool requestCancel(const QString& /*transactionId*/) { return false; }
    // Whether the device cannot start anything now although it runs nothing for its lane (easyZVT
    // started by hand on its page); readyAgain() follows when that ends.
    [[nodiscard]] virtual bool held() const { return false; }

signals:
    // The end of run() or recover(): the transaction with its final status.
    void finished(const vn_vedavodo::Transaction& transaction);
    void statusChanged();
    void readyAgain();
    // Something staff must check on the device (a result it sent that was refused).
    void notice(const QString& text);

protected:
    // finished() on the next turn of the event loop: for a device that ends a run at once.
    void finishSoon(const Transaction& transaction) {
        QMetaObject::invokeMethod(
            this, [this, transaction] { emit finished(transaction); }, Qt::QueuedConnection);
    }
    // Ends a transaction an earlier run left pending without asking the device (nothing can have
    // moved money): an error with `text` and the number -1, as every such transaction gets.
    void finishCancelledAtStart(const Transaction& transaction, const QString& text) {
        qCInfo(lcTransactionService).noquote() << QStringLiteral("finishCancelledAtStart(): transaction ") +
                                                      transaction.transactionId +
                                                      QStringLiteral(" was left pending; cancelling it");
        Transaction cancelled = transaction;
        cancelled.finalStatusResponse = TransactionStatusResponse::error(
            TransactionStatusRequest(vn_json::Json::object(), transaction.deviceId()), -1, text);
        finishSoon(cancelled);
    }
};

} // namespace vn_vedavodo
