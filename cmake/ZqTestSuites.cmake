# zq_add_test_suites(<target>): one ctest entry per GoogleTest suite of the
# program, found when ctest starts (the program lists its tests).  A suite
# shares one process, so its tests pay the program's start-up once; suites stay
# apart, as the global services need.
function(zq_add_test_suites target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"set(ZQ_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(ZQ_SUITE_PREFIX ${target})
set(ZQ_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/ZqListSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
