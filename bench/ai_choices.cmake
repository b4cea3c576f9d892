# The computer player's three phase choices (politics, research, production)
# for ten computer majors on a full synthetic game.
valtoria_bench(bench_ai_choices SOURCES ${CMAKE_CURRENT_LIST_DIR}/ai_choices.cpp LINKS game_ai game_flow game_units)
