# One static library per engine folder.  Every engine library is linked whole
# (static registration objects must not be dropped by the linker), which also
# lets the folders depend on each other in both directions.

# zq_engine_library(<folder>): builds GameEngine/<folder> as zq_<folder>.
function(zq_engine_library folder)
  string(REPLACE "/" "_" name "zq_${folder}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// folder has no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/GameEngine)
  target_link_libraries(${name} PUBLIC zq_options)
  set_property(GLOBAL APPEND PROPERTY ZQ_ENGINE_LIBS ${name})
endfunction()

# Called once all engine folders are added: zq_engine links every engine library.
function(zq_finish_engine)
  get_property(libs GLOBAL PROPERTY ZQ_ENGINE_LIBS)
  add_library(zq_engine INTERFACE)
  string(REPLACE ";" "," csv "${libs}")
  target_link_libraries(zq_engine INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${csv}>" zq_options)
endfunction()
