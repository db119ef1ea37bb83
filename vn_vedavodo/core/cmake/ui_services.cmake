# Services behind the window shell's switches, and the guard against a second app on one data folder.
target_sources(vn_vedavodo_core PRIVATE
    app/single_instance.h app/single_instance.cpp
    services/autostart_entry.h services/autostart_entry.cpp
    services/autostart_service.h services/autostart_service.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(vn_ui_services_tests tests/autostart_service_test.cpp tests/single_instance_test.cpp)
    # A child process for the single-instance test: holds the data folder until it is killed.
    add_executable(single_instance_child tests/single_instance_child.cpp)
    target_link_libraries(single_instance_child PRIVATE vn_vedavodo_core vn_options)
    add_dependencies(vn_ui_services_tests single_instance_child)
    target_compile_definitions(vn_ui_services_tests PRIVATE
        VN_SINGLE_INSTANCE_CHILD="$<TARGET_FILE:single_instance_child>")
endif()
