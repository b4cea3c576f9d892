# Member extraction from an archive of 2,000 members (50 MB), a directory of
# 10,000 entries, and the older decoders on their own; minizip runs beside
# the extraction when it is installed.
valtoria_bench(bench_zip_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_archive.cpp LINKS engine_world)
target_compile_definitions(bench_zip_archive PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MINIZIP QUIET IMPORTED_TARGET minizip)
  if(MINIZIP_FOUND)
    target_link_libraries(bench_zip_archive PRIVATE PkgConfig::MINIZIP)
    target_compile_definitions(bench_zip_archive PRIVATE VALTORIA_BENCH_MINIZIP=1)
  endif()
endif()
