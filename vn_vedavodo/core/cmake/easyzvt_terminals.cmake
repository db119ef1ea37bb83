# easyZVT driver wiring, the EC terminal registry, the secure store over the credential service
# and the method channels to the native side.
target_link_libraries(vn_vedavodo_core PUBLIC vn_easyzvt Qt6Keychain::Qt6Keychain)

target_sources(vn_vedavodo_core PRIVATE
    entities/ec_terminal.h entities/ec_terminal.cpp
    services/ec_terminal_service.h services/ec_terminal_service.cpp
    security/keychain_secure_store.h security/keychain_secure_store.cpp
    security/secure_store_factory.h security/secure_store_factory.cpp
    platform/method_channel.h platform/method_channel.cpp
    platform/easyzvt_channel.h platform/easyzvt_channel.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(ec_terminal_tests
        tests/ec_terminal_test.cpp tests/ec_terminal_service_test.cpp tests/easyzvt_method_channel_test.cpp)
    vn_add_core_test(keychain_secure_store_tests tests/keychain_secure_store_test.cpp tests/keychain_test_support.h)
    vn_add_core_test(keychain_unreachable_tests tests/keychain_unreachable_test.cpp tests/keychain_test_support.h)
endif()
