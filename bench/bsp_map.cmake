# A large map loaded from its archive (beside Irrlicht's loader when it is
# installed) and 5,000 shaders parsed.
valtoria_bench(bench_bsp_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_map.cpp LINKS engine_world)
find_path(IRRLICHT_INCLUDE irrlicht/irrlicht.h)
find_library(IRRLICHT_LIBRARY Irrlicht)
if(IRRLICHT_INCLUDE AND IRRLICHT_LIBRARY)
  target_sources(bench_bsp_map PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bsp_map_irrlicht.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bsp_map_irrlicht.cpp PROPERTIES COMPILE_OPTIONS "-std=c++17;-w")
  target_link_libraries(bench_bsp_map PRIVATE ${IRRLICHT_LIBRARY})
  target_compile_definitions(bench_bsp_map PRIVATE VALTORIA_BENCH_IRRLICHT=1)
endif()
