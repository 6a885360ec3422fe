# Lua 5.1.5 with the engine's changes: Debian's source package lua5.1, unpacked into the
# build tree and patched with tools/lua/zq-lua-5.1.5.patch by tools/lua/lua_source.sh (a
# second configure reuses what the first unpacked).  Built as C++, so a Lua error unwinds
# the engine's frames instead of jumping over them.
#
#   zq_lua        the library the scripting host links
#   zq_lua_bin    our own "lua" interpreter  (build/<dir>/lua/lua)
#   zq_luac_bin   our own "luac" compiler    (build/<dir>/lua/luac)

set(ZQ_LUA_CACHE "${CMAKE_BINARY_DIR}/_lua" CACHE PATH "Where the patched Lua source is unpacked")
set(zq_lua_script "${PROJECT_SOURCE_DIR}/tools/lua/lua_source.sh")
set(zq_lua_patch "${PROJECT_SOURCE_DIR}/tools/lua/zq-lua-5.1.5.patch")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${zq_lua_script}" "${zq_lua_patch}")
execute_process(COMMAND bash "${zq_lua_script}" fetch "${ZQ_LUA_CACHE}" RESULT_VARIABLE zq_lua_rc)
if(NOT zq_lua_rc EQUAL 0)
  message(FATAL_ERROR "The Lua 5.1.5 source could not be prepared (see the lines above). "
                      "Run 'bash tools/ci/install-deps.sh' as root: it installs dpkg-dev and lets "
                      "apt fetch Debian source packages.")
endif()

set(ZQ_LUA_SRC "${ZQ_LUA_CACHE}/lua-5.1.5/src")
set(zq_lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
                lstate lstring ltable ltm lundump lvm lzio
                lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit)
list(TRANSFORM zq_lua_core PREPEND "${ZQ_LUA_SRC}/")
list(TRANSFORM zq_lua_core APPEND ".c")
set_source_files_properties(${zq_lua_core} "${ZQ_LUA_SRC}/lua.c" "${ZQ_LUA_SRC}/luac.c" "${ZQ_LUA_SRC}/print.c"
                            PROPERTIES LANGUAGE CXX)

# Third-party code: its warnings are not ours to fix (-w).  Its sources stay out of CMake's unity
# build (one file's macros, such as getline in lua.c's neighbours, break another's system headers
# when batched with them).  The sanitizer builds (the test build's, unoptimised, and
# ThreadSanitizer's of tools/ci/tsan.sh) compile the core and its libraries as one file in the
# order the sources themselves give for that (etc/all.c, less the interpreter): a compiler start
# and the headers once instead of thirty times.  Optimised builds keep a file per source, which
# the interpreter loop's flags below and the measured speed are about.
if(ZQ_SANITIZE OR ZQ_BUILD_TSAN)
  set(zq_lua_all "${CMAKE_BINARY_DIR}/generated/zq_lua_all.cpp")
  file(STRINGS "${ZQ_LUA_CACHE}/lua-5.1.5/etc/all.c" zq_lua_all_lines REGEX "^#include \"l.*\\.c\"$")
  list(FILTER zq_lua_all_lines EXCLUDE REGEX "\"lua\\.c\"")
  list(TRANSFORM zq_lua_all_lines REPLACE "\"(.*)\"" "\"${ZQ_LUA_SRC}/\\1\"")
  list(JOIN zq_lua_all_lines "\n" zq_lua_all_text)
  # The system headers the sources include come first, before a Lua header's macro (getline) can
  # break one. luaconf.h is read once, with the first source, so the block of it that loslib.c
  # asks for with loslib_c is asked for here, ahead of it.
  file(CONFIGURE OUTPUT "${zq_lua_all}" CONTENT "// The Lua core and libraries in one file.
#include <assert.h>
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <float.h>
#include <locale.h>
#include <math.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <charconv>
#define loslib_c
${zq_lua_all_text}
")
  add_library(zq_lua STATIC "${zq_lua_all}")
else()
  add_library(zq_lua STATIC ${zq_lua_core})
endif()
set_target_properties(zq_lua PROPERTIES UNITY_BUILD OFF)
target_include_directories(zq_lua SYSTEM PUBLIC "${ZQ_LUA_SRC}")
target_compile_definitions(zq_lua PUBLIC LUA_USE_POSIX LUA_USE_DLOPEN)
target_compile_options(zq_lua PRIVATE -w ${ZQ_ENGINE_FLAGS})
# The interpreter loop runs faster at -O2 than at the -O3 of an optimised build type.
set(ZQ_LUA_OPT_FLAGS "-O2" CACHE STRING "Optimisation flags of the Lua core in optimised builds")
separate_arguments(zq_lua_opt_flags UNIX_COMMAND "${ZQ_LUA_OPT_FLAGS}")
target_compile_options(zq_lua PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:${zq_lua_opt_flags}>")
# The interpreter loop ends every instruction with its own jump to the next one; GCC's
# cross-jumping would merge those jumps back into one, the switch it replaces.
set_source_files_properties("${ZQ_LUA_SRC}/lvm.c" PROPERTIES
                            COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-crossjumping>")
target_link_libraries(zq_lua PUBLIC zq_options ${CMAKE_DL_LIBS} m)
# With floats for numbers, every conversion to an integer is a float cast: the sanitizer build
# checks them in the core too (GCC's -fsanitize=undefined leaves float-cast-overflow out).
if(ZQ_SANITIZE)
  target_compile_options(zq_lua PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
endif()

add_executable(zq_lua_bin "${ZQ_LUA_SRC}/lua.c")
add_executable(zq_luac_bin "${ZQ_LUA_SRC}/luac.c" "${ZQ_LUA_SRC}/print.c")
foreach(bin zq_lua_bin zq_luac_bin)
  set_target_properties(${bin} PROPERTIES UNITY_BUILD OFF)
  target_compile_options(${bin} PRIVATE -w)
  target_link_libraries(${bin} PRIVATE zq_lua)
  set_target_properties(${bin} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lua")
endforeach()
set_target_properties(zq_lua_bin PROPERTIES OUTPUT_NAME lua)
set_target_properties(zq_luac_bin PROPERTIES OUTPUT_NAME luac)
