# Fails when a source includes a header from a floor above its own. The floors, top to bottom; a
# folder includes its own headers and those of the floors below it, never those of another
# folder on its own floor.
set(floors
  "programs tools"
  "app"
  "ui report"
  "watch"
  "log ini"
  "platform"
  "text")

set(index 0)
foreach(floor ${floors})
  string(REPLACE " " ";" folders "${floor}")
  foreach(folder ${folders})
    set(floor_of_${folder} ${index})
    list(APPEND housed ${folder})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

set(bad "")
foreach(folder ${housed})
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c
       ${ROOT}/${folder}/*.rc)
  foreach(f ${sources})
    file(READ ${f} content)
    # One list element per line: ';' and brackets would otherwise split or join elements.
    string(REPLACE ";" "," content "${content}")
    string(REPLACE "[" "(" content "${content}")
    string(REPLACE "]" ")" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(([^\"/]+)/[^\"]*)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
      # A path beside the source ("../x.h") or a folder outside the tree has no floor.
      if(target STREQUAL folder OR NOT IS_DIRECTORY ${ROOT}/${target} OR target MATCHES "^\\.")
        continue()
      endif()
      if(NOT DEFINED floor_of_${target} OR NOT floor_of_${target} GREATER floor_of_${folder})
        file(RELATIVE_PATH name ${ROOT} ${f})
        list(APPEND bad "${name}:${number}: #include \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Includes that run upward or sideways:\n${text}")
endif()
message(STATUS "every include runs downward")
