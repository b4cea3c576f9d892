valtoria_fuzz(fuzz_learning SOURCES ${CMAKE_CURRENT_LIST_DIR}/learning.cpp LINKS game_data)
