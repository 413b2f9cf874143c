# gv_folder_library(<target> [EXCLUDE <file>...]): a static library of every
# .cpp in the current folder (not below it; main.cpp and <name>_main.cpp are
# executables' own), but the files named after EXCLUDE.  Include paths start
# at the project root: #include "engine/archive.h".
function(gv_folder_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/([a-z0-9_]+_)?main\\.cpp$")
  foreach(file IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    # A folder whose code has not been written yet still gets its target, so
    # that the link group names every folder.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  add_dependencies(${target} check_layers)
  target_link_libraries(${target} PUBLIC PkgConfig::SDL2 PkgConfig::FREETYPE PkgConfig::ENET PNG::PNG Threads::Threads)
endfunction()
