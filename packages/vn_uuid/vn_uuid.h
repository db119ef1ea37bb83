#pragma once

#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/uuid_v1_generator.h"

namespace vn_uuid {

// Makes the app's identifiers: version-1 UUIDs whose node bytes are chosen at random once per
// installation and kept in the settings "uuid_nodeid_b0" … "uuid_nodeid_b5".
class VnUuid final {
public:
    explicit VnUuid(vn_storage_repository::VnStorageRepository& repository,
                    UuidV1Generator::Clock clock = {});

    [[nodiscard]] QString v1();
    [[nodiscard]] UuidV1Generator::Node nodeId();

private:
    UuidV1Generator _generator;
    vn_storage_repository::VnStorageRepository& _repository;
};

} // namespace vn_uuid
