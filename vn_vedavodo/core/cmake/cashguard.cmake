# CashGuard: configuration, devices, the Web API client and the status polling.
target_sources(vn_vedavodo_core PRIVATE
    entities/cash_guard_config.h entities/cash_guard_config.cpp
    entities/cash_guard_device.h entities/cash_guard_device.cpp
    entities/cash_guard_status.h entities/cash_guard_status.cpp
    services/cash_guard_service.h services/cash_guard_service.cpp
    services/cash_guard_client.cpp
    services/cash_guard_monitor.cpp
    services/cash_guard_status_subscription.h services/cash_guard_status_subscription.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(cash_guard_tests
        tests/cash_guard_entities_test.cpp
        tests/cash_guard_service_test.cpp
        tests/cash_guard_client_test.cpp
        tests/cash_guard_monitor_test.cpp
        tests/cash_guard_simulator_test.cpp)
    # The simulator program (tools/cashguard_simulator) for the integration tests; they are
    # skipped when it is not part of the build.
    target_compile_definitions(cash_guard_tests PRIVATE
        VN_CASHGUARD_SIMULATOR="$<$<TARGET_EXISTS:cashguard_simulator>:$<TARGET_FILE:cashguard_simulator>>")
endif()
