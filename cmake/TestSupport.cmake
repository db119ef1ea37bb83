# vn_add_test(NAME SOURCES... LINKS... [GUI]) — a GoogleTest executable run through the shared
# test main, which starts the Qt application object and gives each test process fresh
# temporary HOME and XDG folders. It links the shared fakes (tests/fakes, vn_test_fakes).
function(vn_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES VN_TEST_PROGRAM ON)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE vn_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE vn_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} vn_test_fakes vn_options GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/test_main ${PROJECT_BINARY_DIR}/test_main)
