# Customer display: the socket service, the basket push reader and the sample payload.
target_sources(vn_vedavodo_core PRIVATE
    services/customer_display_service.h services/customer_display_service.cpp
    services/customer_display_sample_payload.h services/customer_display_sample_payload.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(customer_display_tests
        tests/customer_display_service_test.cpp
        tests/customer_display_basket_push_test.cpp
        tests/customer_display_sample_payload_test.cpp)
endif()
