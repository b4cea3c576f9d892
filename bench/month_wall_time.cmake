valtoria_bench(bench_month_wall_time
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/month_wall_time.cpp ${PROJECT_SOURCE_DIR}/tests/app/program_process.cpp)
valtoria_test_program(bench_month_wall_time VALTORIA_PROGRAM valtoria)
target_include_directories(bench_month_wall_time PRIVATE ${PROJECT_SOURCE_DIR})
