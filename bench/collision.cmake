# Tree build, rays and sphere sweeps on a 100,000-triangle mesh, and the
# library's commands on a scene of boxes and a tree; Bullet runs beside them
# on the same shapes when it is installed.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BULLET QUIET IMPORTED_TARGET bullet)
endif()
valtoria_bench(bench_collision SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision.cpp LINKS engine_collision engine_commands_collision)
if(BULLET_FOUND)
  target_link_libraries(bench_collision PRIVATE PkgConfig::BULLET)
  target_compile_definitions(bench_collision PRIVATE VALTORIA_BENCH_BULLET=1)
endif()
