target_sources(vn_vedavodo_core PRIVATE
    entities/transaction_records.h entities/transaction_records.cpp
    services/http_service.h services/http_service.cpp
    services/pos_request_reader.h services/pos_request_reader.cpp)
target_link_libraries(vn_vedavodo_core PUBLIC Qt6::HttpServer vn_zvt)

if(VN_BUILD_TESTS)
    vn_add_core_test(vn_pos_tests tests/transaction_records_test.cpp tests/http_service_test.cpp
                                  tests/http_connection_rules_test.cpp)
endif()

target_sources(vn_vedavodo_core PRIVATE
    entities/transaction.h entities/transaction.cpp
    services/cash_outcome.h services/cash_outcome.cpp
    services/transaction_service.h services/transaction_service.cpp
    services/transaction_service_zvt.cpp services/while_alive.h
    storage/transaction_store.h storage/transaction_store.cpp)

if(VN_BUILD_TESTS)
    vn_add_core_test(vn_transaction_tests tests/transaction_service_test.cpp)
    target_link_libraries(vn_transaction_tests PRIVATE vn_zvt_simulator)
    vn_add_core_test(vn_transaction_store_tests tests/transaction_store_test.cpp)
endif()
