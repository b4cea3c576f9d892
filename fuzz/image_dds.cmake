valtoria_fuzz(fuzz_image_dds SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_dds.cpp LINKS platform_image)
