valtoria_bench(bench_remote_calls SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_calls.cpp
  LINKS valtoria_app game_net game_data)
