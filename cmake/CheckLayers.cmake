# Checks that no include runs upward through the layers of the source tree.
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# Each folder belongs to one layer (the table below, lowest first); a file may
# include headers of its own layer and of the layers below it.  An upward
# include is an error unless cmake/layer_exceptions.txt lists it as
# "<file> -> <header>"; an exception that no longer occurs is an error too,
# so the list only shrinks.  The build runs this check before it compiles
# anything (target check_layers) and CTest runs it as the test "layers".
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# The layers, lowest first: "<layer>:<folder>,<folder>...".  A file belongs
# to the layer of the longest folder that holds it.
set(layers
  "platform:platform"
  "engine:engine"
  "ground:battlefield"
  "module value:modules"
  "units:units"
  "module families:families,families/warrior"
  "effects:effects"
  "shell:shell"
  "frontend:frontend"
  "campaign:campaign"
  "tools:tools")

set(folders)
set(index 0)
foreach(entry IN LISTS layers)
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\1" name "${entry}")
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\2" list "${entry}")
  string(REPLACE "," ";" list "${list}")
  foreach(folder IN LISTS list)
    list(APPEND folders "${folder}")
    set(layer_of_${folder} ${index})
  endforeach()
  set(layer_name_${index} "${name}")
  math(EXPR index "${index} + 1")
endforeach()
# Longest folders first, so that a subfolder wins over its parent.
list(SORT folders COMPARE STRING ORDER DESCENDING)

# The layer of a path relative to the root, or -1 outside every layer.
function(layer_of path out)
  set(result -1)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      get_filename_component(dir "${path}" DIRECTORY)
      # Only the folder itself: a deeper folder not in the table is outside.
      if(dir STREQUAL folder)
        set(result ${layer_of_${folder}})
        break()
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(allowed)
set(exceptions_file "${ROOT}/cmake/layer_exceptions.txt")
if(EXISTS "${exceptions_file}")
  file(STRINGS "${exceptions_file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND allowed "${line}")
  endforeach()
endif()

set(errors)
set(seen)
foreach(folder IN LISTS folders)
  file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    layer_of("${source}" from)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      layer_of("${header}" to)
      if(to GREATER from)
        set(pair "${source} -> ${header}")
        list(FIND allowed "${pair}" found)
        if(found EQUAL -1)
          list(APPEND errors "${pair}  (${layer_name_${from}} includes ${layer_name_${to}})")
        else()
          list(APPEND seen "${pair}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(pair IN LISTS allowed)
  list(FIND seen "${pair}" found)
  if(found EQUAL -1)
    list(APPEND errors "${pair}  (listed in cmake/layer_exceptions.txt but no longer included: remove it)")
  endif()
endforeach()

if(errors)
  list(LENGTH errors n)
  string(REPLACE ";" "\n  " text "${errors}")
  message(FATAL_ERROR "${n} include(s) run upward through the layers "
                      "(a lower layer asks a higher one through an interface it owns):\n  ${text}")
endif()
list(LENGTH seen n)
message(STATUS "Layers: no include runs upward (${n} listed exception(s) left)")
