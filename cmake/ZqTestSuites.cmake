# zq_add_test_suites(<target> [GL]): one ctest entry per GoogleTest suite of the
# program, found when ctest starts (the program lists its tests).  A suite
# shares one process, so its tests pay the program's start-up once; suites stay
# apart, as the global services need.
#
# With GL, the suites whose names begin with "GL" draw through OpenGL: they run
# headless on the offscreen driver (EGL, software rendering); those of
# ZQ_XVFB_GL_SUITES, whose result can differ with the window system, run once
# more under Xvfb on the x11 driver (GLX), as <target>.xvfb.<suite>.
#
# With ENVIRONMENT, every suite runs with those variables ("NAME=value" each).
function(zq_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GL" "" "ENVIRONMENT")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(gl 0)
  if(arg_GL)
    set(gl 1)
  endif()
  file(GENERATE OUTPUT ${script} CONTENT
"set(ZQ_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(ZQ_SUITE_PREFIX ${target})
set(ZQ_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ZQ_SUITE_GL ${gl})
set(ZQ_SUITE_XVFB [==[${ZQ_XVFB_GL_SUITES}]==])
set(ZQ_SUITE_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(ZQ_SUITE_LSAN_X11 [==[${PROJECT_SOURCE_DIR}/tests/support/gl/lsan_x11.supp]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/ZqListSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
