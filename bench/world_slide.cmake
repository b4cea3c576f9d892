# Ellipsoid slides against 1,024 triangles and static line walks; Bullet's sphere sweep
# over the same triangles runs beside the slide when it is installed.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BULLET QUIET IMPORTED_TARGET bullet)
endif()
valtoria_bench(bench_world_slide SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_slide.cpp LINKS engine_world engine_object3d)
if(BULLET_FOUND)
  target_link_libraries(bench_world_slide PRIVATE PkgConfig::BULLET)
  target_compile_definitions(bench_world_slide PRIVATE VALTORIA_BENCH_BULLET=1)
endif()
