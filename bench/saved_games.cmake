# The save screen's frame with 50 used rows at 1024 x 768 and the saved-game
# list's read and write (bars: 3 ms a frame on llvmpipe, 1 ms a read or write).
valtoria_bench(bench_saved_games SOURCES ${CMAKE_CURRENT_LIST_DIR}/saved_games.cpp LINKS valtoria_app game_map platform)
target_compile_definitions(bench_saved_games PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
