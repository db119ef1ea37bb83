# Services behind the window shell's switches.
target_sources(vn_vedavodo_core PRIVATE
    services/autostart_service.h services/autostart_service.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(vn_ui_services_tests tests/autostart_service_test.cpp)
endif()
