find_package(CURL REQUIRED)
valtoria_bench(bench_ftp_transfer SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftp_transfer.cpp
  LINKS engine_commands_ftp engine_ftp engine_core platform CURL::libcurl)
target_include_directories(bench_ftp_transfer PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_ftp_transfer PRIVATE VALTORIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
