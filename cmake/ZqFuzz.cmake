# ZQ_BUILD_FUZZ: the fuzz targets of fuzz/, built with clang's libFuzzer in a build folder of
# their own (tools/ci/fuzz.sh). Only the targets and what they link are built (the foundation, and
# the engine folders of the readers above it): the engine takes the fuzzer's coverage
# instrumentation on top of the sanitizers, and the targets link its driver.
option(ZQ_BUILD_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)
if(ZQ_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZQ_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ (tools/ci/fuzz.sh)")
  endif()
  if(NOT ZQ_SANITIZE)
    message(FATAL_ERROR "ZQ_BUILD_FUZZ runs with the sanitizers: leave ZQ_SANITIZE on")
  endif()
  # The smoke runs take the fuzzer's edge coverage only: comparison tracing, which lets a long
  # campaign guess the magic numbers of a format, is a quarter of the instrumented compile
  # (tools/ci/fuzz.sh --long configures the whole of -fsanitize=fuzzer-no-link).
  set(ZQ_FUZZ_COVERAGE_FLAGS "-fsanitize-coverage=inline-8bit-counters,indirect-calls,pc-table" CACHE STRING
      "Coverage instrumentation of the fuzz build's engine")
  separate_arguments(zq_fuzz_coverage UNIX_COMMAND "${ZQ_FUZZ_COVERAGE_FLAGS}")
  target_compile_options(zq_options INTERFACE ${zq_fuzz_coverage})
  # The test command runs each target for a second on its seeds: unoptimised, the engine
  # compiles in less than half the time and still reads every seed. A long campaign wants more
  # executions a second (tools/ci/fuzz.sh --long configures -O1).
  set(ZQ_FUZZ_OPT_FLAGS "-O0" CACHE STRING "Optimisation flags of the fuzz build's engine and targets")
  separate_arguments(ZQ_ENGINE_FLAGS UNIX_COMMAND "${ZQ_FUZZ_OPT_FLAGS}")
endif()

# ZQ_FUZZ_SMOKE: a clang sanitizer build with tests builds the fuzz targets too, over its own
# engine libraries (the targets' code alone takes the fuzzer's coverage instrumentation), and its
# ctest runs each for a moment on its seeds (label "fuzz"): every seed read with the sanitizers'
# checks, without a second build of the engine. A search for new faults wants the engine
# instrumented: that is build/fuzz's work (tools/ci/fuzz.sh).
option(ZQ_FUZZ_SMOKE "Build the fuzz targets in a clang sanitizer build with tests, for their smoke runs" ON)
set(ZQ_FUZZ_SMOKE_TARGETS OFF)
if(ZQ_FUZZ_SMOKE AND NOT ZQ_BUILD_FUZZ AND ZQ_SANITIZE AND ZQ_BUILD_TESTS)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(ZQ_FUZZ_SMOKE_TARGETS ON)
  else()
    message(STATUS "The fuzz targets' smoke runs need clang: this ${CMAKE_CXX_COMPILER_ID} build goes without them")
  endif()
endif()
