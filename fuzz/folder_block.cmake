valtoria_fuzz(fuzz_folder_block SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_block.cpp LINKS engine_file)
