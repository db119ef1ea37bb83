/*
 * Runs EcTerminalService on a temporary folder with an in-memory secure store and checks that the
 * terminal list, ec_terminals.json and the stored passwords agree after loading, saving and
 * deleting. A test that needs earlier data puts it in the file or in secrets first, then calls
 * loadedService(), which waits for the first changed signal. File and password writes may end
 * later than the call that starts them, so the tests wait for the saved signal, a free write mutex
 * or the expected content before they look there. Starting a second service over the same fixture
 * stands for a restart, since the folder and the secrets outlive the service.
 */
#include "core/security/memory_secure_store.h"
#include "core/services/ec_terminal_service.h"
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_uuid/vn_uuid.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using vn_easyzvt::EasyZvtCom;
using vn_json::Json;
using vn_vedavodo::EcTerminal;
using vn_vedavodo::EcTerminalService;
using vn_vedavodo::ElementStorageManager;
using vn_vedavodo::MemorySecureStore;

namespace {

// The service gets references into this fixture (the secrets, and ids through a lambda), so it
// must be gone before the fixture is. Each test ensures this by holding it in a local unique_ptr.
class EcTerminalServiceTest : public ::testing::Test {
protected:
    // The key value store only serves the repository, which in turn serves the identifier source.
    // The terminals themselves go to the file in dir.
    EcTerminalServiceTest()
        : repository(settings)
        , ids(repository) {}

    // A service over the temporary folder, returned once its first load has notified.
    std::unique_ptr<EcTerminalService> loadedService() {
        auto service = std::make_unique<EcTerminalService>(
            secrets, [this] { return ids.v1(); }, dir.path());
        // The spy is attached after construction, so this works only because the first changed
        // signal comes later, from the event loop that waitUntil runs. A signal sent inside the
        // constructor would be missed.
        QSignalSpy changed(service.get(), &EcTerminalService::changed);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On a timeout the test goes on with a service that may not have loaded.
        EXPECT_TRUE(vn::test::waitUntil([&] { return changed.size() > 0; }));
        return service;
    }

    [[nodiscard]] QString filePath() const { return dir.filePath(QStringLiteral("ec_terminals.json")); }
    // A file that is missing or cannot be opened reads as empty bytes. A check that some text is
    // absent therefore also passes without a file, so tests pair it with a check of the content.
    [[nodiscard]] QByteArray fileBytes() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] Json fileJson() const {
        const QByteArray bytes = fileBytes();
        // With exceptions turned off, empty or broken text gives a discarded value instead of a
        // throw out of the helper.
        return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    }
    // A failed ASSERT leaves only this helper, not the calling test. The QFile closes at the end
    // of the scope, so the content is on disk before a service starts to read it.
    void writeFile(const Json& json) {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json.dump()));
    }
    // The terminal is taken by reference because saveTerminal writes the new identifier into it,
    // and the callers read terminalId afterwards. The result is false when the write does not end
    // in time, as for a terminal that is not stored.
    static bool saveAndWait(EcTerminalService& service, EcTerminal& terminal) {
        // Attached before the save, so that a quick write cannot send its signal unseen.
        QSignalSpy saved(&service.storageManager(), &ElementStorageManager::saved);
        service.saveTerminal(terminal);
        // Both conditions are needed: the signal says that a write took place, the free mutex that
        // no write is still under way. Passwords are not covered, so tests wait for the secrets on
        // their own.
        return vn::test::waitUntil(
            [&] { return saved.size() > 0 && !service.storageManager().writeMutex(); });
    }
    // A new terminal has no address and is not valid, so it would not be stored. The address is
    // the one thing missing for a network terminal.
    static EcTerminal networkTerminal(const QString& name, const QString& password = QString()) {
        EcTerminal terminal = EcTerminalService::createNewTerminal(name);
        terminal.ip = QStringLiteral("192.168.0.50");
        terminal.password = password;
        return terminal;
    }

    // Members are built in the order they stand here, so settings must come before repository and
    // repository before ids, as each takes the one before it in the constructor.
    QTemporaryDir dir;
    MemoryKeyValueStore settings;
    vn_storage_repository::VnStorageRepository repository;
    vn_uuid::VnUuid ids;
    MemorySecureStore secrets;
};

using ec_terminal_service = EcTerminalServiceTest;

} // namespace

TEST_F(ec_terminal_service, emptyFolderLoadsNoTerminals) {
    auto service = loadedService();
    EXPECT_FALSE(service->hasTerminals());
    EXPECT_TRUE(service->allTerminals().isEmpty());
    EXPECT_FALSE(service->getTerminal(QStringLiteral("x")).has_value());
}

TEST_F(ec_terminal_service, savingKeepsTheIdentifierAndThePasswordOutOfTheFile) {
    auto service = loadedService();
    EcTerminal terminal = networkTerminal(QStringLiteral("Theke"), QStringLiteral("pw-1"));
    QSignalSpy changed(service.get(), &EcTerminalService::changed);
    ASSERT_TRUE(saveAndWait(*service, terminal));
    // One save of a new terminal gives one notification, not a second one for the file or the
    // password.
    EXPECT_EQ(changed.size(), 1);
    const QString id = terminal.terminalId;
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(service->hasTerminal(id));
    // The file may be complete before the password has reached the secure store, so this is a wait
    // of its own.
    ASSERT_TRUE(
        vn::test::waitUntil([&] { return secrets.items.contains(EcTerminalService::passwordKey(id)); }));
    EXPECT_EQ(secrets.items.value(EcTerminalService::passwordKey(id)), QStringLiteral("pw-1"));

    // An edited copy keeps its identifier and replaces the stored terminal.
    EcTerminal copy = *service->getTerminal(id);
    copy.name = QStringLiteral("Theke 2");
    copy.password = QStringLiteral("pw-2");
    ASSERT_TRUE(saveAndWait(*service, copy));
    EXPECT_EQ(copy.terminalId, id);
    // Still one terminal: the entry is found by its identifier, so a changed name or password does
    // not add a second one.
    ASSERT_EQ(service->allTerminals().size(), 1);
    EXPECT_EQ(service->getTerminal(id)->name, QStringLiteral("Theke 2"));

    const Json file = fileJson();
    ASSERT_EQ(file["all"].size(), 1u);
    EXPECT_EQ(file["all"][0]["terminalId"], id.toStdString());
    EXPECT_EQ(file["all"][0]["name"], "Theke 2");
    EXPECT_FALSE(file["all"][0].contains("password"));
    // Searches the raw bytes for the part both passwords share, "pw-1" and "pw-2", so neither may
    // stand anywhere in the file, under whatever key.
    EXPECT_FALSE(fileBytes().contains("pw-"));

    // A new start finds the terminal with its password from the secure store.
    service.reset();
    auto reloaded = loadedService();
    ASSERT_TRUE(reloaded->hasTerminal(id));
    EXPECT_EQ(reloaded->getTerminal(id)->name, QStringLiteral("Theke 2"));
    EXPECT_EQ(reloaded->getTerminal(id)->password, QStringLiteral("pw-2"));
}

TEST_F(ec_terminal_service, invalidTerminalGetsAnIdentifierButIsNotStored) {
    auto service = loadedService();
    // Only the address is missing here. The identifier is given before validity is decided, so the
    // caller's object changes even though nothing is stored.
    EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("no address"));
    QSignalSpy changed(service.get(), &EcTerminalService::changed);
    QSignalSpy saved(&service->storageManager(), &ElementStorageManager::saved);
    service->saveTerminal(terminal);
    EXPECT_EQ(terminal.terminalId.size(), 36);
    // A signal that must not come cannot be waited for. Running the event loop for a while gives a
    // late notification or write the chance to show up in the spies.
    vn::test::spinFor(100ms);
    EXPECT_FALSE(service->hasTerminals());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(saved.size(), 0);
    EXPECT_TRUE(secrets.items.isEmpty());
}

TEST_F(ec_terminal_service, deletingRemovesTheTerminalAndItsPassword) {
    auto service = loadedService();
    EcTerminal kept = networkTerminal(QStringLiteral("kept"), QStringLiteral("a"));
    EcTerminal gone = networkTerminal(QStringLiteral("gone"), QStringLiteral("b"));
    ASSERT_TRUE(saveAndWait(*service, kept));
    ASSERT_TRUE(saveAndWait(*service, gone));
    // Both passwords must have arrived before the delete. Otherwise the later wait for one
    // remaining secret could be met by a password that was merely still on its way.
    ASSERT_TRUE(vn::test::waitUntil([&] { return secrets.items.size() == 2; }));

    // A terminal that is not stored changes nothing and writes no file.
    QSignalSpy changed(service.get(), &EcTerminalService::changed);
    QSignalSpy saved(&service->storageManager(), &ElementStorageManager::saved);
    service->deleteTerminal(networkTerminal(QStringLiteral("never saved")));
    vn::test::spinFor(100ms);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(saved.size(), 0);

    service->deleteTerminal(gone);
    // The list changes and the signal comes within deleteTerminal itself, so no wait is needed.
    // The file and the secret follow later, which is what the next wait is for.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(service->hasTerminal(gone.terminalId));
    // The count of saved starts at the spy above, after the two saves of the setup, so 1 means the
    // write for this delete.
    ASSERT_TRUE(vn::test::waitUntil([&] { return saved.size() == 1 && secrets.items.size() == 1; }));
    EXPECT_TRUE(secrets.items.contains(EcTerminalService::passwordKey(kept.terminalId)));
    EXPECT_EQ(fileJson()["all"].size(), 1u);
}

TEST_F(ec_terminal_service, passwordsInTheFileMoveToTheSecureStore) {
    // The two entries stand for both places a password can come from: t1 carries it in the file,
    // t2 has none there and one in the secure store.
    writeFile(Json::parse(R"({"all": [
        {"terminalId": "t1", "name": "old", "ip": "10.0.0.1", "password": "from-file"},
        {"terminalId": "t2", "name": "new", "ip": "10.0.0.2"}
    ]})"));
    secrets.items.insert(EcTerminalService::passwordKey(QStringLiteral("t2")), QStringLiteral("from-store"));

    auto service = loadedService();
    EXPECT_EQ(service->getTerminal(QStringLiteral("t1"))->password, QStringLiteral("from-file"));
    EXPECT_EQ(service->getTerminal(QStringLiteral("t2"))->password, QStringLiteral("from-store"));
    // Checked without a wait: by the time the first changed signal arrives, the password from the
    // file is already in the secure store.
    EXPECT_EQ(secrets.items.value(EcTerminalService::passwordKey(QStringLiteral("t1"))),
              QStringLiteral("from-file"));

    // Once the secure store holds it, the file is written again without it.
    ASSERT_TRUE(vn::test::waitUntil([&] { return !fileBytes().contains("password"); }));
    const Json file = fileJson();
    ASSERT_EQ(file["all"].size(), 2u);
    EXPECT_FALSE(fileBytes().contains("from-file"));
}

TEST_F(ec_terminal_service, passwordStaysInTheFileUntilTheSecureStoreTakesIt) {
    writeFile(Json::parse(
        R"({"all": [{"terminalId": "t1", "name": "old", "ip": "10.0.0.1", "password": "from-file"}]})"));
    // Set before the service starts, so that moving the password fails during the load itself. The
    // load still has to finish and to use the password from the file.
    secrets.failing = true;
    auto service = loadedService();
    EXPECT_EQ(service->getTerminal(QStringLiteral("t1"))->password, QStringLiteral("from-file"));

    // Another save while the store fails: the file keeps the old password, and a new password
    // never goes to the file.
    EcTerminal other = networkTerminal(QStringLiteral("other"), QStringLiteral("typed-by-staff"));
    ASSERT_TRUE(saveAndWait(*service, other));
    // This save rewrites the whole file, t1 included. Dropping the password of t1 here would lose
    // it, because the secure store has not taken it.
    EXPECT_TRUE(fileBytes().contains("from-file"));
    EXPECT_FALSE(fileBytes().contains("typed-by-staff"));

    // When the store works again, saving the terminal moves the password out of the file.
    secrets.failing = false;
    // The copy is unchanged, yet saving it tries the secure store again. Only after that succeeds
    // is the file written without the password.
    EcTerminal copy = *service->getTerminal(QStringLiteral("t1"));
    service->saveTerminal(copy);
    ASSERT_TRUE(vn::test::waitUntil([&] { return !fileBytes().contains("from-file"); }));
    EXPECT_EQ(secrets.items.value(EcTerminalService::passwordKey(QStringLiteral("t1"))),
              QStringLiteral("from-file"));
    EXPECT_EQ(fileJson()["all"].size(), 2u);
}

TEST_F(ec_terminal_service, unreadablePasswordCountsAsEmpty) {
    // Register number 0 alone makes this entry invalid: a serial terminal needs no address, the
    // missing speed falls back to 9600, and the unknown typ is read as the general one.
    writeFile(Json::parse(R"({"all": [{"terminalId": "t1", "com": "COM", "typ": 7, "kasseNr": 0}]})"));
    secrets.failing = true;
    auto service = loadedService();
    // Invalid terminals in the file are listed like any other, but take no payment.
    ASSERT_EQ(service->allTerminals().size(), 1);
    const EcTerminal terminal = service->allTerminals().first();
    EXPECT_EQ(terminal.terminalId, QStringLiteral("t1"));
    EXPECT_TRUE(terminal.password.isEmpty());
    EXPECT_FALSE(terminal.valid());
    // The list shows the entry but the lookup by identifier finds nothing, so code that starts
    // from getTerminal cannot get hold of an invalid terminal.
    EXPECT_FALSE(service->getTerminal(QStringLiteral("t1")).has_value());
}

// A hand-edited or older file never costs a terminal its password in the secure store.
TEST_F(ec_terminal_service, fileEntriesWithoutAPasswordKeepTheStoredOne) {
    const Json base{{"terminalId", "T1"}, {"name", "Kasse 1"}, {"com", "LAN"},
                    {"ip", "192.0.2.10"}, {"port", 20007},     {"kasseNr", 1}};
    // Lays the given keys over a copy of base. A null value is set as null and does not remove the
    // key, so "password null" and "no password" are two different files.
    const auto with = [&base](const Json& extra) {
        Json entry = base;
        for (const auto& [key, value] : extra.items())
            entry[key] = value;
        return entry;
    };
    struct Case {
        const char* name;
        Json all;
        const char* expectedName;
        const char* expectedPassword;
    };
    // In the last case the second entry has the same id and an empty password. It must change
    // neither the name nor the stored password, so "Kasse 1" and "stored" remain.
    const Case cases[] = {
        {"password null", Json::array({with({{"password", nullptr}})}), "Kasse 1", "stored"},
        {"no password", Json::array({base}), "Kasse 1", "stored"},
        {"password in the file moves", Json::array({with({{"password", "from file"}})}), "Kasse 1",
         "from file"},
        {"the same id twice: the first stays",
         Json::array({base, with({{"name", "Kasse 2"}, {"password", ""}})}), "Kasse 1", "stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the secrets are reset and the file replaced in each
        // round. The service of the round before is already destroyed at the end of its loop body.
        secrets.items.clear();
        secrets.items.insert(EcTerminalService::passwordKey(QStringLiteral("T1")), QStringLiteral("stored"));
        writeFile(Json{{"all", c.all}});
        auto service = loadedService();
        // A load can start a write of its own, as when a password moves out of the file. It has to
        // end before the next round replaces the file.
        ASSERT_TRUE(vn::test::waitUntil([&] { return !service->storageManager().writeMutex(); }));
        const auto terminal = service->getTerminal(QStringLiteral("T1"));
        ASSERT_TRUE(terminal);
        EXPECT_EQ(service->allTerminals().size(), 1);
        EXPECT_EQ(terminal->name, QString::fromUtf8(c.expectedName));
        EXPECT_EQ(terminal->password, QString::fromUtf8(c.expectedPassword));
        EXPECT_EQ(secrets.items.value(EcTerminalService::passwordKey(QStringLiteral("T1"))),
                  QString::fromUtf8(c.expectedPassword));
    }
}

// Entries written by hand: the file keeps what they say; ZVT on a serial port is a real terminal
// on its serial link, one that is not usable is listed but takes no payment.
TEST_F(ec_terminal_service, handWrittenEntriesAreUsedByTheRulesAndKeptInTheFile) {
    // Has neither address nor port, which a serial terminal does not need: speed and register
    // number are enough to make it usable.
    const Json zvtOnCom{{"terminalId", "COM1"}, {"name", "Serial"}, {"com", "COM"},
                        {"comSpeed", 9600},     {"kasseNr", 1},     {"driver", "zvt"}};
    // The port 200070 lies above 65535, the highest a network port can be. Everything else in the
    // entry is in order, so the port alone decides.
    const Json portTooHigh{{"terminalId", "BAD"}, {"name", "Typo"}, {"com", "LAN"},   {"ip", "192.0.2.10"},
                           {"port", 200070},      {"kasseNr", 1},   {"driver", "zvt"}};
    writeFile(Json{{"all", Json::array({zvtOnCom, portTooHigh})}});
    auto service = loadedService();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !service->storageManager().writeMutex(); }));

    const auto serial = service->getTerminal(QStringLiteral("COM1"));
    ASSERT_TRUE(serial);
    EXPECT_TRUE(serial->isReal());
    EXPECT_EQ(vn_vedavodo::checkEcTerminal(*serial).link,
              vn_vedavodo::CardLink::zvtSerial); // never dialled over the network
    EXPECT_FALSE(service->hasTerminal(QStringLiteral("BAD")));
    EXPECT_FALSE(service->getTerminal(QStringLiteral("BAD")));
    // Both entries count here, also the one that hasTerminal and getTerminal do not report.
    EXPECT_EQ(service->allTerminals().size(), 2);

    // Another terminal saved: both entries stay in the file as they were written.
    EcTerminal other = networkTerminal(QStringLiteral("Counter"));
    ASSERT_TRUE(saveAndWait(*service, other));
    const Json all = fileJson()["all"];
    ASSERT_EQ(all.size(), 3u);
    // Finds an entry by its identifier and not by position, since a save orders the list. An
    // unknown id gives a null value, which fails the comparisons below.
    const auto entry = [&all](const char* id) {
        for (const Json& e : all)
            if (e.value("terminalId", "") == id)
                return e;
        return Json();
    };
    // (The service writes every entry in its own field order; what the entry says stays.)
    EXPECT_EQ(EcTerminal(entry("COM1")).toJson(), EcTerminal(zvtOnCom).toJson());
    EXPECT_EQ(entry("COM1").value("driver", ""), "zvt");
    EXPECT_EQ(EcTerminal(entry("BAD")).toJson(), EcTerminal(portTooHigh).toJson());
    // The port is kept as typed, neither cut to the range nor reset to the default, so a typing
    // error stays visible and can be corrected.
    EXPECT_EQ(entry("BAD").value("port", 0), 200070);
}

// A file written in any order (an earlier version wrote the order of its hash) loads whole; a save
// writes the entries in list order, each entry exactly as before, and the same bytes every time.
TEST_F(ec_terminal_service, fileEntriesStayAsWrittenAndComeInListOrder) {
    // The keys stand in the order in which a terminal writes itself, and driver and charset are
    // left out as they are at their defaults. Thus an entry can come back exactly as given.
    const auto entry = [](const char* id, const char* name, int kasseNr) {
        return Json{{"terminalId", id},   {"name", name},       {"com", "LAN"},  {"comSpeed", 9600},
                    {"comStop", 1},       {"ip", "192.0.2.10"}, {"port", 22000}, {"typ", 0},
                    {"kasseNr", kasseNr}, {"kasseDruck", false}};
    };
    const Json lager = entry("id-lager", "Lager", 3);
    const Json theke = entry("id-theke", "Theke", 1);
    const Json bar = entry("id-bar", "Bar", 2);
    const Json eingang = entry("id-eingang", "Eingang", 2);
    // The register numbers in the file run 3, 2, 1, 2. The list puts 1 first, then the two with 2
    // by name, Bar before Eingang, then 3.
    writeFile(Json{{"all", Json::array({lager, eingang, theke, bar})}});
    auto service = loadedService();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !service->storageManager().writeMutex(); }));
    QStringList names;
    for (const EcTerminal& terminal : service->allTerminals())
        names << terminal.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Theke"), QStringLiteral("Bar"), QStringLiteral("Eingang"),
                                  QStringLiteral("Lager")}));

    // Saving an entry unchanged rewrites the file.
    EcTerminal unchanged = *service->getTerminal(QStringLiteral("id-bar"));
    ASSERT_TRUE(saveAndWait(*service, unchanged));
    const Json expected{{"all", Json::array({theke, bar, eingang, lager})}};
    EXPECT_EQ(fileJson(), expected);
    // Taken after the first save has put the entries in order. Saving two other terminals
    // unchanged must then give these bytes again, so the result does not depend on which terminal
    // was saved last.
    const QByteArray once = fileBytes();
    for (const char* id : {"id-lager", "id-theke"}) {
        EcTerminal again = *service->getTerminal(QString::fromLatin1(id));
        ASSERT_TRUE(saveAndWait(*service, again));
        EXPECT_EQ(fileBytes(), once) << id;
    }
}
