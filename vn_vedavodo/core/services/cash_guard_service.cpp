/*
 * Holds the state that the CashGuard client and the status polling work on: the server
 * configuration, the password, the device list and the simulation setting. The constructor reads
 * the configuration, wires the poll timer and loads the devices file; the password is read from
 * the secure store when it is first asked for and then kept in memory. Changes apply without
 * waiting for storage to confirm them, and a new configuration, password or saved device provokes
 * a poll, so that listeners soon see the effect. The destructor cuts off pending network replies
 * before the members go.
 */
#include "core/services/cash_guard_service.h"

#include "core/logging/log_categories.h"
#include "core/services/cash_guard_status_subscription.h"
#include "core/settings/setting_keys.h"
#include "core/storage/element_storage_manager.h"
#include "vn_json/vn_json_impl.h"
#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/vn_uuid.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRandomGenerator>

namespace vn_vedavodo {

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The stored configuration text as a configuration; a text that is not a JSON object gives the
// default configuration and is left in place until staff save one.
CashGuardConfig configFromText(const QString& text) {
    const std::string bytes = text.toStdString();
    const vn_json::Json json = vn_json::Json::parse(bytes, nullptr, false);
    if (!json.is_object()) {
        qCWarning(lcCashGuardService).noquote() << "configFromText(): the stored configuration is not a "
                                                   "JSON object, using the default configuration";
        return CashGuardConfig();
    }
    CashGuardConfig config(json);
    if (!config.valid())
        qCWarning(lcCashGuardService).noquote()
            << QStringLiteral("configFromText(): the stored configuration names no server or a port outside "
                              "1…65535; no recycler can be reached until staff save one: ") +
                   config.toString();
    return config;
}

} // namespace

CashGuardService::CashGuardService(vn_storage_repository::VnStorageRepository& repository,
                                   SecureStore& secureStore, vn_uuid::VnUuid& idGenerator,
                                   CashGuardTimings timings, const QString& devicesDirectory, QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _secureStore(secureStore)
    , _idGenerator(idGenerator)
    , _timings(timings)
    , _config(configFromText(repository.initAndGet(settings::cashGuardConfig)))
    , _network(new QNetworkAccessManager(this)) {
    // One shot, because each tick starts the timer again when it ends; a repeating timer could
    // start a tick while one runs.
    _pollTimer.setSingleShot(true);
    connect(&_pollTimer, &QTimer::timeout, this, &CashGuardService::_deviceStatusTimerTick);

    _storageManager = std::make_unique<ElementStorageManager>(
        [this](const vn_json::Json& json) { _addDeviceFromJson(json); }, key(devicesFileName),
        [this] {
            // Entries that could not be read stay in the file for the installer to mend.
            std::vector<vn_json::Json> list = elementsToJson(_devices);
            list.insert(list.end(), _skippedDeviceEntries.begin(), _skippedDeviceEntries.end());
            return list;
        },
        [this] {
            provokeDeviceStatusUpdate();
            emit changed();
        },
        [this] {
            // Both lists go together: skipped entries left over would be added again by a new load
            // and written twice.
            _devices.clear();
            _skippedDeviceEntries.clear();
        },
        devicesDirectory);
    _storageManager->load();
}

// The checks look at the raw JSON, not at the finished device: a cId given as the number 7 or as
// "" is refused just like a missing one. Of two entries with the same id the later one wins, since
// insert() replaces.
void CashGuardService::_addDeviceFromJson(const vn_json::Json& json) {
    const auto isText = [&json](const char* name) {
        const auto entry = json.find(name);
        return entry != json.end() && entry->is_string() && !entry->get_ref<const std::string&>().empty();
    };
    CashGuardDevice device(json);
    QString problem;
    if (!isText("id"))
        problem = QStringLiteral("has no id");
    else if (!isText("cId"))
        problem = QStringLiteral("has no cId text");
    if (problem.isEmpty()) {
        _devices.insert(device.id, device);
        return;
    }
    // A payment on such a device would be accepted and then never found.
    qCWarning(lcCashGuardService).noquote()
        << QStringLiteral("_addDeviceFromJson(): an entry of ") + QString::fromLatin1(devicesFileName) +
               QStringLiteral(" ") + problem + QStringLiteral("; skipped, the file keeps it: ") +
               QString::fromStdString(vn_json::dumpJson(json));
    _skippedDeviceEntries.push_back(json);
}

CashGuardService::~CashGuardService() {
    // Requests still in flight end here without answering into a half-destroyed service.
    _pollTimer.stop();
    // Disconnecting also releases the callbacks held by the replies; a promise that goes with them
    // cancels its future.
    for (QNetworkReply* reply : _network->findChildren<QNetworkReply*>())
        reply->disconnect(this);
    // Deleted here rather than by ~QObject(), which would run after the members are gone; the open
    // replies go with it as its children.
    delete _network;
}

QFuture<bool> CashGuardService::persistConfig(const CashGuardConfig& config) {
    if (config == _config)
        return QtFuture::makeReadyFuture(true);
    if (!config.valid()) {
        qCWarning(lcCashGuardService).noquote()
            << QStringLiteral("persistConfig(): not stored, no server or a port outside 1…65535: ") +
                   config.toString();
        return QtFuture::makeReadyFuture(false);
    }
    QFuture<bool> stored = _repository.set(settings::cashGuardConfig,
                                           QString::fromStdString(vn_json::dumpJson(config.toJson())));
    // Applied before the write is known to have worked: the returned future can end in false while
    // the new configuration is in use. It is set before changed(), so slots read the new one.
    _config = config;
    emit changed();
    provokeDeviceStatusUpdate();
    return stored;
}

// With a known password the answer is queued; otherwise the caller joins a list, and the first one
// starts the read. Three calls before the store answers lead to one read and three callbacks.
void CashGuardService::getPassword(QObject* context, Done<const QString&> done) {
    const QPointer<QObject> guard(context ? context : this);
    Done<const QString&> answer = [guard, done = std::move(done)](const QString& password) {
        if (guard && done)
            done(password);
    };
    if (_password) {
        // Queued, so `done` does not run inside this call. The password is copied, so a
        // persistPassword() before the callback runs does not change this answer.
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer), password = *_password] { answer(password); },
            Qt::QueuedConnection);
        return;
    }
    _passwordWaiters.push_back(std::move(answer));
    if (_passwordReadPending)
        return;
    _passwordReadPending = true;
    _secureStore.read(key(passwordKey), this, [this](const SecureStoreResult& result) {
        _passwordReadPending = false;
        if (!_password) { // a password persisted meanwhile is newer than what was read
            switch (result.status) {
            case SecureStoreResult::Status::Ok:
                _password = result.value;
                break;
            case SecureStoreResult::Status::NotFound:
                _password = _defaultPassword();
                break;
            case SecureStoreResult::Status::Failed:
                // Treated like a missing item, so that neither the payment nor the polling stalls.
                qCWarning(lcCashGuardService).noquote()
                    << QStringLiteral("getPassword(): reading the password from the secure store failed (") +
                           result.error + QStringLiteral("), using the default password");
                _password = _defaultPassword();
                break;
            }
        }
        // Moved out before the calls, so a waiter that calls getPassword() again cannot change the
        // list being walked.
        const std::vector<Done<const QString&>> waiters = std::move(_passwordWaiters);
        _passwordWaiters.clear();
        for (const auto& waiter : waiters)
            waiter(*_password);
    });
}

QFuture<QString> CashGuardService::password() {
    return _futureOf<QString>([this](Done<const QString&> done) { getPassword(this, std::move(done)); });
}

// The draw lies between 0 and 9999 and is filled to four places, so 7 becomes "0007".
QString CashGuardService::_defaultPassword() {
    // No password is built into the code: each installation draws its own four digits once and
    // keeps them in the settings, where an installer may set the value the server expects.
    const QString drawn =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
    return _repository.initAndGet(settings::cashGuardDefaultPassword, drawn);
}

QFuture<bool> CashGuardService::persistPassword(const QString& password) {
    // Set before the write, so getPassword() gives the new value at once and a read under way does
    // not overwrite it.
    _password = password;
    // Shared, because std::function needs a callable that can be copied, and a QPromise can just
    // be moved.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> stored = promise->future();
    _secureStore.write(key(passwordKey), password, this, [promise](const SecureStoreResult& result) {
        if (!result.ok())
            qCWarning(lcCashGuardService).noquote()
                << QStringLiteral("persistPassword(): storing the password in the secure store failed: ") +
                       result.error + QStringLiteral("; it is used until the app closes");
        promise->addResult(result.ok());
        promise->finish();
    });
    provokeDeviceStatusUpdate();
    return stored;
}

ShopCurrency CashGuardService::shopCurrency() const {
    return storedShopCurrency(_repository);
}

bool CashGuardService::simulationMode() const {
    return _repository.initAndGet(settings::cashGuardSimulationMode);
}

void CashGuardService::setSimulationMode(bool on) {
    if (on == simulationMode())
        return;
    (void)_repository.set(settings::cashGuardSimulationMode, on);
    emit changed();
}

CashGuardDevice CashGuardService::createNewDevice(const QString& name) const {
    vn_json::Json json = vn_json::Json::object();
    json["name"] = vn_json::toJsonString(name);
    return CashGuardDevice(json);
}

// The id is given before the check, so the caller's device keeps it even when it is refused as not
// valid. A known id replaces the stored device.
void CashGuardService::saveDevice(CashGuardDevice& device) {
    if (device.id.isEmpty())
        device.id = _idGenerator.v1();
    if (!device.valid())
        return;
    _devices.insert(device.id, device);
    emit changed();
    _storageManager->save();
    provokeDeviceStatusUpdate();
}

void CashGuardService::deleteDevice(const CashGuardDevice& device) {
    // The id alone decides; an unknown one neither signals nor writes. A running tick works on its
    // own copy of the list and may still ask the deleted device once.
    if (_devices.remove(device.id) == 0)
        return;
    emit changed();
    _storageManager->save();
}

std::optional<CashGuardDevice> CashGuardService::getDevice(const QString& id) const {
    const auto it = _devices.constFind(id);
    if (it == _devices.constEnd())
        return std::nullopt;
    // A copy: a change to it has no effect until saveDevice() puts it back.
    return *it;
}

} // namespace vn_vedavodo
