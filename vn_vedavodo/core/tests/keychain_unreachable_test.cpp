// The secure store on a machine whose credential service cannot be reached. A test process of its
// own, because the D-Bus address must be wrong before anything connects.
#include "core/security/keychain_secure_store.h"
#include "keychain_test_support.h"

#include <gtest/gtest.h>

using vn_vedavodo::KeychainSecureStore;
using Status = vn_vedavodo::SecureStoreResult::Status;
using vn::test::await;

TEST(keychain_unreachable, readsCountAsEmptyAndWritesFailWithoutWritingTheSecret) {
    // Set before the store exists, so its first connection already goes to a socket path where
    // nothing listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QDir::homePath().toLocal8Bit() + "/no-bus");
    // Takes the display away as well, so that no session bus can be found or started through it.
    qunsetenv("DISPLAY");

    KeychainSecureStore store(QString::fromLatin1(KeychainSecureStore::defaultService),
                              {std::chrono::seconds(5)});
    const QString key = QStringLiteral("ec_terminal_password_unreachable");
    const QByteArray secret = "not-in-the-clear-7f3a";

    // Collects the log from before the first call, since the lines of both calls are counted
    // below.
    vn::test::LogLines log;
    const auto written =
        await([&](QObject* c, auto done) { store.write(key, QString::fromLatin1(secret), c, done); });
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->status, Status::Failed);

    // Asks for the item whose write just failed. The status is NotFound, not Failed, so a caller
    // sees an empty item and only the log tells the two apart.
    const auto read = await([&](QObject* c, auto done) { store.read(key, c, done); });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, Status::NotFound);
    EXPECT_TRUE(read->value.isEmpty());

    // One line per failed call, in call order. The size is asserted because the checks below index
    // both.
    const QStringList lines = log.lines().filter(QStringLiteral("KeychainSecureStore: "));
    ASSERT_EQ(lines.size(), 2) << log.joined().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("write(): could not store item ") + key))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("read(): ")) && lines[1].contains(key))
        << lines[1].toStdString();
    EXPECT_FALSE(log.joined().contains(QString::fromLatin1(secret)));
    EXPECT_EQ(vn::test::filesContaining(secret), QStringList());
}
