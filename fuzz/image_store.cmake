valtoria_fuzz(fuzz_image_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_store.cpp LINKS engine_image)
