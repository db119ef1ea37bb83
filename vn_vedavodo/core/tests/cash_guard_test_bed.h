#pragma once

// A CashGuardService on in-memory settings, an in-memory secure store and a temporary folder.

#include "core/security/memory_secure_store.h"
#include "core/services/cash_guard_service.h"
#include "core/services/cash_guard_status_subscription.h"
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/vn_uuid.h"

#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

struct CashGuardTestBed {
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    vn_vedavodo::MemorySecureStore secrets;
    QTemporaryDir dir;
    std::unique_ptr<vn_vedavodo::CashGuardService> service;

    // Builds the service and waits until its device file has been loaded.
    vn_vedavodo::CashGuardService& start(vn_vedavodo::CashGuardTimings timings = {}) {
        service =
            std::make_unique<vn_vedavodo::CashGuardService>(repository, secrets, ids, timings, dir.path());
        QSignalSpy loaded(service.get(), &vn_vedavodo::CashGuardService::changed);
        vn::test::waitUntil([&] { return loaded.size() > 0; });
        return *service;
    }

    // Points the service at 127.0.0.1:`port`.
    void pointAt(quint16 port) {
        vn_vedavodo::CashGuardConfig config;
        config.server = QStringLiteral("127.0.0.1");
        config.port = port;
        service->persistConfig(config);
    }

    vn_vedavodo::CashGuardDevice addDevice(const QString& name, const QString& cId) {
        vn_vedavodo::CashGuardDevice device = service->createNewDevice(name);
        device.cId = cId;
        service->saveDevice(device);
        return device;
    }

    QString devicesFile() const { return dir.filePath(QStringLiteral("cg_devices.json")); }
};

// Runs an asynchronous call of the service and waits for its result; nothing if none came.
template <typename T, typename Call> std::optional<std::decay_t<T>> resultOf(Call call) {
    std::optional<std::decay_t<T>> result;
    QObject context;
    call(&context, std::function<void(T)>([&](T value) { result.emplace(value); }));
    vn::test::waitUntil([&] { return result.has_value(); });
    return result;
}
