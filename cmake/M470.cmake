# Build helpers shared by every folder.
#
# The build lays out a staging tree shaped like an installed sysroot:
#   stage/bin                                  host programs (isis-scan, ...)
#   stage/lib                                  host runtimes (libdv1.so, ...) and the platform
#                                              library every binary links (libm470_platform.so)
#   stage/Program Files/Tarvo Electronics/...  our deliverables and the maker's libraries
# Tests run against it; `cmake --install` writes the same layout under the prefix. Binaries of the
# tree find their libraries relative to themselves ($ORIGIN), in the stage as after an install, so a
# staged or installed tree never reaches back into the build folders.

# Shared libraries must resolve every symbol at link time; clang's sanitizer runtimes are only
# linked into executables, so fuzz builds leave that check out.
if(M470_FUZZ)
  set(M470_NO_UNDEFINED "")
else()
  set(M470_NO_UNDEFINED "-Wl,--no-undefined")
endif()

set(M470_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
set(M470_MAKER_DIR "Program Files/Tarvo Electronics")

# Places a deliverable in the install tree: m470_deliver(<target> <folder below the maker's folder>)
function(m470_deliver target folder)
  set(dir "${M470_STAGE_DIR}/${M470_MAKER_DIR}/${folder}")
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${dir}"
    RUNTIME_OUTPUT_DIRECTORY "${dir}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../../../lib")
  target_link_libraries(${target} PRIVATE m470_platform)
  install(TARGETS ${target}
    LIBRARY DESTINATION "${M470_MAKER_DIR}/${folder}"
    RUNTIME DESTINATION "${M470_MAKER_DIR}/${folder}")
endfunction()

# A host-side runtime library (what loads our deliverables on the real system).
function(m470_host_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${M470_STAGE_DIR}/lib"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  if(NOT target STREQUAL "m470_platform")
    target_link_libraries(${target} PRIVATE m470_platform)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION lib)
endfunction()

# A host-side program.
function(m470_host_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${M470_STAGE_DIR}/bin"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib")
  target_link_libraries(${target} PRIVATE m470_platform)
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()

# One static library per folder, from every source file below it.
function(m470_folder_library target dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${srcs} "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# One GoogleTest executable per test folder. Where a folder has enough files to pay for it, the
# GoogleTest and GoogleMock headers are compiled once for the folder (a precompiled header).
# Tests are listed one by one for CTest, so that each runs in a process of its own; under the
# sanitizers each program runs once as a whole instead, since their runtimes make every process
# start dear. Paths of the build stay out of the compile lines (tests find the stage through
# tests/support), so that another clone's build takes its compiles from the compiler cache.
set(M470_TEST_PCH_MIN_FILES 6)
function(m470_test_folder target)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE m470_testsupport GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
  list(LENGTH srcs count)
  if(count GREATER_EQUAL M470_TEST_PCH_MIN_FILES)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  if(M470_SANITIZE)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "M470_STAGE_DIR=${M470_STAGE_DIR}" TIMEOUT 3600)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "M470_STAGE_DIR=${M470_STAGE_DIR}")
  endif()
endfunction()
