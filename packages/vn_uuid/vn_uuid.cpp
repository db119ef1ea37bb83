/*
 * Joins the UUID generator to the settings, which hold one node byte per key.
 */
#include "vn_uuid/vn_uuid.h"

#include <QRandomGenerator>

namespace vn_uuid {

VnUuid::VnUuid(vn_storage_repository::VnStorageRepository& repository, UuidV1Generator::Clock clock)
    : _generator(std::move(clock))
    , _repository(repository) {}

UuidV1Generator::Node VnUuid::nodeId() {
    UuidV1Generator::Node node{};
    for (std::size_t i = 0; i < node.size(); ++i) {
        const QString key = QStringLiteral("uuid_nodeid_b") + QString::number(i);
        // Zero is a valid byte, so -1 stands for "not chosen". The value is read again below, so
        // the byte used is the one the repository now holds.
        if (_repository.initAndGetInt(key, -1) < 0)
            (void)_repository.setInt(key, QRandomGenerator::system()->bounded(256));
        node[i] = static_cast<std::uint8_t>(_repository.initAndGetInt(key, 0) & 0xff);
    }
    return node;
}

QString VnUuid::v1() {
    return _generator.generate(nodeId());
}

} // namespace vn_uuid
