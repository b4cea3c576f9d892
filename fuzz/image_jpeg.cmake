valtoria_fuzz(fuzz_image_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_jpeg.cpp LINKS platform_image)
