# One pass of the host's lobby with nine clients on the null network: the
# players listed, nine requests read, the state sent to everybody.
valtoria_bench(bench_lobby SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby.cpp
  LINKS game_net game_data engine_net engine_commands engine_memblock engine_core platform_net platform GTest::gtest)
