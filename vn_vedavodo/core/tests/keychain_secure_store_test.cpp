// Runs against the real credential service (Secret Service over D-Bus) when one answers.
#include "core/security/keychain_secure_store.h"
#include "keychain_test_support.h"
#include "test_support.h"

#include <QUuid>
#include <gtest/gtest.h>

using vn_vedavodo::KeychainSecureStore;
using Status = vn_vedavodo::SecureStoreResult::Status;
using vn::test::await;

TEST(keychain_secure_store, storesReadsAndRemovesItemsInTheCredentialService) {
    // Without a session bus there is no credential service to reach, so the test is skipped and
    // not failed.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP()
            << "no D-Bus session (DBUS_SESSION_BUS_ADDRESS unset): start the tests in a private session "
               "with an unlocked gnome-keyring to run this test";

    // A short answer limit, so that the test can wait it out below.
    KeychainSecureStore store(QString::fromLatin1(KeychainSecureStore::defaultService),
                              KeychainSecureStore::Timings{std::chrono::milliseconds(1500)});
    // A random key keeps the test away from real entries, as it writes under the default service
    // name.
    const QString key = QStringLiteral("keychain_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Being random, the secret cannot turn up by chance in the log and file searches at the end.
    const QString secret = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Installed before the first write so that the log lines of every store operation are
    // captured.
    vn::test::LogLines log;
    const auto written = await([&](QObject* c, auto done) { store.write(key, secret, c, done); });
    // An empty optional means no callback came within the 20 seconds of await(), which is a
    // failure even where an error answer would only skip.
    ASSERT_TRUE(written.has_value());
    if (!written->ok())
        GTEST_SKIP() << "the keyring does not answer (" << written->error.toStdString()
                     << "): unlock a Secret Service keyring to run this test";

    const auto read = await([&](QObject* c, auto done) { store.read(key, c, done); });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, Status::Ok);
    EXPECT_EQ(read->value, secret);

    // Writing to an existing key must replace its value.
    const auto replaced =
        await([&](QObject* c, auto done) { store.write(key, QStringLiteral("second"), c, done); });
    ASSERT_TRUE(replaced.has_value() && replaced->ok());
    const auto reread = await([&](QObject* c, auto done) { store.read(key, c, done); });
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->value, QStringLiteral("second"));

    const auto removed = await([&](QObject* c, auto done) { store.remove(key, c, done); });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->status, Status::Ok);
    const auto gone = await([&](QObject* c, auto done) { store.read(key, c, done); });
    ASSERT_TRUE(gone.has_value());
    // A missing item has its own status, so callers can tell it from an error.
    EXPECT_EQ(gone->status, Status::NotFound);
    EXPECT_TRUE(gone->value.isEmpty());

    // An answered operation whose caller lives on: once its limit has passed, it does not claim
    // that no answer came.
    QObject caller;
    // The context object of await() is gone once it returns, while this caller outlives the limit.
    // The item is already removed, so only the arrival of an answer counts.
    bool answered = false;
    store.read(key, &caller, [&answered](const vn_vedavodo::SecureStoreResult&) { answered = true; });
    ASSERT_TRUE(vn::test::waitUntil([&] { return answered; }));
    // 1700 ms is 200 ms more than the 1500 ms limit set above.
    vn::test::spinFor(std::chrono::milliseconds(1700));
    EXPECT_FALSE(log.joined().contains(QStringLiteral("no answer"))) << log.joined().toStdString();
    EXPECT_FALSE(log.joined().contains(secret));
    EXPECT_EQ(vn::test::filesContaining(secret.toUtf8()), QStringList());
}
