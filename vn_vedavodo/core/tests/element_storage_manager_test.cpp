#include "core/storage/element_storage_manager.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

using vn_json::Json;
using vn_vedavodo::ElementStorageManager;

namespace {

Json readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// An owner of numbered elements {"n": i}, as the services are owners of their records.
// With `withTexts` it also hands the manager its elements as ready texts, as the transaction
// store does.
class Owner {
public:
    explicit Owner(const QString& directory, bool withTexts = false)
        : manager([this](const Json& json) { elements.push_back(json); }, QStringLiteral("items.json"),
                  [this] { return elements; }, [this] { ++loads; }, [this] { elements.clear(); }, directory) {
        if (withTexts)
            manager.setElementTexts([this] {
                std::vector<std::string> texts;
                for (const auto& element : elements)
                    texts.push_back(vn_json::dumpJson(element));
                return texts;
            });
    }
    void fill(int count) {
        elements.clear();
        for (int i = 0; i < count; ++i)
            elements.push_back(Json{{"n", i}});
    }
    bool loadAndWait() {
        const int before = loads;
        manager.load();
        return vn::test::waitUntil([&] { return loads > before; });
    }
    bool saveAndWait(int writes = 1) {
        QSignalSpy spy(&manager, &ElementStorageManager::saved);
        manager.save();
        return vn::test::waitUntil([&] { return spy.size() >= writes && !manager.writeMutex(); });
    }

    std::vector<Json> elements;
    int loads = 0;
    ElementStorageManager manager;
};

class ElementStorage : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("items.json")) const { return dir.filePath(name); }
    QStringList filesLike(const QString& pattern) const {
        return QDir(dir.path()).entryList({pattern}, QDir::Files);
    }
};

TEST_F(ElementStorage, freshInstallCreatesEmptyObjectAndLoadsNothing) {
    Owner owner(dir.path());
    owner.elements.push_back(Json{{"stale", true}});
    ASSERT_TRUE(owner.loadAndWait());
    EXPECT_TRUE(owner.elements.empty());
    EXPECT_EQ(readFile(path()), Json::object());
    ASSERT_TRUE(owner.saveAndWait());
    EXPECT_EQ(readFile(path()).dump(), R"({"all":[]})");
}

TEST_F(ElementStorage, archivesFromTwoThousandAndKeepsTheFirstThousand) {
    struct Case {
        int count;
        std::size_t inFile;
        bool archive;
        bool withTexts;
    };
    for (const Case c : {Case{1999, 1999, false, false}, Case{2000, 1000, true, false},
                         Case{1999, 1999, false, true}, Case{2000, 1000, true, true}}) {
        SCOPED_TRACE(c.withTexts ? "owner hands texts" : "owner hands JSON");
        QTemporaryDir caseDir;
        Owner owner(caseDir.path(), c.withTexts);
        ASSERT_TRUE(owner.loadAndWait());
        owner.fill(c.count);
        QSignalSpy archived(&owner.manager, &ElementStorageManager::archived);
        const QDateTime before = QDateTime::currentDateTime();
        ASSERT_TRUE(owner.saveAndWait());
        ASSERT_TRUE(vn::test::waitUntil([&] { return !c.archive || archived.size() == 1; }));
        const Json file = readFile(caseDir.filePath(QStringLiteral("items.json")));
        ASSERT_EQ(file["all"].size(), c.inFile) << c.count;
        EXPECT_EQ(file["all"].back()["n"], static_cast<int>(c.inFile) - 1);
        EXPECT_EQ(owner.elements.size(), c.inFile) << "owner reloaded with what stays in the file";
        const QStringList archives =
            QDir(caseDir.path()).entryList({QStringLiteral("items-*.json")}, QDir::Files);
        ASSERT_EQ(archives.size(), c.archive ? 1 : 0);
        if (!c.archive)
            continue;
        const QString name = archived.first().first().toString();
        EXPECT_EQ(archives.first(), name);
        const QDateTime stamp = QDateTime::fromString(name.mid(6, 19), QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
        EXPECT_GE(stamp.secsTo(before), -2);
        EXPECT_LE(stamp.secsTo(before), 0);
        const Json archive = readFile(caseDir.filePath(name));
        ASSERT_EQ(archive["all"].size(), 1000U);
        EXPECT_EQ(archive["all"].front()["n"], 1000);
        EXPECT_EQ(archive["all"].back()["n"], 1999);
    }
}

TEST_F(ElementStorage, textsFromTheOwnerWriteTheSameFileAsItsJson) {
    // Another key in the file survives both ways of writing.
    const QByteArray stored = R"({"all":[],"version":2})";
    std::vector<QByteArray> written;
    for (const bool withTexts : {false, true}) {
        QTemporaryDir caseDir;
        QFile file(caseDir.filePath(QStringLiteral("items.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
        file.close();
        Owner owner(caseDir.path(), withTexts);
        ASSERT_TRUE(owner.loadAndWait());
        owner.elements = {Json{{"name", "Bestellung-M\u00fcller"}, {"amount", 12.5}}, Json{{"n", 2}},
                          Json{{"nested", Json{{"list", Json::array({1, 2})}}}}};
        ASSERT_TRUE(owner.saveAndWait());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written.push_back(file.readAll());
    }
    EXPECT_EQ(written[0], written[1]);
    const Json parsed = Json::parse(written[1].begin(), written[1].end(), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["all"].size(), 3U);
    EXPECT_EQ(parsed["version"], 2);
}

TEST_F(ElementStorage, archiveFileNameForm) {
    const QDateTime time(QDate(2024, 3, 1), QTime(12, 30, 45));
    EXPECT_EQ(ElementStorageManager::archiveFileName(QStringLiteral("transactions.json"), time),
              QStringLiteral("transactions-2024-03-01-12-30-45.json"));
    EXPECT_EQ(ElementStorageManager::archiveFileName(QStringLiteral("a.b.json"), time),
              QStringLiteral("a.b-2024-03-01-12-30-45.json"));
}

TEST_F(ElementStorage, quickSavesShareOneRetryThatWritesTheNewestState) {
    Owner owner(dir.path());
    ASSERT_TRUE(owner.loadAndWait());
    QSignalSpy saved(&owner.manager, &ElementStorageManager::saved);
    owner.fill(1);
    owner.manager.save();
    owner.fill(2);
    owner.manager.save();
    owner.fill(3);
    owner.manager.save();
    EXPECT_EQ(owner.manager.pendingRetries(), 1);
    ASSERT_TRUE(vn::test::waitUntil([&] { return saved.size() == 2 && !owner.manager.writeMutex(); }));
    EXPECT_EQ(readFile(path())["all"].size(), 3U);
    EXPECT_EQ(owner.manager.pendingRetries(), 0);
    vn::test::spinFor(ElementStorageManager::retryDelay * 2);
    EXPECT_EQ(saved.size(), 2) << "no write once the newest state is on disk";
}

TEST_F(ElementStorage, unreadableFilesAreMovedAsideNeverOverwritten) {
    const struct {
        const char* content;
    } cases[] = {{"{\"all\":[{\"n\":1}"}, {"[1,2,3]"}, {"{\"all\":[{\"n\":1},7]}"}, {"{\"all\":{\"n\":1}}"}};
    for (const auto& c : cases) {
        QTemporaryDir caseDir;
        const QString file = caseDir.filePath(QStringLiteral("items.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        Owner owner(caseDir.path());
        ASSERT_TRUE(owner.loadAndWait());
        EXPECT_TRUE(owner.elements.empty()) << c.content;
        owner.fill(2);
        ASSERT_TRUE(owner.saveAndWait());
        EXPECT_EQ(readFile(file)["all"].size(), 2U);
        const QStringList aside =
            QDir(caseDir.path()).entryList({QStringLiteral("items.json.unreadable-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.content;
        QFile kept(caseDir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(c.content));
    }
}

TEST_F(ElementStorage, storedElementsLoadInOrder) {
    QFile out(path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"all":[{"n":5},{"n":3}],"other":1})");
    out.close();
    Owner owner(dir.path());
    ASSERT_TRUE(owner.loadAndWait());
    ASSERT_EQ(owner.elements.size(), 2U);
    EXPECT_EQ(owner.elements[0]["n"], 5);
    EXPECT_EQ(owner.elements[1]["n"], 3);
}

// A child process saves a growing list as fast as it can; killed at random moments, it must
// always leave a file that loads and holds a whole list of some length.
TEST_F(ElementStorage, killedWhileSavingLeavesTheOldOrTheNewListNeverABrokenOne) {
    constexpr int rounds = 12;
    int previousLength = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(VN_CRASH_CHILD));
        child.setArguments({dir.path(), QString::number(previousLength)});
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000)); // "saving" once its first write is under way
        vn::test::spinFor(std::chrono::milliseconds(20 + QRandomGenerator::global()->bounded(200)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());

        const Json file = readFile(path());
        ASSERT_TRUE(file.is_object()) << "round " << round;
        ASSERT_TRUE(file["all"].is_array()) << "round " << round;
        const auto& all = file["all"];
        ASSERT_GE(static_cast<int>(all.size()), previousLength) << "round " << round;
        for (std::size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i]["n"], static_cast<int>(i)) << "round " << round;
        EXPECT_TRUE(filesLike(QStringLiteral("*.unreadable-*")).isEmpty());
        previousLength = static_cast<int>(all.size());
    }
}

} // namespace

namespace {

// Every id in the list of `json`, counted.
void countIds(const Json& json, std::map<std::string, int>& counts) {
    if (!json.is_object() || !json["all"].is_array())
        return;
    for (const Json& element : json["all"])
        ++counts[element.value("id", std::string())];
}

// A child process archives 2000 elements and is killed at a random moment of the two writes:
// each element is afterwards in the list or in an archive, and after the next start in
// exactly one file.
TEST_F(ElementStorage, killedWhileArchivingLosesNothingAndTheNextStartKeepsNothingTwice) {
    constexpr int rounds = 16;
    constexpr int count = 1999;
    int killedBetween = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir roundDir;
        Json all = Json::array();
        for (int i = count - 1; i >= 0; --i)
            all.push_back(Json{{"id", "t" + std::to_string(i)}, {"text", std::string(2000, 'x')}});
        {
            QFile out(roundDir.filePath(QStringLiteral("items.json")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            const std::string text = Json{{"all", all}}.dump();
            out.write(text.data(), static_cast<qint64>(text.size()));
        }
        QProcess child;
        child.setProgram(QStringLiteral(VN_CRASH_CHILD));
        child.setArguments({roundDir.path(), QStringLiteral("archive")});
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000)); // "saving"
        vn::test::spinFor(std::chrono::milliseconds(QRandomGenerator::global()->bounded(120)));
        // A child that has finished has no process id any more, and kill(0) would hit this group.
        if (const qint64 pid = child.processId(); pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        child.waitForFinished();
        ASSERT_EQ(child.state(), QProcess::NotRunning);

        std::map<std::string, int> counts;
        const auto countFiles = [&] {
            counts.clear();
            for (const QString& name :
                 QDir(roundDir.path()).entryList({QStringLiteral("items*.json")}, QDir::Files))
                countIds(readFile(roundDir.filePath(name)), counts);
        };
        countFiles();
        // The new element is on disk once the first write has ended; every earlier one always.
        const std::size_t stored = counts.size();
        ASSERT_GE(stored, static_cast<std::size_t>(count)) << "every element in some file";
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(counts.count("t" + std::to_string(i)), 1U) << i;
        bool twice = false;
        for (const auto& [id, n] : counts)
            twice = twice || n > 1;
        killedBetween += twice ? 1 : 0;

        // The next start: what the archive holds is not loaded again, and the next save leaves
        // every element in exactly one file.
        Owner owner(roundDir.path());
        owner.manager.setElementId([](const Json& json) { return json.value("id", std::string()); });
        ASSERT_TRUE(owner.loadAndWait());
        ASSERT_TRUE(owner.saveAndWait());
        countFiles();
        ASSERT_EQ(counts.size(), stored);
        for (const auto& [id, n] : counts)
            ASSERT_EQ(n, 1) << id;
        EXPECT_LE(QDir(roundDir.path()).entryList({QStringLiteral("items-*.json")}, QDir::Files).size(), 1);
    }
    std::printf("killed between the archive and the list in %d of %d rounds\n", killedBetween, rounds);
}

// A list older than its newest archive (its write failed, or the app stopped, after the archive
// was written) leaves out what the archive holds; a list written after it keeps everything.
TEST_F(ElementStorage, aListOlderThanItsNewestArchiveLeavesOutWhatTheArchiveHolds) {
    const auto write = [](const QString& path, const Json& json) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(json.dump()));
    };
    Json list = Json::array();
    for (int i = 0; i < 900; ++i)
        list.push_back(Json{{"id", "t" + std::to_string(i)}});
    Json archived = Json::array({1, "not an element"}); // a hand-edited archive must not stop the load
    for (int i = 0; i < 500; ++i)
        archived.push_back(Json{{"id", "t" + std::to_string(i)}});
    const QString archiveName =
        ElementStorageManager::archiveFileName(QStringLiteral("items.json"), QDateTime::currentDateTime());
    for (const bool listIsOlder : {true, false}) {
        SCOPED_TRACE(listIsOlder ? "list older than the archive" : "list newer than the archive");
        QTemporaryDir caseDir;
        const QString first = caseDir.filePath(listIsOlder ? QStringLiteral("items.json") : archiveName);
        const QString second = caseDir.filePath(listIsOlder ? archiveName : QStringLiteral("items.json"));
        write(first, Json{{"all", listIsOlder ? list : archived}});
        // setFileTime() works only on an open file; on a closed one both files kept "now", and
        // which counted as newer depended on the clock's tick.
        QFile aged(first);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            aged.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        aged.close();
        write(second, Json{{"all", listIsOlder ? archived : list}});
        Owner owner(caseDir.path());
        owner.manager.setElementId([](const Json& json) { return json.value("id", std::string()); });
        ASSERT_TRUE(owner.loadAndWait());
        EXPECT_EQ(owner.elements.size(), listIsOlder ? 400U : 900U);
    }
}

// An archive never replaces another: a second one within the same second takes the next name,
// and a list whose archive cannot be written keeps every element.
TEST_F(ElementStorage, archivesNeverReplaceEachOtherAndAFailedOneKeepsTheList) {
    Owner owner(dir.path());
    ASSERT_TRUE(owner.loadAndWait());
    const QDateTime now = QDateTime::currentDateTime();
    // Names of this second and the next are taken already, by earlier archives.
    for (int second = 0; second < 2; ++second) {
        QFile taken(dir.filePath(
            ElementStorageManager::archiveFileName(QStringLiteral("items.json"), now.addSecs(second))));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("{\"all\":[{\"kept\":true}]}");
    }
    owner.fill(2000);
    QSignalSpy archived(&owner.manager, &ElementStorageManager::archived);
    ASSERT_TRUE(owner.saveAndWait());
    ASSERT_EQ(archived.size(), 1);
    const QString name = archived.first().first().toString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("-2.json"))) << name.toStdString();
    for (int second = 0; second < 2; ++second) {
        const QString takenName =
            ElementStorageManager::archiveFileName(QStringLiteral("items.json"), now.addSecs(second));
        EXPECT_EQ(readFile(dir.filePath(takenName))["all"].size(), 1U) << "the earlier archive stays";
    }
    EXPECT_EQ(readFile(path())["all"].size(), 1000U);

    // An archive that cannot be written: the list keeps all its elements.
    QTemporaryDir fullDir;
    Owner failing(fullDir.path());
    ASSERT_TRUE(failing.loadAndWait());
    failing.fill(2000);
    // Every archive name of the coming seconds is a folder, so no archive can be renamed into place.
    for (int second = 0; second < 3; ++second) {
        for (int n = 1; n <= 100; ++n)
            QDir().mkpath(fullDir.filePath(ElementStorageManager::archiveFileName(
                QStringLiteral("items.json"), QDateTime::currentDateTime().addSecs(second), n)));
    }
    QSignalSpy failedArchive(&failing.manager, &ElementStorageManager::archived);
    ASSERT_TRUE(failing.saveAndWait());
    ASSERT_EQ(failedArchive.size(), 1);
    EXPECT_FALSE(failedArchive.first().at(1).toBool());
    EXPECT_EQ(readFile(fullDir.filePath(QStringLiteral("items.json")))["all"].size(), 2000U);
    EXPECT_EQ(failing.elements.size(), 2000U);
}

// A write that keeps failing (a folder in the file's place) is tried at the pace of the growing
// pause, however often the owner asks for a save meanwhile, as the POS's polls of a finished
// payment do; the retry then writes the newest elements.
TEST_F(ElementStorage, savesDuringTheRetryPauseWriteNothingEarlier) {
    using namespace std::chrono_literals;
    Owner owner(dir.path());
    ASSERT_TRUE(owner.loadAndWait());
    ASSERT_TRUE(QFile::remove(path()) && QDir().mkdir(path()));
    QSignalSpy saved(&owner.manager, &ElementStorageManager::saved);
    const auto poll = [&] {
        owner.manager.save();
        return !owner.manager.writeMutex();
    };

    // A pause longer than the test: a hundred saves meanwhile make no attempt at all.
    owner.manager.setFailedWriteRetryDelays(1h, 1h);
    owner.fill(3);
    owner.manager.save();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !saved.isEmpty() && !owner.manager.writeMutex(); }));
    EXPECT_FALSE(saved.first().first().toBool());
    EXPECT_TRUE(owner.manager.retryScheduled());
    for (int i = 0; i < 100; ++i) {
        owner.manager.save();
        ASSERT_TRUE(vn::test::waitUntil([&] { return !owner.manager.writeMutex(); }));
    }
    EXPECT_EQ(saved.size(), 1) << "write attempts during the pause";

    // Pauses of 50 ms doubling to 200 ms, a save asked for at every turn of the event loop for a
    // second: the attempts are those of the pauses (1 + 50, 100, 200, 200, ... ms), not of the saves.
    Owner paced(dir.path() + QStringLiteral("/paced"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/paced")));
    ASSERT_TRUE(paced.loadAndWait());
    const QString pacedFile = dir.filePath(QStringLiteral("paced/items.json"));
    ASSERT_TRUE(QFile::remove(pacedFile) && QDir().mkdir(pacedFile));
    paced.manager.setFailedWriteRetryDelays(50ms, 200ms);
    QSignalSpy attempts(&paced.manager, &ElementStorageManager::saved);
    int saves = 0;
    QElapsedTimer period;
    period.start();
    vn::test::waitUntil(
        [&] {
            paced.manager.save();
            ++saves;
            return period.elapsed() >= 1000;
        },
        5s);
    const qint64 elapsed = period.elapsed();
    // Pauses after the first three attempts sum to 350 ms; every later one takes 200 ms.
    const qint64 mostAttempts = 4 + std::max<qint64>(0, elapsed - 350) / 200 + 1;
    EXPECT_LE(attempts.size(), mostAttempts) << saves << " saves in " << elapsed << " ms";
    EXPECT_GE(attempts.size(), 1);

    // Once the file can be written, the retry catches up with the newest elements. A write that
    // took its elements before the fill may be the first to succeed, once the folder is gone:
    // the save that met it writes the five after it.
    paced.fill(5);
    ASSERT_TRUE(QDir().rmdir(pacedFile));
    ASSERT_TRUE(vn::test::waitUntil([&] {
        return poll() && paced.manager.lastWriteSucceeded() && readFile(pacedFile)["all"].size() == 5U;
    })) << "the file holds "
        << readFile(pacedFile)["all"].size() << " elements";
    EXPECT_FALSE(paced.manager.retryScheduled());
}

} // namespace
