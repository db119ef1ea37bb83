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
    services/quit_check.h services/quit_check.cpp
    services/transaction_type_text.h services/transaction_type_text.cpp
    services/transaction_service.h services/transaction_service.cpp
    services/transaction_start_rules.h services/transaction_start_rules.cpp
    services/ui_texts.h services/ui_texts.cpp services/while_alive.h
    services/devices/payment_device.h services/devices/device_context.h
    services/devices/device_lane.h services/devices/device_lane.cpp
    services/devices/payment_devices.h services/devices/payment_devices.cpp
    services/devices/simulated_card_device.h services/devices/simulated_card_device.cpp
    services/devices/cash_recycler_device.h services/devices/cash_recycler_device.cpp
    services/devices/zvt_card_device.h services/devices/zvt_card_device.cpp
    services/devices/zvt_card_recovery.cpp services/devices/zvt_card_texts.cpp
    services/devices/zvt_card_serial.cpp
    services/devices/zvt_records.h services/devices/zvt_records.cpp
    storage/transaction_store.h storage/transaction_store.cpp
    storage/transaction_ledger.h storage/transaction_ledger.cpp)

if(VN_BUILD_TESTS)
    # The facade, each kind of device, and the parts that need no device (lane, ledger, start rules).
    vn_add_core_test(vn_transaction_tests tests/transaction_service_test.cpp tests/quit_check_test.cpp
                                          tests/transaction_test_bed.h)
    vn_add_core_test(vn_cash_recycler_device_tests tests/cash_recycler_device_test.cpp tests/transaction_test_bed.h)
    vn_add_core_test(vn_zvt_card_device_tests tests/zvt_card_device_test.cpp tests/transaction_test_bed.h)
    foreach(target IN ITEMS vn_transaction_tests vn_cash_recycler_device_tests vn_zvt_card_device_tests)
        target_link_libraries(${target} PRIVATE vn_zvt_simulator)
    endforeach()
    vn_add_core_test(vn_transaction_parts_tests tests/device_lane_test.cpp tests/transaction_ledger_test.cpp
                                                tests/transaction_start_rules_test.cpp tests/zvt_records_test.cpp)
    vn_add_core_test(vn_transaction_store_tests tests/transaction_store_test.cpp)
endif()
