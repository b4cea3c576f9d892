valtoria_fuzz(fuzz_module_dat SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_dat.cpp LINKS game_battle3d)
