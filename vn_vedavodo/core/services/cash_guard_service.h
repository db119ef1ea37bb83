#pragma once

#include "core/entities/cash_guard_config.h"
#include "core/entities/cash_guard_device.h"
#include "core/entities/cash_guard_status.h"
#include "core/l10n/shop_currency.h"
#include "core/security/secure_store.h"
#include "vn_json/vn_json_encodable.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vn_storage_repository {
class VnStorageRepository;
}
namespace vn_uuid {
class VnUuid;
}

namespace vn_vedavodo {

class ElementStorageManager;
class CashGuardStatusSubscription;
class CashGuardServiceStatusSubscription;

// The fixed durations of the CashGuard client and its status polling, in one place so that
// tests can run them short.
struct CashGuardTimings {
    // Connecting to the server may take this long.
    std::chrono::milliseconds connectTimeout{3000};
    // From the first listener to the first poll.
    std::chrono::milliseconds firstPollDelay{333};
    // Between polls while nothing happens.
    std::chrono::milliseconds slowPollInterval{2500};
    // After a poll that found a payment in progress.
    std::chrono::milliseconds fastPollInterval{333};
    // From a balance-due request to the poll it provokes.
    std::chrono::milliseconds balanceDuePollDelay{500};
    // A server that accepts and then never answers would hold a cash payment pending for good
    // (the queue starts nothing else meanwhile): an answer that takes longer counts as offline.
    std::chrono::milliseconds answerTimeout{30000};
};

// Why the last call to the CashGuard server got no usable answer, for staff: the server's address
// as configured and the reason.
struct CashGuardServerProblem {
    enum class Kind {
        notReached,         // the transport failed; `detail` is the system's reason
        noConnectionInTime, // no connection within the time limit
        noAnswerInTime,     // connected, but the answer did not come in time
        httpStatus,         // answered with another HTTP status than 200 (`httpStatus`)
        portUnusable,       // the configured port lies outside 1…65535
    };
    QString address;
    Kind kind = Kind::notReached;
    QString detail;
    int httpStatus = 0;
};

// The app's one CashGuard service: the server configuration, the password, the configured cash
// recyclers, the client of the CashGuard Web API server and the status polling for the pages.
//
// Asynchronous results arrive through a callback: `done` runs on the event loop after the call
// has returned, and is dropped when `context` is destroyed first (without a context it always
// runs while the service lives). Server failures never arrive as errors: they are values
// (`serverOffline`, a status without response, false). The calls a payment makes come as
// futures too, for a flow that reads from top to bottom: each finishes with its value while the
// service lives, and is cancelled, without one, when the service is destroyed first.
class CashGuardService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardService)

public:
    static constexpr const char* passwordKey = "cashguard_password";
    static constexpr const char* devicesFileName = "cg_devices.json";

    template <typename T> using Done = std::function<void(T)>;

    // `devicesDirectory` empty means the documents folder.
    CashGuardService(vn_storage_repository::VnStorageRepository& repository, SecureStore& secureStore,
                     vn_uuid::VnUuid& idGenerator, CashGuardTimings timings = {},
                     const QString& devicesDirectory = QString(), QObject* parent = nullptr);
    ~CashGuardService() override;

    // --- configuration, password and devices

    [[nodiscard]] CashGuardConfig config() const { return _config; }
    // Stores and applies a configuration that differs from the current one, then polls anew.
    // The future tells whether the settings file took it (true for an unchanged one); a
    // configuration that is not usable (CashGuardConfig::valid) is refused with false.
    QFuture<bool> persistConfig(const CashGuardConfig& config);
    // The stored password, or the installation's default password when the secure store holds none.
    void getPassword(QObject* context, Done<const QString&> done);
    [[nodiscard]] QFuture<QString> password();
    // Takes the password at once and stores it in the secure store, then polls anew. The future
    // tells whether the store took it; when not, the password lives only in this run's memory
    // and the next start falls back to the stored or the installation's default password.
    QFuture<bool> persistPassword(const QString& password);

    [[nodiscard]] bool simulationMode() const;
    void setSimulationMode(bool on);
    // The shop's currency, in whose cents the recycler counts.
    [[nodiscard]] ShopCurrency shopCurrency() const;

    // A new, unsaved device with only a name.
    [[nodiscard]] CashGuardDevice createNewDevice(const QString& name) const;
    // Gives `device` an id if it has none; stores it only when it is valid.
    void saveDevice(CashGuardDevice& device);
    void deleteDevice(const CashGuardDevice& device);
    [[nodiscard]] std::optional<CashGuardDevice> getDevice(const QString& id) const;
    [[nodiscard]] bool hasDevice(const QString& id) const { return _devices.contains(id); }
    [[nodiscard]] QList<CashGuardDevice> allDevices() const { return _devices.values(); }
    [[nodiscard]] bool hasDevices() const { return !_devices.isEmpty(); }
    // Entries of the devices file that could not be read as a device (no id, no cId text);
    // they are not used, and stay in the file.
    [[nodiscard]] int skippedDeviceEntries() const { return static_cast<int>(_skippedDeviceEntries.size()); }

    // --- the CashGuard Web API (each call reads the configuration when it starts)

    void requestDeviceAvailability(const CashGuardDevice& device, const QString& password, QObject* context,
                                   Done<CashGuardAvailability> done);
    [[nodiscard]] QFuture<CashGuardAvailability> deviceAvailability(const CashGuardDevice& device,
                                                                    const QString& password);
    // One status question per recycler at a time: a call while one for the same device is under
    // way gets that answer. Every answer is published once on `deviceStatusPublished` before the
    // callers get it, so that the status polling and a running payment see the same answers.
    void requestDeviceStatus(const CashGuardDevice& device, const QString& password, QObject* context,
                             Done<const CashGuardDeviceStatusData&> done);
    [[nodiscard]] QFuture<CashGuardDeviceStatusData> deviceStatus(const CashGuardDevice& device,
                                                                  const QString& password);
    // True when the server answered 200 with the body "0"; both provoke a poll at once.
    void requestLoginCG(const CashGuardDevice& device, const QString& password, QObject* context,
                        Done<bool> done);
    void requestLogoutCG(const CashGuardDevice& device, const QString& password, QObject* context,
                         Done<bool> done);
    // Asks the recycler to collect `amount` cents (to pay out, for a negative amount).
    void requestBalanceDueCG(const CashGuardDevice& device, const QString& password, const QString& tID,
                             std::int64_t amount, QObject* context, Done<bool> done);
    [[nodiscard]] QFuture<bool> balanceDue(const CashGuardDevice& device, const QString& password,
                                           const QString& tID, std::int64_t amount);

    // --- status monitoring

    // Polling runs while at least one subscription lives. Status data arrive on the
    // subscription's signal (and on `deviceStatusPublished`), the answers of every other status
    // question too.
    [[nodiscard]] std::unique_ptr<CashGuardStatusSubscription> monitorAllDeviceStatus();
    // A summary of all devices per status data; each subscription counts as a listener.
    [[nodiscard]] std::unique_ptr<CashGuardServiceStatusSubscription> monitorServiceStatus();
    // Polls after `after` if polling is active; never starts a second polling chain.
    void provokeDeviceStatusUpdate(std::chrono::milliseconds after = std::chrono::milliseconds::zero());
    [[nodiscard]] bool isPolling() const { return _listenerCount > 0; }

    [[nodiscard]] ElementStorageManager& storageManager() { return *_storageManager; }

    // What went wrong with the last call to the server; nothing once a call got a 200 answer.
    [[nodiscard]] const std::optional<CashGuardServerProblem>& serverProblem() const {
        return _serverProblem;
    }

signals:
    void changed();
    // Every status answer of the server, whoever asked.
    void deviceStatusPublished(const vn_vedavodo::CashGuardDeviceStatusData& data);

private:
    friend class CashGuardStatusSubscription;

    struct _ServerResponse {
        int statusCode = 0;
        QByteArray body;
        bool offline = true;
    };

    // The future of a callback call: `call` gets the callback, bound to this service, that
    // fulfils it. When the callback is dropped unanswered, its promise cancels the future.
    template <typename T, typename Call> static QFuture<T> _futureOf(Call call) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        call([promise](const T& value) {
            promise->addResult(value);
            promise->finish();
        });
        return future;
    }

    void _performServerRequest(const CashGuardDevice& device, const QString& endpoint,
                               const QString& password, const vn_json::Json& params,
                               std::function<void(const _ServerResponse&)> done);
    void _askDeviceStatus(const CashGuardDevice& device, const QString& password,
                          std::function<void(const CashGuardDeviceStatusData&)> done);
    void _requestAndAnswerZero(const QString& operation, const CashGuardDevice& device,
                               const QString& endpoint, const QString& password, const vn_json::Json& params,
                               std::chrono::milliseconds pollAfter, QObject* context, Done<bool> done);
    QString _defaultPassword();
    void _addDeviceFromJson(const vn_json::Json& json);

    void _addListener();
    void _removeListener();
    void _deviceStatusTimerTick();
    void _pollDevices(std::shared_ptr<const QList<CashGuardDevice>> devices, qsizetype index,
                      const QString& password, std::chrono::milliseconds nextInterval);
    void _endTick(std::chrono::milliseconds nextInterval);

    vn_storage_repository::VnStorageRepository& _repository;
    SecureStore& _secureStore;
    vn_uuid::VnUuid& _idGenerator;
    const CashGuardTimings _timings;

    CashGuardConfig _config;
    std::optional<CashGuardServerProblem> _serverProblem;
    QHash<QString, CashGuardDevice> _devices;
    std::vector<vn_json::Json> _skippedDeviceEntries;
    std::unique_ptr<ElementStorageManager> _storageManager;

    std::optional<QString> _password;
    bool _passwordReadPending = false;
    std::vector<Done<const QString&>> _passwordWaiters;

    QNetworkAccessManager* _network = nullptr;
    // The callers of the status question under way, per device id and cID.
    QHash<QString, std::vector<Done<const CashGuardDeviceStatusData&>>> _statusWaiters;

    int _listenerCount = 0;
    bool _tickRunning = false;
    std::optional<std::chrono::milliseconds> _provokedDelay;
    QTimer _pollTimer;
};

} // namespace vn_vedavodo
