/*
 * Runs the recoveries, start requests and jobs of one device one after the other. Whatever is
 * queued, finished or released leads to _startNext(), which takes items from the front while
 * nothing runs and the device is not held. _running marks the device as taken and is cleared by
 * _onFinished() for transactions and by _jobDone() for jobs. The serial numbers tell one job from
 * the next.
 */
#include "core/services/devices/device_lane.h"

#include "core/logging/log_categories.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace vn_vedavodo {

DeviceLane::DeviceLane(std::unique_ptr<PaymentDevice> device, Open open, std::size_t maxWaiting,
                       QObject* parent)
    : QObject(parent)
    , _device(std::move(device))
    , _open(std::move(open))
    , _maxWaiting(maxWaiting) {
    connect(_device.get(), &PaymentDevice::finished, this, &DeviceLane::_onFinished);
    // A held device leaves requests and jobs in the queue; this signal is what gets them moving
    // again.
    connect(_device.get(), &PaymentDevice::readyAgain, this, &DeviceLane::_startNext);
}

DeviceLane::~DeviceLane() {
    // The device goes first: nothing it still says reaches this lane half destroyed.
    disconnect(_device.get(), nullptr, this, nullptr);
    _device.reset();
}

std::size_t DeviceLane::waitingFor(const QString& deviceId) const {
    return static_cast<std::size_t>(
        std::count_if(_items.begin(), _items.end(), [&deviceId](const Item& item) {
            const auto* waiting = std::get_if<Request>(&item);
            return waiting && waiting->start.terminalId == deviceId;
        }));
}

bool DeviceLane::enqueue(const Request& request) {
    // Counted per device id, and the running item has already left the queue: with a limit of 2,
    // one may run and two wait before the next is refused.
    if (waitingFor(request.start.terminalId) >= _maxWaiting)
        return false;
    _items.emplace_back(request);
    _startNext();
    emit changed();
    return true;
}

void DeviceLane::enqueueRecovery(const Transaction& transaction) {
    // Behind the recoveries already queued, before every request.
    const auto firstRequest = std::find_if(_items.begin(), _items.end(), [](const Item& item) {
        return !std::holds_alternative<Transaction>(item);
    });
    _items.insert(firstRequest, Item(transaction));
    _startNext();
    emit changed();
}

void DeviceLane::enqueueJob(Job job) {
    _items.emplace_back(std::move(job));
    _startNext();
    emit changed();
}

std::vector<TransactionStartRequest> DeviceLane::waiting() const {
    std::vector<TransactionStartRequest> list;
    for (const Item& item : _items) {
        if (const auto* request = std::get_if<Request>(&item))
            list.push_back(request->start);
    }
    return list;
}

QString DeviceLane::runningTransactionId() const {
    return _running ? _running->transactionId : QString();
}

// The device may finish inside run() or recover(), which calls back here through _onFinished().
// The _starting flag makes that inner call return at once, and the outer loop sees _running empty
// and takes the next item.
void DeviceLane::_startNext() {
    // A request that cannot be opened is passed over in the same loop, not by recursion.
    if (_starting)
        return;
    _starting = true;
    // A held device still looks into what an earlier run left pending: that may be what holds it.
    while (!_running && !_items.empty() &&
           (!_device->held() || std::holds_alternative<Transaction>(_items.front()))) {
        // Taken out before it is started, since starting it can add to the queue.
        Item item = std::move(_items.front());
        _items.pop_front();
        const std::uint64_t serial = ++_serial;
        if (auto* request = std::get_if<Request>(&item)) {
            const std::optional<Transaction> transaction = _open(*request);
            if (!transaction)
                continue;
            // Set before run(), so that a result given during the call is recognised as this
            // transaction's.
            _running = Running{transaction->transactionId, serial};
            _device->run(*transaction);
        } else if (auto* left = std::get_if<Transaction>(&item)) {
            _running = Running{left->transactionId, serial};
            _device->recover(*left);
        } else {
            _running = Running{QString(), serial};
            // The callback may outlive the lane, hence the QPointer, and carries its job's serial.
            std::get<Job>(item)([this, serial, lane = QPointer<DeviceLane>(this)] {
                if (lane)
                    _jobDone(serial);
            });
        }
    }
    _starting = false;
    emit changed();
}

void DeviceLane::_onFinished(const Transaction& transaction) {
    if (!_running || _running->transactionId != transaction.transactionId) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("_onFinished(): the device finished transaction ") + transaction.transactionId +
                   QStringLiteral(", which it was not running; ignored");
        return;
    }
    // Cleared before the signal, so listeners already find the device free.
    _running.reset();
    emit transactionFinished(transaction);
    _startNext();
}

// A `done` called twice or late carries an old serial and is ignored, so it cannot free the device
// under a later item.
void DeviceLane::_jobDone(std::uint64_t serial) {
    if (!_running || _running->serial != serial || !_running->transactionId.isEmpty())
        return;
    _running.reset();
    _startNext();
}

} // namespace vn_vedavodo
