valtoria_fuzz(fuzz_image_pcx SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_pcx.cpp LINKS platform_image)
