#pragma once

#include "core/security/secure_store.h"

#include <memory>

namespace vn_vedavodo {

// The secure store of this platform: the credential service through QtKeychain.
[[nodiscard]] std::unique_ptr<SecureStore> createSecureStore();

} // namespace vn_vedavodo
