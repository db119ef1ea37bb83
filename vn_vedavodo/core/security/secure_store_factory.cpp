#include "core/security/secure_store_factory.h"

#include "core/security/keychain_secure_store.h"

namespace vn_vedavodo {

std::unique_ptr<SecureStore> createSecureStore() {
    // QtKeychain serves every platform the app runs on (keychain on macOS, Secret Service on Linux).
    return std::make_unique<KeychainSecureStore>();
}

} // namespace vn_vedavodo
