# The installed C++ API as a user's project meets it: include/ holds the
# library's headers at its top and nothing else, they include only each other
# and standard headers, name no namespace but lzrw1 and carry no test hook,
# and a program with names of its own (tests/installed/installed_names.cpp)
# builds and runs with them. Included by examples/check_installed.cmake with
# INCLUDE_DIR, SOURCE_DIR, WORK_DIR, CXX_FLAGS (a list: include and link
# flags) set.
cmake_policy(VERSION 3.25)
set(expected lzrw1.h lzrw1.hpp lzrw1_errors.hpp)
file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/*)
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "include/ holds: ${found}\nexpected only: ${expected}")
endif()
set(problems "")
foreach(header IN LISTS found)
  file(STRINGS ${INCLUDE_DIR}/${header} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "namespace +([A-Za-z_][A-Za-z0-9_]*)" AND NOT CMAKE_MATCH_1 STREQUAL "lzrw1")
      string(APPEND problems "\n${header}: namespace ${CMAKE_MATCH_1}: ${line}")
    endif()
    if(line MATCHES "platform::|fault::|SetWriteBudget|SetReadBudget")
      string(APPEND problems "\n${header}: names the file layer's internals: ${line}")
    endif()
    if(line MATCHES "^ *# *include *\"([^\"]*)\"" AND NOT CMAKE_MATCH_1 IN_LIST expected)
      string(APPEND problems "\n${header}: includes a project file: ${line}")
    endif()
    # (Any other header it named would not be found: only these are here.)
    if(line MATCHES "^ *# *include *<([^>]*/[^>]*)>")
      string(APPEND problems "\n${header}: includes from a folder: ${line}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "installed headers:${problems}")
endif()
execute_process(COMMAND c++ -std=c++20 -Wall -Wextra -Werror -pedantic
                        ${SOURCE_DIR}/tests/installed/installed_names.cpp
                        -o ${WORK_DIR}/installed_names ${CXX_FLAGS}
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a program with names of its own does not build against lzrw1.hpp:\n${errors}")
endif()
execute_process(COMMAND ${WORK_DIR}/installed_names RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installed_names failed (${result})")
endif()
