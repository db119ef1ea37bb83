// Test helper for the crash tests, killed by the test at chosen moments.
//   <folder> <start>          saves a growing numbered list into <folder>/items.json as fast as it
//                             can, until it is killed; prints "saving" once the first save has started.
//   <folder> archive          loads <folder>/items.json (newest first, ids in "id"), adds one element
//                             in front and saves once, which archives; prints "saving" as the save
//                             starts and "saved" when it has ended.
#include "core/storage/element_storage_manager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool archive = std::string(argv[2]) == "archive";
    const int start = archive ? 0 : std::atoi(argv[2]);
    std::vector<vn_json::Json> elements;
    vn_vedavodo::ElementStorageManager manager([&](const vn_json::Json& json) { elements.push_back(json); },
                                               QStringLiteral("items.json"), [&] { return elements; }, [] {},
                                               [&] { elements.clear(); }, folder);
    manager.setElementId([](const vn_json::Json& json) { return json.value("id", std::string()); });

    if (archive) {
        bool started = false;
        QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::loaded, &app, [&] {
            if (started)
                return; // the owner gives up what went to the archive
            started = true;
            elements.insert(elements.begin(), vn_json::Json{{"id", "t" + std::to_string(elements.size())},
                                                            {"text", std::string(2000, 'x')}});
            manager.save();
            say("saving");
        });
        QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::saved, &app, [&](bool) {
            say("saved");
            QCoreApplication::quit();
        });
        manager.load();
        return QCoreApplication::exec();
    }

    const auto grow = [&] {
        const int next = static_cast<int>(elements.size());
        // A receipt-sized payload makes each write take long enough to be cut in the middle.
        elements.push_back(vn_json::Json{{"n", next}, {"text", std::string(2000, 'x')}});
        manager.save();
    };
    QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::loaded, &app, [&] {
        if (static_cast<int>(elements.size()) < start)
            std::fprintf(stderr, "file holds %zu elements, expected at least %d\n", elements.size(), start);
        grow();
        say("saving");
    });
    QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::saved, &app, [&](bool) { grow(); });
    manager.load();
    return QCoreApplication::exec();
}
