valtoria_bench(bench_sprite_draw SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_draw.cpp LINKS engine_sprite engine_image platform_image)
