# Run by ctest (through TEST_INCLUDE_FILES): lists the suites of one test
# program and adds a test per suite.  ZQ_SUITE_PROGRAM, ZQ_SUITE_PREFIX and
# ZQ_SUITE_DIR are set by the including file.
if(NOT EXISTS "${ZQ_SUITE_PROGRAM}")
  add_test(${ZQ_SUITE_PREFIX}.NOT_BUILT "${ZQ_SUITE_PROGRAM}")
  return()
endif()
# The listing skips the leak check at exit (a third of an unoptimised program's start under the
# sanitizers); the suites' own runs keep it. The environment is ctest's, so it is put back.
set(zq_asan_defined 0)
if(DEFINED ENV{ASAN_OPTIONS})
  set(zq_asan_defined 1)
endif()
set(zq_asan_options "$ENV{ASAN_OPTIONS}")
set(ENV{ASAN_OPTIONS} "${zq_asan_options}:detect_leaks=0")
execute_process(COMMAND "${ZQ_SUITE_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${ZQ_SUITE_DIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc
                TIMEOUT 60)
if(zq_asan_defined)
  set(ENV{ASAN_OPTIONS} "${zq_asan_options}")
else()
  unset(ENV{ASAN_OPTIONS})
endif()
if(NOT rc EQUAL 0)
  message(WARNING "${ZQ_SUITE_PROGRAM} --gtest_list_tests failed (${rc}): ${errors}")
  add_test(${ZQ_SUITE_PREFIX}.LIST_FAILED "${ZQ_SUITE_PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', perhaps followed
  # by a "# TypeParam = ..." remark; test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    add_test(${ZQ_SUITE_PREFIX}.${suite} "${ZQ_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties(${ZQ_SUITE_PREFIX}.${suite} PROPERTIES
                         WORKING_DIRECTORY "${ZQ_SUITE_DIR}" LABELS unit)
    if(ZQ_SUITE_ENVIRONMENT)
      set_tests_properties(${ZQ_SUITE_PREFIX}.${suite} PROPERTIES ENVIRONMENT "${ZQ_SUITE_ENVIRONMENT}")
    endif()
    # Suites named "Xvfb..." start an X server of their own and run the program again there, on
    # the GL driver: the same dynamic TLS as the GL suites below.
    if(suite MATCHES "^Xvfb")
      set_tests_properties(${ZQ_SUITE_PREFIX}.${suite} PROPERTIES RESOURCE_LOCK xvfb
                           ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
    endif()
    # llvmpipe draws in the calling thread: no rasteriser threads still winding down when the
    # leak check stops the world at exit (its tracer crashed on them under load). The tracer also
    # crashed reading the dynamic TLS of the GL driver, unloaded before exit: the sanitizer does
    # not track dynamic TLS in these suites (intercept_tls_get_addr=0).
    if(ZQ_SUITE_GL AND suite MATCHES "^GL")
      set_tests_properties(${ZQ_SUITE_PREFIX}.${suite} PROPERTIES
                           ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LIBGL_ALWAYS_SOFTWARE=1;LP_NUM_THREADS=0;LSAN_OPTIONS=suppressions=${ZQ_SUITE_LSAN_X11}"
                           ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
    endif()
    # The suites whose result can differ with the window system run under Xvfb too.
    list(FIND ZQ_SUITE_XVFB "${suite}" xvfb_at)
    if(ZQ_SUITE_GL AND suite MATCHES "^GL" AND NOT xvfb_at EQUAL -1)
      # xvfb-run -a races when started in parallel: one at a time.
      add_test(${ZQ_SUITE_PREFIX}.xvfb.${suite} xvfb-run -a -s "-screen 0 1280x1024x24"
               env SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0
               "LSAN_OPTIONS=suppressions=${ZQ_SUITE_LSAN_X11}"
               "${ZQ_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
      set_tests_properties(${ZQ_SUITE_PREFIX}.xvfb.${suite} PROPERTIES
                           WORKING_DIRECTORY "${ZQ_SUITE_DIR}" LABELS unit RESOURCE_LOCK xvfb
                           ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
    endif()
  endif()
endforeach()
