# ZQ_BUILD_TSAN: the ThreadSanitizer build of the foundation's threaded tests and the stress
# programs, in a build folder of its own (tools/ci/tsan.sh builds the zq_tsan target in build/tsan,
# and nothing else of the engine). ThreadSanitizer does not mix with AddressSanitizer.
option(ZQ_BUILD_TSAN "Build the foundation's threaded tests with ThreadSanitizer (tools/ci/tsan.sh)" OFF)
if(ZQ_BUILD_TSAN)
  if(ZQ_SANITIZE)
    message(FATAL_ERROR "ZQ_BUILD_TSAN takes ThreadSanitizer alone: configure with -DZQ_SANITIZE=OFF (tools/ci/tsan.sh)")
  endif()
  target_compile_options(zq_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zq_options INTERFACE -fsanitize=thread)
  set(ZQ_ENGINE_FLAGS -O1)
endif()
