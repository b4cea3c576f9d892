# The battle's whole frame on the real device offscreen (llvmpipe without a graphics card).
valtoria_bench(bench_battle_frame_gl SOURCES ${CMAKE_CURRENT_LIST_DIR}/battle_frame_gl.cpp
  LINKS valtoria_app game_battle3d game_units game_data)
