valtoria_fuzz(fuzz_file_block SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_block.cpp LINKS engine_file)
