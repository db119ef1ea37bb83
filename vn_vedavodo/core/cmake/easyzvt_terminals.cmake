# easyZVT driver wiring, the EC terminal registry and the secure store over the credential
# service. The method channels to the native side are the package vn_method_channel.
target_link_libraries(vn_vedavodo_core PUBLIC vn_easyzvt vn_method_channel Qt6Keychain::Qt6Keychain)

target_sources(vn_vedavodo_core PRIVATE
    entities/ec_terminal.h entities/ec_terminal.cpp
    services/ec_terminal_service.h services/ec_terminal_service.cpp
    security/keychain_secure_store.h security/keychain_secure_store.cpp
    security/secure_store_factory.h security/secure_store_factory.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(ec_terminal_tests
        tests/ec_terminal_test.cpp tests/ec_terminal_service_test.cpp)
    vn_add_core_test(keychain_secure_store_tests tests/keychain_secure_store_test.cpp tests/keychain_test_support.h)
    vn_add_core_test(keychain_unreachable_tests tests/keychain_unreachable_test.cpp tests/keychain_test_support.h)
endif()
