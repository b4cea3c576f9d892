valtoria_fuzz(fuzz_image_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bmp.cpp LINKS platform_image)
