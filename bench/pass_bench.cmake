# One pass of the supervision loop on the real platform, beside the /proc floor.
add_executable(sentor_bench_pass pass_bench.cpp)
target_link_libraries(sentor_bench_pass PRIVATE sentor_platform benchmark::benchmark)
target_compile_definitions(sentor_bench_pass PRIVATE
  SENTOR_FIXTURE_RUNTIME="$<TARGET_FILE:sentor-fixture-runtime>")
add_dependencies(sentor_bench_pass sentor-fixture-runtime)
