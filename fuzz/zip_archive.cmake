valtoria_fuzz(fuzz_zip_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_archive.cpp LINKS engine_world)
