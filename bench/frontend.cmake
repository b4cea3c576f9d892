# A front-end frame (background copy, texts, buttons, sprites) at two display
# sizes beside SDL2's surface blit of the same picture, the end-of-game
# screen's and the host lobby's frames (their backgrounds one textured quad),
# and the stretch of a screen background (bars: 3 ms a frame, 30 ms a
# stretch, on llvmpipe).
valtoria_bench(bench_frontend SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend.cpp LINKS valtoria_app game_map game_net platform)
target_compile_definitions(bench_frontend PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
