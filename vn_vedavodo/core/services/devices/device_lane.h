#pragma once

#include "core/entities/transaction.h"
#include "core/services/devices/payment_device.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vn_vedavodo {

// The queue of one device: what waits for it runs one at a time, the next the moment the device
// is done with the one before. Lanes of different devices do not wait for each other.
class DeviceLane final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceLane)

public:
    // A start request of the POS, or the app's own test payment.
    struct Request {
        TransactionStartRequest start;
        bool test = false;
    };
    // Turns a request into the pending transaction the ledger keeps; nothing when it cannot run
    // (its device was deleted meanwhile).
    using Open = std::function<std::optional<Transaction>(const Request&)>;
    // The app's own work on the device (a terminal's connection check or end of day): it calls
    // `done` once when the device is free again.
    using Job = std::function<void(std::function<void()> done)>;

    DeviceLane(std::unique_ptr<PaymentDevice> device, Open open, std::size_t maxWaiting,
               QObject* parent = nullptr);
    ~DeviceLane() override;

    [[nodiscard]] PaymentDevice& device() const { return *_device; }

    // Queues `request`, started at once when the device is free. False when `maxWaiting`
    // requests for its device id wait already.
    bool enqueue(const Request& request);
    // What an earlier run of the app left pending: found out before anything waiting starts.
    void enqueueRecovery(const Transaction& transaction);
    void enqueueJob(Job job);

    // How many start requests for the device `deviceId` wait.
    [[nodiscard]] std::size_t waitingFor(const QString& deviceId) const;
    // The oldest waiting start request that `matches`, or nullptr; valid until the lane changes.
    template <typename Predicate>
    [[nodiscard]] const TransactionStartRequest* findWaiting(Predicate matches) const {
        for (const Item& item : _items) {
            if (const auto* request = std::get_if<Request>(&item); request && matches(request->start))
                return &request->start;
        }
        return nullptr;
    }
    [[nodiscard]] bool hasWaiting() const {
        return findWaiting([](const TransactionStartRequest&) { return true; }) != nullptr;
    }
    // The start requests waiting, oldest first.
    [[nodiscard]] std::vector<TransactionStartRequest> waiting() const;
    // Whether the device runs something of this lane (a transaction, a recovery or a job).
    [[nodiscard]] bool busy() const { return _running.has_value(); }
    // The transaction the device runs, empty when none.
    [[nodiscard]] QString runningTransactionId() const;
    [[nodiscard]] bool isEmpty() const { return _items.empty() && !_running; }

signals:
    // A transaction of this lane has its final status (before the next one starts).
    void transactionFinished(const vn_vedavodo::Transaction& transaction);
    void changed();

private:
    using Item = std::variant<Request, Transaction, Job>;
    struct Running {
        QString transactionId; // empty for a job
        std::uint64_t serial = 0;
    };
    void _startNext();
    void _onFinished(const Transaction& transaction);
    void _jobDone(std::uint64_t serial);

    std::unique_ptr<PaymentDevice> _device;
    Open _open;
    std::size_t _maxWaiting;
    std::deque<Item> _items;
    std::optional<Running> _running;
    std::uint64_t _serial = 0;
    bool _starting = false;
};

} // namespace vn_vedavodo
