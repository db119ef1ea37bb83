if(VN_BUILD_TESTS)
    vn_add_core_test(vn_vedavodo_core_tests tests/element_storage_manager_test.cpp tests/globals_test.cpp)
    vn_add_core_test(vn_stored_files_tests tests/stored_files_test.cpp)
    vn_add_core_test(vn_log_file_tests tests/log_file_test.cpp)
    vn_add_core_test(vn_setting_keys_tests tests/setting_keys_test.cpp tests/ui_language_test.cpp)

    # A child process for the crash test: saves a growing list until it is killed.
    add_executable(element_storage_crash_child tests/element_storage_crash_child.cpp)
    target_link_libraries(element_storage_crash_child PRIVATE vn_vedavodo_core vn_options)
    add_dependencies(vn_vedavodo_core_tests element_storage_crash_child)
    target_compile_definitions(vn_vedavodo_core_tests PRIVATE
        VN_CRASH_CHILD="$<TARGET_FILE:element_storage_crash_child>")
endif()
