// save() and load() of 1999 finished card transactions with receipt texts, beside a plain write
// of the same bytes to the same folder in the same run.
#include "core/storage/element_storage_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

using vn_json::Json;

// The running number makes each record distinct while all ids keep one length: the last group is
// 100000000000 plus i, so i = 7 gives 100000000007 and i = 1998 gives 100000001998.
Json cardTransaction(int i) {
    const std::string receipt = "Kundenbeleg\nQuellmark Unternehmensberatung\nMastercard-TESTZAHLUNG\nTID: "
                                "20261215104512\nBetrag: 12.50\nZahlung erfolgt\n";
    // This text goes into the record twice, as drucktext2 and as haendlerbeleg, so its length
    // weighs double in the bytes of every transaction.
    const std::string merchant =
        "Händlerbeleg\nQuellmark Unternehmensberatung\nMastercard-TESTZAHLUNG\nTID: "
        "20261215104512\nBetrag: 12.50\nZahlung erfolgt\n\n\n\n______________________\n"
        "Unterschrift\n";
    return Json{{"transactionId", "3f1c2a40-9c1d-11ef-8a2b-" + std::to_string(100000000000 + i)},
                {"timeCreated", "2026-12-15T10:45:12.345"},
                {"startRequest",
                 {{"id", "Bestellung-" + std::to_string(i)},
                  {"terminalId", "1a2b3c4d-9c1d-11ef-8a2b-0242ac120002"},
                  {"price", 1250},
                  {"type", "payment"},
                  {"cashPoint", 1},
                  {"transactionId", 0}}},
                {"terminal",
                 {{"terminalId", "1a2b3c4d-9c1d-11ef-8a2b-0242ac120002"},
                  {"name", "Kasse 1"},
                  {"kasseNr", 1},
                  {"com", "IP"},
                  {"comSpeed", 9600},
                  {"comStop", 1},
                  {"ip", "192.0.2.10"},
                  {"port", 20007},
                  {"typ", 12},
                  {"kasseDruck", true}}},
                {"cashGuardDevice", nullptr},
                {"finalStatusResponse",
                 {{"id", "Bestellung-" + std::to_string(i)},
                  {"status", "success"},
                  {"transactionId", 20261215104512},
                  {"message", ""},
                  {"kasseDruck", true},
                  {"canPrint", true},
                  {"drucktext", receipt},
                  {"drucktext2", merchant},
                  {"haendlerbeleg", merchant}}}};
}

std::vector<Json> transactions() {
    std::vector<Json> list;
    for (int i = 0; i < 1999; ++i)
        list.push_back(cardTransaction(i));
    return list;
}

// Runs the event loop until `done` holds.
template <typename Predicate> void spin(Predicate done) {
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. There is no overall time limit: use it only for a condition that the event loop will
    // bring about.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Saves once per iteration and waits for the write to end.
void measureSaves(benchmark::State& state, vn_vedavodo::ElementStorageManager& manager) {
    int saves = 0;
    // The signal's bool is ignored, so either value ends the wait. The lambda refers to a local of
    // this function, so the manager must not signal after the function has returned.
    QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::saved, [&](bool) { ++saves; });
    for (auto _ : state) {
        // Read before save() so that a signal sent from inside the call would count too: with
        // before = 3, the next signal makes saves 4 and ends the wait.
        const int before = saves;
        manager.save();
        spin([&] { return saves > before; });
    }
    // The file size is read once, after the timed loop, and stands for every iteration. That holds
    // because each save hands over the same elements, and the caller's folder still exists here.
    state.SetBytesProcessed(state.iterations() * QFile(manager.filePath()).size());
}

void BM_ElementStorageSave(benchmark::State& state) {
    // Declared before the manager and therefore destroyed after it, so the folder is removed only
    // when the manager is gone. The element list outlives the manager in the same way.
    QTemporaryDir dir;
    const std::vector<Json> elements = transactions();
    vn_vedavodo::ElementStorageManager manager([](const Json&) {}, QStringLiteral("transactions.json"),
                                               [&] { return elements; }, [] {}, [] {}, dir.path());
    measureSaves(state, manager);
}

// As the transaction store saves: it keeps each transaction's JSON text and hands the texts over.
void BM_ElementStorageSaveKeptTexts(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<std::string> texts;
    // The texts are made before measureSaves() starts its loop, so turning the elements into JSON
    // is not part of the measured time.
    for (const Json& element : transactions())
        texts.push_back(vn_json::dumpJson(element));
    vn_vedavodo::ElementStorageManager manager([](const Json&) {}, QStringLiteral("transactions.json"),
                                               [] { return std::vector<Json>(); }, [] {}, [] {}, dir.path());
    // The constructor's element getter returns an empty list, so the content comes from this
    // callback, which must be set before the first save. It returns a copy of the whole list on
    // each call.
    manager.setElementTexts([&] { return texts; });
    measureSaves(state, manager);
}

void BM_ElementStorageLoad(benchmark::State& state) {
    QTemporaryDir dir;
    {
        // The block ends the life of the QFile, which closes it and writes out its buffer before
        // the first load opens the same path.
        const std::vector<Json> elements = transactions();
        QFile file(dir.filePath(QStringLiteral("transactions.json")));
        file.open(QIODevice::WriteOnly);
        // One object with the single key "all" holding the array of elements; plainWrite() builds
        // its text in the same form.
        Json all{{"all", elements}};
        file.write(QByteArray::fromStdString(vn_json::dumpJson(all)));
    }
    for (auto _ : state) {
        std::size_t count = 0;
        bool loaded = false;
        // Each iteration builds a new manager, so its construction and destruction are timed along
        // with load(). The callbacks count the elements, set the flag that ends the wait, and put
        // the count back to zero.
        vn_vedavodo::ElementStorageManager manager(
            [&](const Json&) { ++count; }, QStringLiteral("transactions.json"),
            [] { return std::vector<Json>(); }, [&] { loaded = true; }, [&] { count = 0; }, dir.path());
        manager.load();
        spin([&] { return loaded; });
        benchmark::DoNotOptimize(count);
    }
}

// The same bytes that save() writes, written with one plain write (and with fsync).
void plainWrite(benchmark::State& state, bool sync) {
    QTemporaryDir dir;
    Json all{{"all", transactions()}};
    // Built outside the loop, so only opening, writing and closing the file are timed, not the
    // JSON output.
    const std::string text = vn_json::dumpJson(all);
    const QString path = dir.filePath(QStringLiteral("plain.json"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.data(), static_cast<qint64>(text.size()));
        // Empties QFile's own buffer into the operating system. It must come before fsync, which
        // can only force out data the kernel already has.
        file.flush();
        if (sync)
            ::fsync(file.handle());
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_PlainWrite(benchmark::State& state) {
    plainWrite(state, false);
}

void BM_PlainWriteFsync(benchmark::State& state) {
    plainWrite(state, true);
}

// Real time is used because waiting for the disk or for a signal takes wall time but hardly any
// CPU time of this thread.
BENCHMARK(BM_ElementStorageSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElementStorageSaveKeptTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElementStorageLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before the benchmarks run, since spin() processes events
    // through it; app.exec() is not needed.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
