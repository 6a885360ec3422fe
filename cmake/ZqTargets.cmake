# Engine libraries, one per folder, in the layers of tools/layers.txt.
#
# Every engine library is linked whole: a subsystem's registration (its classes and its
# services, meta/TypeRegistry.h) is reached only through the start-up list generated below, whose
# weak references do not pull a library's objects in by themselves.  The foundation folders
# (core, meta, resources) need each other and form one link unit, zq_foundation; every later
# library names the folders it links with DEPENDS, and may name only folders of lower layers
# (launcher/qt names launcher, the folder it lies in).

# Folder -> layer, from the one table the include check also reads.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/layers.txt zq_layer_lines REGEX "^layer ")
foreach(line IN LISTS zq_layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(GET words 1 layer)
  list(SUBLIST words 2 -1 folders)
  foreach(folder IN LISTS folders)
    set_property(GLOBAL PROPERTY ZQ_LAYER_${folder} ${layer})
    set_property(GLOBAL APPEND PROPERTY ZQ_LAYER_FOLDERS ${folder})
  endforeach()
endforeach()

set(ZQ_FOUNDATION_FOLDERS core meta resources)

# The start-up list (meta/TypeRegistry.h): every engine folder of the table in its order, each
# with a weak reference to its registration, so a program holds the registrations of the
# libraries it links and null for the others.  Compiled into the meta library.
set(ZQ_SUBSYSTEM_LIST ${CMAKE_BINARY_DIR}/generated/SubsystemList.cpp)
block()
  set(decls "")
  set(rows "")
  set(count 0)
  get_property(folders GLOBAL PROPERTY ZQ_LAYER_FOLDERS)
  foreach(folder IN LISTS folders)
    if(folder STREQUAL "Linux_Game")
      continue()
    endif()
    string(REPLACE "/" "_" symbol "gRegistration_${folder}")
    string(APPEND decls "extern const Meta::SubsystemRegistration ${symbol} __attribute__((weak));\n")
    string(APPEND rows "    {\"${folder}\", &${symbol}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${ZQ_SUBSYSTEM_LIST} CONTENT
"// Generated from tools/layers.txt by cmake/ZqTargets.cmake; do not edit.
#include \"meta/TypeRegistry.h\"

${decls}
namespace Meta {

const SubsystemEntry kSubsystems[] = {
${rows}};
const int kSubsystemCount = ${count};

}  // namespace Meta
" @ONLY)
endblock()

function(zq_layer_of folder out)
  get_property(layer GLOBAL PROPERTY ZQ_LAYER_${folder})
  if(layer STREQUAL "")
    message(FATAL_ERROR "GameEngine/${folder} is in no layer of tools/layers.txt")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# The link item that brings <folder> and everything it depends on.
function(zq_link_item folder out)
  if(folder IN_LIST ZQ_FOUNDATION_FOLDERS)
    set(${out} zq_foundation PARENT_SCOPE)
  else()
    string(REPLACE "/" "_" name "zq_${folder}")
    set(${out} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>" PARENT_SCOPE)
  endif()
endfunction()

# zq_drop_inner_folders(<list var> <dir>): takes out of the list the files of sub-folders of
# <dir> that are libraries of their own (they hold a CMakeLists.txt), such as launcher/qt/.
function(zq_drop_inner_folders var dir)
  file(GLOB_RECURSE inner LIST_DIRECTORIES false ${dir}/*/CMakeLists.txt)
  set(kept)
  foreach(file IN LISTS ${var})
    set(keep TRUE)
    foreach(list_file IN LISTS inner)
      get_filename_component(sub ${list_file} DIRECTORY)
      string(FIND "${file}" "${sub}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# zq_engine_pch(): the precompiled header every engine library reuses, made on the first call:
# the standard library and the foundation headers most engine files include, compiled with the
# engine's flags (GCC, and clang for the fuzz build).
function(zq_engine_pch)
  if(TARGET zq_engine_pch OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/generated/zq_engine_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// the engine's precompiled header only\n")
  add_library(zq_engine_pch STATIC ${src})
  target_include_directories(zq_engine_pch PRIVATE ${PROJECT_SOURCE_DIR}/GameEngine)
  target_link_libraries(zq_engine_pch PRIVATE zq_options)
  target_compile_options(zq_engine_pch PRIVATE ${ZQ_ENGINE_FLAGS})
  set(engine ${PROJECT_SOURCE_DIR}/GameEngine)
  target_precompile_headers(zq_engine_pch PRIVATE
    <algorithm> <climits> <cstddef> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <new>
    <set> <string> <vector>
    "${engine}/core/debug/ConsoleBase.h"
    "${engine}/core/text/String.h"
    "${engine}/core/text/Symbol.h"
    "${engine}/core/memory/MacHeap.h"
    "${engine}/core/memory/Ptr.h"
    "${engine}/core/containers/DCArray.h"
    "${engine}/core/containers/LinkedListBase.h"
    "${engine}/core/math/Color.h"
    "${engine}/core/math/Vector.h"
    "${engine}/core/CoreValueTypesMeta.h"
    "${engine}/meta/description/MetaClassDescription_Typed.h"
    "${engine}/meta/description/MetaClassNames.h"
    "${engine}/meta/ops/ContainerMetaOps.h"
    "${engine}/meta/ops/MetaOperationDefaults.h"
    "${engine}/meta/props/PropertySet.h"
    "${engine}/meta/stream/MetaStream.h"
    "${engine}/resources/cache/Handle.h"
    "${engine}/resources/cache/ObjCacheMgr.h")
endfunction()

# zq_engine_library(<folder> [DEPENDS <folder>...] [LINKS <target>...]):
# builds GameEngine/<folder> as zq_<folder> (slashes become underscores).
function(zq_engine_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LINKS")
  string(REPLACE "/" "_" name "zq_${folder}")
  zq_layer_of(${folder} layer)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  zq_drop_inner_folders(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  zq_drop_inner_folders(hdrs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// folder has no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs})
  # A subsystem's registration stays an object of its own, out of the unity batches: only the
  # start-up list's weak reference (or whole-archive linking) may bring it into a program, so a
  # program that takes some of a library's objects (test_lifecycle and zq_mesh) does not get its
  # registration with them.
  foreach(src IN LISTS srcs)
    file(STRINGS ${src} registration REGEX "SubsystemRegistration gRegistration_")
    if(registration)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/GameEngine)
  target_link_libraries(${name} PUBLIC zq_options ${arg_LINKS})
  target_compile_options(${name} PRIVATE ${ZQ_ENGINE_FLAGS})
  # A folder that sets ZQ_ENGINE_NO_PCH (one compiled with other code-generation flags) goes
  # without the precompiled header.
  zq_engine_pch()
  if(TARGET zq_engine_pch AND NOT ZQ_ENGINE_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM zq_engine_pch)
  endif()
  if(NOT folder IN_LIST ZQ_FOUNDATION_FOLDERS)
    if(NOT arg_DEPENDS)
      message(FATAL_ERROR "zq_engine_library(${folder}): name what it links with DEPENDS")
    endif()
    foreach(dep IN LISTS arg_DEPENDS)
      zq_layer_of(${dep} dep_layer)
      string(REGEX REPLACE "/.*" "" family ${folder})
      string(REGEX REPLACE "/.*" "" dep_family ${dep})
      if(dep_layer GREATER layer)
        message(FATAL_ERROR "GameEngine/${folder} (layer ${layer}) may not link "
                            "GameEngine/${dep} (layer ${dep_layer})")
      elseif(dep_layer EQUAL layer AND NOT family STREQUAL dep_family)
        message(FATAL_ERROR "GameEngine/${folder} may not link GameEngine/${dep} beside it "
                            "in layer ${layer}: ask it through a services class")
      endif()
      zq_link_item(${dep} item)
      target_link_libraries(${name} PUBLIC ${item})
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZQ_ENGINE_FOLDERS ${folder})
endfunction()

# Called once the foundation folders are added.
function(zq_foundation_library)
  add_library(zq_foundation INTERFACE)
  target_link_libraries(zq_foundation INTERFACE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,zq_core,zq_meta,zq_resources>" zq_options)
endfunction()
