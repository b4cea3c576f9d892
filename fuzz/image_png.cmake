valtoria_fuzz(fuzz_image_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_png.cpp LINKS platform_image)
