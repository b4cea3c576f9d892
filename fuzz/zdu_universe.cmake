valtoria_fuzz(zdu_universe SOURCES ${CMAKE_CURRENT_LIST_DIR}/zdu_universe.cpp LINKS engine_world engine_object3d)
