# The computer player's weight sets: the band search at its worst, and a first
# start that makes and writes every set of ten nations.
valtoria_bench(bench_ai_weights SOURCES ${CMAKE_CURRENT_LIST_DIR}/ai_weights.cpp
  LINKS game_ai game_flow game_units game_data engine_commands_core platform)
