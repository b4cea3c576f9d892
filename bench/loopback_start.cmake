# The start of a whole network game on 127.0.0.1: from the host's START until
# the host and its two clients (net_game_player processes) stand in the
# sample scenario's first order entry.
if(VALTORIA_TESTS)
  valtoria_bench(bench_loopback_start
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopback_start.cpp ${PROJECT_SOURCE_DIR}/tests/game/net/peers/loopback_game.cpp
    LINKS game_data platform_net platform)
  target_include_directories(bench_loopback_start PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(bench_loopback_start net_game_player)
  target_compile_definitions(bench_loopback_start PRIVATE NET_GAME_PLAYER_PROGRAM="$<TARGET_FILE:net_game_player>")
endif()
