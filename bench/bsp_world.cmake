# Drawing a map of about 20,000 faces at 800 x 600 on the GL device, and probe
# sweeps through it; the arena that tools/bspmap/make_maps.py writes (about
# 5,000 faces with multi-stage shaders, blended water and patches) loaded and
# drawn, and the arena under many shader stages drawn, beside Irrlicht's
# loader and frames of the same archives when it is installed (its frames need
# an X display).
valtoria_bench(bench_bsp_world SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_world.cpp LINKS engine_world)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  set(arena_map ${CMAKE_BINARY_DIR}/bench/arena.pk3)
  add_custom_command(OUTPUT ${arena_map}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/bspmap/make_maps.py --arena ${arena_map}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/bspmap/make_maps.py VERBATIM)
  # The same arena with many shader stages over its floor and ceiling, and lava pools.
  set(stages_map ${CMAKE_BINARY_DIR}/bench/stages/arena.pk3)
  add_custom_command(OUTPUT ${stages_map}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bench/stages
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/bspmap/make_maps.py --stages ${stages_map}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/bspmap/make_maps.py VERBATIM)
  add_custom_target(bench_arena_map DEPENDS ${arena_map} ${stages_map})
  add_dependencies(bench_bsp_world bench_arena_map)
  target_compile_definitions(bench_bsp_world PRIVATE VALTORIA_ARENA_MAP="${arena_map}"
                             VALTORIA_STAGES_MAP="${stages_map}")
endif()
valtoria_bench_peer(bench_bsp_world PEER irrlicht SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_map_irrlicht.cpp)
