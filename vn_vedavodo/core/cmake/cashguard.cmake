# Sources and tests of this area: target_sources(vn_vedavodo_core PRIVATE …) and vn_add_core_test(…).
