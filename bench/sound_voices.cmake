valtoria_bench(bench_sound_voices SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_voices.cpp LINKS engine_sound platform_audio)
