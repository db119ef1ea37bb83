#pragma once

// Whether this program runs under AddressSanitizer: GCC says so with __SANITIZE_ADDRESS__, clang
// (before 16) only through __has_feature. A test whose figure the sanitizer distorts (resident
// memory held in its quarantine, answers too slow to fill the kernel's buffers) asks this.
namespace vn::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

} // namespace vn::test
