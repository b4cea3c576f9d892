valtoria_bench(bench_state_upload SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_upload.cpp
  ${PROJECT_SOURCE_DIR}/tests/game/units/movement/sample_scenario.cpp
  LINKS game_net game_data game_units engine_memblock engine_net engine_commands engine_core platform_net platform
  GTest::gtest)
if(TARGET bench_state_upload)
  target_include_directories(bench_state_upload PRIVATE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/tests/game/units/movement)
endif()
