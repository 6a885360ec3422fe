# Third-party code comes from Debian packages (tools/ci/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# The standard library is libstdc++ whatever the compiler: libc++ demangles names differently.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <cstddef>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() { return 0; }" ZQ_HAVE_LIBSTDCXX)
if(NOT ZQ_HAVE_LIBSTDCXX)
  message(FATAL_ERROR "The engine builds with libstdc++ only (no -stdlib=libc++)")
endif()
if(ZQ_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "This sanitizer build compiles with ${CMAKE_CXX_COMPILER_ID}; the test command's "
                  "compiles with clang (configure a fresh build folder, or name clang++ with -DCMAKE_CXX_COMPILER)")
endif()

# Options every engine, test and benchmark target shares. The test command's builds make every
# warning an error (ZQ_WERROR), on both compilers; a build of one's own may keep them warnings.
add_library(zq_options INTERFACE)
target_compile_options(zq_options INTERFACE -Wall -Wextra -ffp-contract=off)
option(ZQ_WERROR "Make compiler warnings errors" OFF)
if(ZQ_WERROR)
  target_compile_options(zq_options INTERFACE -Werror)
endif()
target_link_libraries(zq_options INTERFACE
  Threads::Threads ZLIB::ZLIB Boost::headers PkgConfig::MINIZIP PkgConfig::LIBDEFLATE)
# A compiler takes the engine's precompiled header only in a file compiled with the same thread
# support (GCC: the _REENTRANT that -pthread defines), which the sound library's flags turn on:
# every file has it.
target_compile_options(zq_options INTERFACE -pthread)
# In a unity build every source is an included file, for which GCC warns about a class deriving
# from one of an anonymous namespace (a test's fixture) as if it were in a header.
if(ZQ_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zq_options INTERFACE -Wno-subobject-linkage)
endif()

# The linker of every program: lld links the sanitizer build's programs in about a quarter less
# CPU time than gold, and gold in about half that of the default linker; a machine without the
# first takes the next. Empty keeps the compiler's default.
set(ZQ_LINKER "lld;gold" CACHE STRING
    "Linkers to try for every program, best first (bfd, gold, lld; empty: the compiler's default)")
foreach(linker IN LISTS ZQ_LINKER)
  find_program(ZQ_LINKER_PROGRAM_${linker} ld.${linker})
  if(ZQ_LINKER_PROGRAM_${linker})
    target_link_options(zq_options INTERFACE -fuse-ld=${linker})
    break()
  endif()
  message(STATUS "ld.${linker} not found")
endforeach()

# Debug information costs compile and link time; line tables are enough for
# sanitizer reports.  Set ZQ_DEBUG_INFO=-g for a debugging session.
set(ZQ_DEBUG_INFO "-g1" CACHE STRING "Debug information flag of the Debug build")
set(CMAKE_CXX_FLAGS_DEBUG "${ZQ_DEBUG_INFO}")
set(CMAKE_C_FLAGS_DEBUG "${ZQ_DEBUG_INFO}")

# ZQ_ENGINE_FLAGS: extra compile flags of the engine libraries and programs. The sanitizer build
# leaves the engine unoptimised by default: optimising it under the sanitizers costs a sixth more
# compile time (twice as much for the registrations, which instantiate the meta operations of
# every class they describe), and a test run, spent starting programs and in the software
# rasteriser, takes no longer without it.
set(ZQ_ENGINE_FLAGS "")
set(ZQ_SAN_OPT_FLAGS "-O0" CACHE STRING "Optimisation flags of the engine in the sanitizer build")
if(ZQ_SANITIZE)
  set(ZQ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # A target with ZQ_UNSANITIZED_CODE set compiles its own code without the checks, and still links
  # with the sanitizers' run-time for the engine libraries it calls (the benchmarks: bench/).
  string(REPLACE "," "$<COMMA>" san_flags "${ZQ_SAN_FLAGS}")
  target_compile_options(zq_options INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:ZQ_UNSANITIZED_CODE>>,-fno-omit-frame-pointer,${san_flags}>")
  target_link_options(zq_options INTERFACE ${ZQ_SAN_FLAGS})
  # clang's AddressSanitizer checks each load and store through a call to its run-time instead of
  # inline code: the same checks, in about a twentieth less compile time for the unoptimised engine
  # and tests (less code to generate), for a few hundredths more run time in engine code. The fuzz
  # build (ZQ_BUILD_FUZZ), whose long runs are about executions a second, keeps the inline checks.
  if(NOT ZQ_BUILD_FUZZ)
    target_compile_options(zq_options INTERFACE
      "$<$<AND:$<CXX_COMPILER_ID:Clang>,$<NOT:$<BOOL:$<TARGET_PROPERTY:ZQ_UNSANITIZED_CODE>>>>:-fsanitize-address-outline-instrumentation>")
  endif()
  separate_arguments(ZQ_ENGINE_FLAGS UNIX_COMMAND "${ZQ_SAN_OPT_FLAGS}")
endif()

# Every program of the sanitizer build links at fixed addresses. Its test and benchmark programs
# start hundreds of times per run, the game a few dozen times (the sample and its bad-input
# starts), and position-independent they spend a fifth to a third of their start-up applying their
# relative relocations (the game has nearly two million); nothing of this build is shipped.
if(ZQ_SANITIZE)
  target_link_options(zq_options INTERFACE -no-pie)
endif()

# The window system and OpenGL: SDL2 for the window, its context and display modes; the GL
# vendor-neutral libraries for OpenGL and GLX (the render device loads its entry points through
# SDL; GLX answers the video-memory question).
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)

# Sound: OpenAL Soft for output (EFX reverb, the loopback device of unattended runs and tests);
# libsndfile (wav, aif, ogg, flac, mp3), libvorbisfile, libopenmpt and fluidsynth for decoding;
# Speex for voice.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
# Flags of the window and sound libraries' packages that a C++ build does without: SDL2's
# _REENTRANT (glibc ignores it) and fluidsynth's _DEFAULT_SOURCE and _XOPEN_SOURCE=600 (a C++
# compiler defines _GNU_SOURCE, which implies the first and raises the second to 700 whatever the
# command line says). Left in, they only make the files of the folders that use those libraries
# refuse the engine's precompiled header.
foreach(target SDL2::SDL2 PkgConfig::FLUIDSYNTH PkgConfig::OPENAL PkgConfig::SNDFILE PkgConfig::VORBISFILE
               PkgConfig::SPEEX PkgConfig::OPENMPT)
  foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(values ${target} ${property})
    if(values)
      list(REMOVE_ITEM values -D_REENTRANT -D_DEFAULT_SOURCE -D_XOPEN_SOURCE=600 _REENTRANT)
      set_target_properties(${target} PROPERTIES ${property} "${values}")
    endif()
  endforeach()
endforeach()
