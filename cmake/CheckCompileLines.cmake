# The test programs' compile lines hold no path of the build: a test finds the files the build made
# at run time (tests/support/TestFixtures.h), so that its sources compile the same in every clone
# and another clone's build takes them from the compiler cache. Runs as a test:
#   cmake -DM470_BINARY_DIR=<the build> -P cmake/CheckCompileLines.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT M470_BINARY_DIR)
  message(FATAL_ERROR "CheckCompileLines: give -DM470_BINARY_DIR=<the build>")
endif()
set(list "${M470_BINARY_DIR}/compile_commands.json")
if(NOT EXISTS "${list}")
  message(FATAL_ERROR "CheckCompileLines: ${list} is missing (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()

file(STRINGS "${list}" commands REGEX "\"command\":")
set(checked 0)
set(found "")
foreach(line IN LISTS commands)
  # Only the test programs' own compiles (their objects lie below the build's tests folder).
  if(NOT line MATCHES " -o tests/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX MATCHALL "-D[A-Za-z_0-9]+=[^ ]*" defines "${line}")
  foreach(define IN LISTS defines)
    string(FIND "${define}" "${M470_BINARY_DIR}" at)
    if(at GREATER -1)
      string(REGEX MATCH " -o [^ ]*" object "${line}")
      string(APPEND found "\n  ${define} (${object})")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "CheckCompileLines: no compile of a test program in ${list}")
endif()
if(found)
  message(FATAL_ERROR "Compile lines of test programs name the build's folder; name the path with "
                      "m470_test_fixtures and read it with m470test::FixturePath:${found}")
endif()
message(STATUS "CheckCompileLines: ${checked} compiles of test programs hold no path of the build")
