valtoria_fuzz(fuzz_net_envelope SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_envelope.cpp LINKS engine_net)
