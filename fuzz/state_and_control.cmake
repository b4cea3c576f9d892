valtoria_fuzz(fuzz_state_and_control SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_and_control.cpp
  LINKS game_net game_data engine_memblock engine_commands engine_core platform)
