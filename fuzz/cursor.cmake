valtoria_fuzz(fuzz_cursor SOURCES ${CMAKE_CURRENT_LIST_DIR}/cursor.cpp LINKS platform)
