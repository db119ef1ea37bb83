// Test helper: saves a growing numbered list into <folder>/items.json as fast as it can, until
// it is killed. Prints one line once the first save has started.
#include "core/storage/element_storage_manager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int start = std::atoi(argv[2]);
    std::vector<vn_json::Json> elements;
    vn_vedavodo::ElementStorageManager manager([&](const vn_json::Json& json) { elements.push_back(json); },
                                               QStringLiteral("items.json"), [&] { return elements; }, [] {},
                                               [&] { elements.clear(); }, folder);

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
        std::printf("saving\n");
        std::fflush(stdout);
    });
    QObject::connect(&manager, &vn_vedavodo::ElementStorageManager::saved, &app, [&](bool) { grow(); });
    manager.load();
    return QCoreApplication::exec();
}
