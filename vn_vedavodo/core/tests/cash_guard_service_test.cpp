/*
 * Checks what the service keeps and where: configuration, default password and simulation mode in
 * the settings store, the chosen password in the secure store, and the devices in a JSON file.
 * Tests fill these places before the service starts, then change something through the service and
 * look at the memory, the stores and the changed signal. The service's own view is up to date at
 * once, whereas passwords and the device file are written later, so those checks wait on the event
 * loop. A second test bed stands for a restart or a fresh installation.
 */
#include "cash_guard_test_bed.h"
#include "core/storage/element_storage_manager.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

// Gives null when the file cannot be opened and a discarded value when the text is no JSON; the
// last argument of parse turns exceptions off. Loops that wait for the file can therefore call
// this while it is missing or half written, and simply try again.
Json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Turns the callback form of getPassword into a return value. An empty optional never equals a
// text, so a missing answer fails the comparison in the tests.
std::optional<QString> passwordOf(CashGuardService& service) {
    return resultOf<const QString&>([&](QObject* context, std::function<void(const QString&)> done) {
        service.getPassword(context, done);
    });
}

class CashGuardServiceTest : public ::testing::Test {
protected:
    CashGuardTestBed bed;
};

} // namespace

TEST_F(CashGuardServiceTest, emptySettingsGiveTheDefaultConfigurationAndStoreTheDefaultText) {
    CashGuardService& service = bed.start();
    EXPECT_EQ(service.config(), CashGuardConfig());
    EXPECT_EQ(service.config().endpointUrl(), "http://localhost:81/CashGuardWebAPI");
    // What is stored is an empty object, not the default values. The defaults are filled in on
    // reading.
    EXPECT_EQ(bed.store.values.value(QStringLiteral("cashguard_config")).toString(), "{}");
}

TEST_F(CashGuardServiceTest, readsTheStoredConfiguration) {
    bed.store.values.insert(QStringLiteral("cashguard_config"),
                            QStringLiteral(R"({"server":"10.0.0.5","port":"8080"})"));
    CashGuardService& service = bed.start();
    EXPECT_EQ(service.config().server, "10.0.0.5");
    EXPECT_EQ(service.config().port, 8080);
    EXPECT_EQ(service.config().path, "/CashGuardWebAPI");
}

TEST_F(CashGuardServiceTest, aStoredTextThatIsNotAnObjectGivesTheDefaultAndStaysUntilSaved) {
    // One text is an array, one is no JSON at all and one is valid JSON but a bare string. Only an
    // object is accepted as a configuration.
    for (const QString& text :
         {QStringLiteral("[1,2]"), QStringLiteral("not json"), QStringLiteral("\"text\"")}) {
        CashGuardTestBed local;
        local.store.values.insert(QStringLiteral("cashguard_config"), text);
        CashGuardService& service = local.start();
        EXPECT_EQ(service.config(), CashGuardConfig()) << text.toStdString();
        EXPECT_EQ(local.store.values.value(QStringLiteral("cashguard_config")).toString(), text);
        // Starting writes nothing over a text it cannot use, in contrast to the empty store, where
        // "{}" is written. The text thus stays available until someone saves a configuration.
        EXPECT_EQ(local.store.writes, 0);
    }
}

TEST_F(CashGuardServiceTest, persistConfigWritesOnlyAChangedConfiguration) {
    CashGuardService& service = bed.start();
    QSignalSpy changed(&service, &CashGuardService::changed);
    const int writesBefore = bed.store.writes;

    // Saving an equal configuration causes neither a signal nor a write, so listeners are not made
    // to react to a save that changed nothing.
    service.persistConfig(service.config());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(bed.store.writes, writesBefore);

    CashGuardConfig config = service.config();
    config.server = QStringLiteral("cg.local");
    config.port = 8081;
    service.persistConfig(config);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(service.config(), config);
    EXPECT_EQ(bed.store.values.value(QStringLiteral("cashguard_config")).toString(),
              R"({"server":"cg.local","port":8081,"path":"/CashGuardWebAPI","username":"user"})");

    // A restart reads it back.
    CashGuardTestBed again;
    // The second bed gets only the stored values, so what it returns must have come from the text
    // and not from the first service's memory.
    again.store.values = bed.store.values;
    EXPECT_EQ(again.start().config(), config);
}

// A configuration no recycler can be reached at is refused by the service, not only by the
// dialog: the stored one and the one in use stay.
TEST_F(CashGuardServiceTest, persistConfigRefusesAConfigurationThatIsNotUsable) {
    struct Case {
        const char* server;
        std::int64_t port;
        bool taken;
    };
    // The limits are tried from both sides: 1 and 65535 are taken, 0 and 65536 are not. An empty
    // server is refused even with a good port.
    const Case cases[] = {
        {"cg.local", 1, true},  {"cg.local", 65535, true},  {"", 8081, false},
        {"cg.local", 0, false}, {"cg.local", 65536, false}, {"cg.local", -81, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + ":" + std::to_string(c.port));
        CashGuardTestBed local;
        CashGuardService& service = local.start();
        const CashGuardConfig before = service.config();
        const QVariant storedBefore = local.store.values.value(QStringLiteral("cashguard_config"));
        // Starting from the current configuration leaves path and username alone, so server and
        // port alone decide the outcome.
        CashGuardConfig config = before;
        config.server = QString::fromUtf8(c.server);
        config.port = c.port;
        QFuture<bool> stored = service.persistConfig(config);
        // The future is waited for with the event loop running. Calling result() straight away
        // would block this thread, and with it the work that has to finish the future.
        ASSERT_TRUE(vn::test::waitUntil([&] { return stored.isFinished(); }));
        EXPECT_EQ(stored.result(), c.taken);
        // A refused configuration must leave both the one in use and the stored text as they were;
        // otherwise the service would behave differently after a restart.
        EXPECT_EQ(service.config(), c.taken ? config : before);
        if (!c.taken) {
            EXPECT_EQ(local.store.values.value(QStringLiteral("cashguard_config")), storedBefore);
        }
    }
}

TEST_F(CashGuardServiceTest, passwordComesFromTheSecureStoreOnce) {
    bed.secrets.items.insert(QStringLiteral("cashguard_password"), QStringLiteral("s3cret"));
    CashGuardService& service = bed.start();
    EXPECT_EQ(passwordOf(service), "s3cret");

    // The first read is remembered, so a change made directly in the secure store has no effect on
    // a running service. A new password has to go through persistPassword.
    bed.secrets.items.insert(QStringLiteral("cashguard_password"), QStringLiteral("changed behind our back"));
    EXPECT_EQ(passwordOf(service), "s3cret");

    service.persistPassword(QStringLiteral("new one"));
    // The new password applies immediately, before the secure store has been written; the wait
    // below is for the store only.
    EXPECT_EQ(passwordOf(service), "new one");
    EXPECT_TRUE(vn::test::waitUntil([&] {
        return bed.secrets.items.value(QStringLiteral("cashguard_password")) == QStringLiteral("new one");
    }));
}

TEST_F(CashGuardServiceTest, parallelFirstReadsAskTheStoreOnce) {
    // The store answers later; a password persisted meanwhile wins over what was read.
    bed.secrets.items.insert(QStringLiteral("cashguard_password"), QStringLiteral("stored"));
    CashGuardService& service = bed.start();
    QStringList answers;
    QObject context;
    service.getPassword(&context, [&](const QString& password) { answers << password; });
    service.getPassword(&context, [&](const QString& password) { answers << password; });
    // Both reads are still open at this point. Each of them has to receive "typed", although
    // "stored" is what the secure store held when they began.
    service.persistPassword(QStringLiteral("typed"));
    ASSERT_TRUE(vn::test::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, QStringList({QStringLiteral("typed"), QStringLiteral("typed")}));
}

TEST_F(CashGuardServiceTest, withoutAStoredPasswordTheInstallationDefaultApplies) {
    bed.store.values.insert(QStringLiteral("cashguard_default_password"), QStringLiteral("4711"));
    EXPECT_EQ(passwordOf(bed.start()), "4711");

    // A fresh installation draws four digits once and keeps them.
    CashGuardTestBed fresh;
    // With neither a stored password nor a default, one is drawn on the first read.
    const std::optional<QString> drawn = passwordOf(fresh.start());
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(*drawn).hasMatch())
        << drawn->toStdString();
    // The drawn password goes into the settings as the installation default. The secure store
    // stays empty, so it remains visible that nobody has chosen a password yet.
    EXPECT_EQ(fresh.store.values.value(QStringLiteral("cashguard_default_password")).toString(), *drawn);
    EXPECT_FALSE(fresh.secrets.items.contains(QStringLiteral("cashguard_password")));
}

TEST_F(CashGuardServiceTest, aFailedSecureStoreReadGivesTheDefaultInsteadOfAnError) {
    bed.store.values.insert(QStringLiteral("cashguard_default_password"), QStringLiteral("4711"));
    // A failing read gives the same result as an empty secure store. The caller gets a usable
    // password and no sign of the failure.
    bed.secrets.failing = true;
    EXPECT_EQ(passwordOf(bed.start()), "4711");
}

TEST_F(CashGuardServiceTest, saveDeviceGivesAnIdAndStoresOnlyValidDevices) {
    CashGuardService& service = bed.start();
    QSignalSpy changed(&service, &CashGuardService::changed);

    CashGuardDevice device = service.createNewDevice(QStringLiteral("Counter"));
    EXPECT_EQ(device.id, "");
    EXPECT_EQ(device.cId, "");
    // The id is written into the caller's object even though the device is not stored, since cId
    // is still empty. That is why saveDevice needs a variable and not a temporary.
    service.saveDevice(device);
    EXPECT_EQ(device.id.size(), 36);
    EXPECT_FALSE(service.hasDevices());
    EXPECT_EQ(changed.size(), 0);

    const QString id = device.id;
    device.cId = QStringLiteral("CG1");
    service.saveDevice(device);
    // An id is given once; saving again keeps it. Otherwise the completed device would become a
    // second one.
    EXPECT_EQ(device.id, id);
    EXPECT_EQ(changed.size(), 1);
    ASSERT_TRUE(service.getDevice(id));
    EXPECT_EQ(service.getDevice(id)->cId, "CG1");
    // The device is known to the service at once, but the file follows later, so its content is
    // waited for.
    EXPECT_TRUE(vn::test::waitUntil([&] {
        return readJson(bed.devicesFile()) == Json{{"all", {device.toJson()}}};
    }));

    // Another object with the same id replaces the stored device.
    CashGuardDevice copy(device.toJson());
    copy.name = QStringLiteral("Bar");
    // The copy was built from JSON and shares nothing with the first object except its values. The
    // id alone decides that it replaces the stored device and does not stand next to it.
    service.saveDevice(copy);
    EXPECT_EQ(service.allDevices().size(), 1);
    EXPECT_EQ(service.getDevice(id)->name, "Bar");
}

TEST_F(CashGuardServiceTest, deleteDeviceIgnoresUnknownDevices) {
    CashGuardService& service = bed.start();
    const CashGuardDevice kept = bed.addDevice(QStringLiteral("A"), QStringLiteral("CG1"));
    const CashGuardDevice gone = bed.addDevice(QStringLiteral("B"), QStringLiteral("CG2"));
    // Both additions have to reach the file first, so that the check at the end sees the effect of
    // the deletion and not an earlier state with only the first device.
    ASSERT_TRUE(vn::test::waitUntil([&] { return readJson(bed.devicesFile())["all"].size() == 2; }));
    QSignalSpy changed(&service, &CashGuardService::changed);

    // This device has an empty id and is in no list. Deleting it must neither raise the signal nor
    // touch the others.
    service.deleteDevice(service.createNewDevice(QStringLiteral("never saved")));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(service.allDevices().size(), 2);

    service.deleteDevice(gone);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(service.hasDevice(gone.id));
    EXPECT_TRUE(vn::test::waitUntil([&] {
        return readJson(bed.devicesFile()) == Json{{"all", {kept.toJson()}}};
    }));
}

TEST_F(CashGuardServiceTest, loadsDevicesAndTheLaterOfTwoEntriesWithOneId) {
    QFile file(bed.devicesFile());
    // The file has to be complete and closed before the service starts, because the devices are
    // loaded from it then.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"all":[{"id":"x","name":"First","cId":"CG1"},{"id":"y","name":"Other","cId":"CG2"},)"
               R"({"id":"x","name":"Second","cId":"CG3"}]})");
    file.close();

    CashGuardService& service = bed.start();
    // Three entries with two different ids give two devices. The later "x" wins, so its name is
    // Second and its cId is CG3.
    EXPECT_EQ(service.allDevices().size(), 2);
    EXPECT_EQ(service.getDevice(QStringLiteral("x"))->name, "Second");
    EXPECT_TRUE(service.hasDevice(QStringLiteral("y")));
    EXPECT_FALSE(service.getDevice(QStringLiteral("z")));
}

// A device the POS could start a payment on and then never find is not loaded; the file keeps
// the entry for the installer to mend.
TEST_F(CashGuardServiceTest, unusableDeviceEntriesAreSkippedAndKept) {
    // Only the first of the four entries is usable. The second has a number as cId, the third has
    // no cId and the fourth no id, which makes three skipped entries. A wrong type is treated like
    // a missing value.
    const QByteArray stored =
        R"({"all":[{"id":"ok","name":"Lade","cId":"CG1"},{"id":"n","name":"Number","cId":7},)"
        R"({"id":"m","name":"Missing"},{"name":"No id","cId":"CG2"}]})";
    QFile file(bed.devicesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();

    CashGuardService& service = bed.start();
    EXPECT_EQ(service.allDevices().size(), 1);
    EXPECT_TRUE(service.hasDevice(QStringLiteral("ok")));
    EXPECT_EQ(service.skippedDeviceEntries(), 3);

    CashGuardDevice added = service.createNewDevice(QStringLiteral("Neu"));
    added.cId = QStringLiteral("CG3");
    // The spy is created before saving so that the signal cannot be missed.
    QSignalSpy saved(&service.storageManager(), &ElementStorageManager::saved);
    service.saveDevice(added);
    // The signal alone is not enough: the file is read only when no write holds the mutex any
    // more, so that its content is complete.
    ASSERT_TRUE(
        vn::test::waitUntil([&] { return saved.size() > 0 && !service.storageManager().writeMutex(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Json written = Json::parse(bytes.begin(), bytes.end());
    // The file had four entries and one was added. A save that wrote just the loaded devices would
    // leave two and lose the three skipped ones.
    EXPECT_EQ(written["all"].size(), 5U) << "two devices and the three skipped entries";
}

TEST_F(CashGuardServiceTest, simulationModeIsASetting) {
    CashGuardService& service = bed.start();
    EXPECT_FALSE(service.simulationMode());
    QSignalSpy changed(&service, &CashGuardService::changed);
    // The mode is off when nothing is stored. Switching it on writes a boolean to the settings and
    // raises changed once, so listeners learn of it in the same way as of a changed device or
    // configuration.
    service.setSimulationMode(true);
    EXPECT_TRUE(bed.store.values.value(QStringLiteral("cashguard_sim_mode")).toBool());
    EXPECT_TRUE(service.simulationMode());
    EXPECT_EQ(changed.size(), 1);
}
