// Test helper for the single-instance test: claims <data folder> with its lock in <lock folder>,
// prints "first", "another" or "unchecked", and then, when first, prints "front" for every
// request to come to the front, until it is killed.
#include "core/app/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    vn_vedavodo::SingleInstance instance(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const auto say = [](const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    switch (instance.claim()) {
    case vn_vedavodo::SingleInstance::Claim::first:
        say("first");
        break;
    case vn_vedavodo::SingleInstance::Claim::another:
        say("another");
        return 0;
    case vn_vedavodo::SingleInstance::Claim::unchecked:
        say("unchecked");
        return 0;
    }
    QObject::connect(&instance, &vn_vedavodo::SingleInstance::comeToFrontRequested, [&] { say("front"); });
    return QCoreApplication::exec();
}
