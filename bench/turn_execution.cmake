valtoria_bench(bench_turn_execution
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/turn_execution.cpp ${PROJECT_SOURCE_DIR}/tests/game/flow/headless_game.cpp
    ${PROJECT_SOURCE_DIR}/tests/game/flow/scenario_end.cpp
  LINKS valtoria_app game_flow game_units game_map)
target_compile_definitions(bench_turn_execution PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
