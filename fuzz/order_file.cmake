valtoria_fuzz(fuzz_order_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/order_file.cpp LINKS game_data)
