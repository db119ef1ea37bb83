// The customer display vanishes while the app writes to it: the app lets the connection go,
// drops what it cannot write, and the next display is greeted as usual.

#include "core/services/customer_display_sample_payload.h"
#include "core/services/customer_display_service.h"
#include "memory_key_value_store.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

TEST(DisplayFaults, displayVanishingMidWriteIsLetGoAndTheNextOneIsGreeted) {
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    CustomerDisplayService service([] { return CustomerDisplayStatus{}; }, 0);
    ASSERT_TRUE(service.startServer());
    const rodezer_ododod::UpdateBasketPayload payload = customerDisplaySamplePayload(ids, true);

    for (const bool abortive : {true, false}) {
        SCOPED_TRACE(abortive ? "reset" : "close");
        auto display = std::make_unique<QTcpSocket>();
        display->connectToHost(QStringLiteral("127.0.0.1"), service.serverPort());
        ASSERT_TRUE(
            vn::test::waitUntil([&] { return service.isConnected() && display->bytesAvailable() > 0; }));

        // Far more than the socket buffers hold, so that writes are still pending when it goes.
        for (int i = 0; i < 400; ++i)
            service.sendBasketUpdate(payload, rodezer_ododod::CustomerDisplayState::displayOrderInfo);
        display->read(100);
        if (abortive)
            display->abort();
        else
            display->disconnectFromHost();
        display.reset();
        EXPECT_TRUE(vn::test::waitUntil([&] { return !service.isConnected(); }, 10s));
        for (int i = 0; i < 10; ++i)
            service.sendBasketUpdate(payload, rodezer_ododod::CustomerDisplayState::displayOrderInfo);

        QTcpSocket next;
        next.connectToHost(QStringLiteral("127.0.0.1"), service.serverPort());
        QByteArray greeting;
        EXPECT_TRUE(vn::test::waitUntil([&] {
            greeting += next.readAll();
            return greeting.endsWith('}');
        }));
        EXPECT_TRUE(greeting.startsWith("{\"state\":\"unknown\"")) << greeting.left(80).toStdString();
        next.disconnectFromHost();
        EXPECT_TRUE(vn::test::waitUntil([&] { return !service.isConnected(); }));
    }
}

} // namespace
