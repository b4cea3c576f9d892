valtoria_fuzz(fuzz_sound_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_decode.cpp LINKS platform_audio)
