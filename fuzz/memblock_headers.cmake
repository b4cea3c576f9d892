valtoria_fuzz(fuzz_memblock_headers SOURCES ${CMAKE_CURRENT_LIST_DIR}/memblock_headers.cpp LINKS engine_memblock)
