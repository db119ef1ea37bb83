/*
 * Runs the built display_monitor program as a child process against a customer display service in
 * this process. The fixture starts the service first, since its port is passed to the monitor on
 * the command line. Tests then send messages through the service and compare the lines the monitor
 * prints, or end the link and look at its exit code. Each test begins by waiting for the status
 * line that comes with the connection, so later messages go to a monitor that is already
 * connected.
 */
#include "core/services/customer_display_sample_payload.h"
#include "core/services/customer_display_service.h"
#include "free_port.h"
#include "memory_key_value_store.h"
#include "test_support.h"

#include <QHostAddress>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using rodezer_ododod::AppLanguage;
using rodezer_ododod::CustomerDisplayMessage;
using rodezer_ododod::CustomerDisplayState;
using vn::test::waitUntil;
using vn_vedavodo::CustomerDisplayService;
using vn_vedavodo::CustomerDisplayStatus;

namespace {

// The text expected from --raw: the message serialized here, to be compared byte by byte with the
// printed line.
QByteArray wire(const CustomerDisplayMessage& message) {
    return QByteArray::fromStdString(vn_json::dumpJson(message.toJson()));
}

// The display monitor run against a real customer display service.
class DisplayMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service->startServer()); }

    void TearDown() override {
        // The monitor runs until its link ends, so a test that leaves the service up has to have
        // it killed here.
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished();
        }
    }

    void startMonitor(QStringList arguments) {
        // The service was given port 0, so the port actually in use is known only after
        // startServer.
        arguments << QStringLiteral("--port") << QString::number(service->serverPort());
        monitor.start(QStringLiteral(VN_DISPLAY_MONITOR), arguments);
        ASSERT_TRUE(monitor.waitForStarted());
    }

    // The first `count` lines the monitor printed, once it has printed them.
    std::vector<QByteArray> lines(std::size_t count) {
        // output keeps everything read so far. A test can call lines(1) and later lines(4), and
        // index 0 is still the first line.
        waitUntil([&] {
            output += monitor.readAllStandardOutput();
            return std::size_t(output.count('\n')) >= count;
        });
        std::vector<QByteArray> result;
        for (const QByteArray& line : output.split('\n'))
            result.push_back(line);
        // "a\nb\n" splits into "a", "b" and an empty piece, which this cuts off for a count of 2.
        // If the wait gave up early, it adds empty entries instead, so an index below count stays
        // in range and the comparison fails.
        result.resize(count);
        return result;
    }

    MemoryKeyValueStore store;
    // The order of these three counts: ids is built on repository, and repository on store.
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    // Held by pointer so that a test can end the service while the monitor is still running. The
    // status function supplies the de-CH and false of the first line.
    std::unique_ptr<CustomerDisplayService> service = std::make_unique<CustomerDisplayService>(
        [] {
            return CustomerDisplayStatus{AppLanguage::Schweizerdeutsch, false};
        },
        0);
    QProcess monitor;
    QByteArray output;
};

TEST_F(DisplayMonitorTest, printsASummaryPerMessage) {
    startMonitor({});
    ASSERT_EQ(lines(1)[0], "state: unknown | language: de-CH | autostart: false | basket: none");

    service->sendBasketUpdate(vn_vedavodo::customerDisplaySamplePayload(ids),
                              CustomerDisplayState::displayOrderInfo);
    // A default payload has no models, amount zero and an empty currency, hence the blank at the
    // end of the expected line.
    service->sendBasketUpdate(rodezer_ododod::UpdateBasketPayload(),
                              CustomerDisplayState::displayStoreImages);
    service->sendLanguageChange(AppLanguage::Italiano);

    const auto printed = lines(4);
    EXPECT_EQ(printed[1], "state: displayOrderInfo | language: null | autostart: null | basket: 11 lines, "
                          "total 34.13 EUR");
    EXPECT_EQ(printed[2], "state: displayStoreImages | language: null | autostart: null | basket: 0 lines, "
                          "total 0.00 ");
    EXPECT_EQ(printed[3], "state: unknown | language: it-IT | autostart: false | basket: none");
}

TEST_F(DisplayMonitorTest, rawPrintsEachMessageAsWritten) {
    startMonitor({QStringLiteral("--raw")});
    ASSERT_EQ(lines(1).size(), 1U);

    const auto sample = CustomerDisplayMessage::basket(CustomerDisplayState::displayPaymentInfo,
                                                       vn_vedavodo::customerDisplaySamplePayload(ids, true));
    const auto status = CustomerDisplayMessage::status(AppLanguage::English, true);
    service->sendMessage(sample);
    service->sendMessage(status);

    // Index 0 is the status from the connection; the two messages sent above follow in sending
    // order.
    const auto printed = lines(3);
    EXPECT_EQ(printed[0], wire(CustomerDisplayMessage::status(AppLanguage::Schweizerdeutsch, false)));
    EXPECT_EQ(printed[1], wire(sample));
    EXPECT_EQ(printed[2], wire(status));
}

TEST_F(DisplayMonitorTest, exitCodeTellsAClosedLinkFromAFailedOne) {
    startMonitor({});
    ASSERT_EQ(lines(1).size(), 1U);
    // Destroying the service closes the link from its side, which the monitor treats as a normal
    // end.
    service.reset();
    ASSERT_TRUE(monitor.waitForFinished(10000));
    EXPECT_EQ(monitor.exitCode(), 0);

    // Nothing is expected to listen on this port, so the connection is refused and the monitor
    // takes its error path.
    const quint16 freePort = vn::test::freePort();
    ASSERT_NE(freePort, 0);
    QProcess refused;
    refused.start(QStringLiteral(VN_DISPLAY_MONITOR), {QStringLiteral("--port"), QString::number(freePort)});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 1);
}

} // namespace
