valtoria_fuzz(fuzz_image_tga SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_tga.cpp LINKS platform_image)
