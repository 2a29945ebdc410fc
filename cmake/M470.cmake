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

# Defines `macro` as the run-time name (the file name up to its major version) of `file`, for a
# library opened when first needed (platform/library/RuntimeLibrary.h).
function(m470_runtime_name target macro file pattern)
  file(REAL_PATH "${file}" real)
  get_filename_component(name "${real}" NAME)
  if(NOT name MATCHES "^(${pattern}\\.so\\.[0-9]+)")
    message(FATAL_ERROR "cannot tell the run-time name of ${real}")
  endif()
  target_compile_definitions(${target} PRIVATE "${macro}=\"${CMAKE_MATCH_1}\"")
endfunction()

# The functions a batch against an empty feeder runs (cmake/start-order/lib<name>.txt, written by
# scripts/start-order.sh) are placed together at the front of the library's code. A process maps
# a library's code a window of pages at a time as it first runs it: spread over the whole library,
# the start touches nearly every window; together, a few. Each function must have its own section
# (-ffunction-sections); a listed name the library lacks is passed over.
function(m470_start_order target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(list "${PROJECT_SOURCE_DIR}/cmake/start-order/lib${name}.txt")
  file(STRINGS "${list}" symbols REGEX "^[A-Za-z_][A-Za-z0-9_.]*$")
  list(TRANSFORM symbols PREPEND "    *(.text.")
  list(TRANSFORM symbols APPEND ")")
  list(JOIN symbols "\n" body)
  set(script "${CMAKE_BINARY_DIR}/start-order/lib${name}.ld")
  # Rewritten only when it changes, so that an unchanged list relinks nothing.
  file(CONFIGURE OUTPUT "${script}" CONTENT "SECTIONS\n{\n  .text.start :\n  {\n${body}\n  }\n}\nINSERT BEFORE .text;\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  m470_function_sections(${target})
  target_link_options(${target} PRIVATE "LINKER:-T,${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
# A section per function in the target and in the static libraries of ours it takes its code from.
function(m470_function_sections target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(SHARED|STATIC)_LIBRARY$")
    return()
  endif()
  get_property(done GLOBAL PROPERTY M470_FUNCTION_SECTIONS)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY M470_FUNCTION_SECTIONS ${target})
  target_compile_options(${target} PRIVATE -ffunction-sections)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" library "${library}")
    if(TARGET ${library})
      get_target_property(libraryType ${library} TYPE)
      if(libraryType STREQUAL "STATIC_LIBRARY")
        m470_function_sections(${library})
      endif()
    endif()
  endforeach()
endfunction()
# Valgrind reads the symbols of a library's .text section alone: it names no function of the start
# code (nor can scripts/start-order.sh profile a library so built).
option(M470_START_ORDER "Place the code a batch's start runs first in the libraries that have a list" ON)
# Every library with a list, once all targets are known.
function(m470_start_orders)
  if(NOT M470_START_ORDER)
    return()
  endif()
  file(GLOB lists CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/start-order/lib*.txt")
  foreach(list IN LISTS lists)
    get_filename_component(name "${list}" NAME_WE)
    string(REGEX REPLACE "^lib" "" target "${name}")
    if(TARGET ${target})
      m470_start_order(${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL m470_start_orders)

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

# Names paths a test program reads at run time through m470test::FixturePath:
# m470_test_fixtures(<program> NAME path [NAME path ...]); paths may be generator expressions.
function(m470_test_fixtures target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    set_property(TARGET ${target} APPEND PROPERTY M470_TEST_FIXTURES "${name}=${path}")
  endwhile()
endfunction()

# One GoogleTest executable per test folder. Where a folder has enough files to pay for it, the
# GoogleTest and GoogleMock headers are compiled once for the folder (a precompiled header).
# CTest runs each program in parts (GoogleTest's shards, about M470_TESTS_PER_SHARD tests each), so
# that the tests share a few process starts and the parts spread over the cores; the program's
# main (tests/support/TestMain.cpp) keeps a time limit per test, and GTEST_BRIEF keeps the output of
# a failed part to its failures. A single test runs as `<program> --gtest_filter=Suite.Name`.
# Paths of the build stay out of the compile lines (tests find the stage and their fixtures through
# tests/support/TestFixtures.h), so that another clone's build takes its compiles from the cache.
set(M470_TEST_PCH_MIN_FILES 6)
# The test programs' own code (assertions, fixtures, expected values) takes most of the build's
# compile time and little of the tests' run time, which goes to the libraries they drive: it is
# compiled with this optimisation instead of the build type's, which the libraries keep.
set(M470_TEST_OPTIMIZE "-O1" CACHE STRING "Optimisation of the test programs' own code (empty: the build type's)")
set(M470_TESTS_PER_SHARD 40 CACHE STRING "Tests per CTest part of a test program")
set(M470_TEST_FOLDERS_SKIPS_ONLY "" CACHE STRING
  "Test folders whose program runs only the tests its sanitizer build skips (M470_SANITIZER_SKIPS)")
# A folder that sets M470_TEST_FOLDER_RECURSE takes the files of its subfolders into its program too;
# one that sets M470_TEST_FOLDER_SOURCES (paths relative to it) takes those files instead of its own.
function(m470_test_folder target)
  if(M470_TEST_FOLDER_SOURCES)
    list(TRANSFORM M470_TEST_FOLDER_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE srcs)
  elseif(M470_TEST_FOLDER_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE m470_testsupport GTest::gtest GTest::gmock ${ARGN})
  # The paths the program finds at run time (tests/support/TestFixtures.h): the stage, and what
  # m470_test_fixtures names.
  m470_test_fixtures(${target} M470_STAGE_DIR "${M470_STAGE_DIR}")
  file(GENERATE OUTPUT "$<TARGET_FILE:${target}>.fixtures"
    CONTENT "$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},M470_TEST_FIXTURES>>,\n>\n"
    TARGET ${target})
  if(M470_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${M470_TEST_OPTIMIZE})
  endif()
  list(LENGTH srcs count)
  if(count GREATER_EQUAL M470_TEST_PCH_MIN_FILES)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  # The number of parts follows the number of tests written (a parameterised test counts once).
  set(cases 0)
  foreach(src IN LISTS srcs)
    file(STRINGS "${src}" found REGEX "^ *(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P) *\\(")
    list(LENGTH found n)
    math(EXPR cases "${cases} + ${n}")
  endforeach()
  math(EXPR shards "(${cases} + ${M470_TESTS_PER_SHARD} - 1) / ${M470_TESTS_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  if(M470_SANITIZE)
    set(limit 900)
  else()
    set(limit 300)
  endif()
  # A folder may name, in M470_SANITIZER_SKIPS, tests that repeat paths its other tests already take
  # under the sanitizers on many more pages; the sanitizer build leaves them to the optimised one.
  set(filter "")
  if(M470_SANITIZE AND M470_SANITIZER_SKIPS)
    list(JOIN M470_SANITIZER_SKIPS ":" skips)
    set(filter ";GTEST_FILTER=-${skips}")
  endif()
  # A build that also runs the folder under the sanitizers elsewhere needs only what they skip.
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(positive "")
  if(NOT M470_SANITIZE AND folder IN_LIST M470_TEST_FOLDERS_SKIPS_ONLY)
    if(NOT M470_SANITIZER_SKIPS)
      message(FATAL_ERROR "${folder}: M470_TEST_FOLDERS_SKIPS_ONLY names a folder without M470_SANITIZER_SKIPS")
    endif()
    list(JOIN M470_SANITIZER_SKIPS ":" positive)
    set(filter ";GTEST_FILTER=${positive}")
    set(shards 1)
  endif()
  # A suite named in M470_OWN_PARTS has many rows of one parameterised test, which counts once
  # above: it runs in M470_OWN_PARTS_COUNT parts of its own (CTest names SUITE.partNofM), so that
  # its rows spread over the cores, and the program's parts leave it out. The sanitizer build
  # skips such a suite (it belongs in M470_SANITIZER_SKIPS).
  if(M470_OWN_PARTS AND NOT M470_SANITIZE)
    list(TRANSFORM M470_OWN_PARTS APPEND "*" OUTPUT_VARIABLE own)
    list(JOIN own ":" own)
    set(filter ";GTEST_FILTER=${positive}-${own}")
    if(NOT M470_OWN_PARTS_COUNT)
      set(M470_OWN_PARTS_COUNT 8)
    endif()
    math(EXPR ownLast "${M470_OWN_PARTS_COUNT} - 1")
    foreach(suite IN LISTS M470_OWN_PARTS)
      foreach(part RANGE ${ownLast})
        math(EXPR number "${part} + 1")
        set(name ${suite}.part${number}of${M470_OWN_PARTS_COUNT})
        add_test(NAME ${name} COMMAND ${target})
        set_tests_properties(${name} PROPERTIES
          ENVIRONMENT "M470_STAGE_DIR=${M470_STAGE_DIR};GTEST_TOTAL_SHARDS=${M470_OWN_PARTS_COUNT};GTEST_SHARD_INDEX=${part};GTEST_BRIEF=1;M470_TEST_TIMEOUT=${limit};GTEST_FILTER=${suite}*"
          TIMEOUT 3600)
      endforeach()
    endforeach()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    if(M470_SANITIZE)
      add_test(NAME ${target}.part${number}of${shards}
        COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-sanitized.sh" $<TARGET_FILE:${target}>)
    else()
      add_test(NAME ${target}.part${number}of${shards} COMMAND ${target})
    endif()
    set_tests_properties(${target}.part${number}of${shards} PROPERTIES
      ENVIRONMENT "M470_STAGE_DIR=${M470_STAGE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};GTEST_BRIEF=1;M470_TEST_TIMEOUT=${limit}${filter}"
      TIMEOUT 3600)
  endforeach()
endfunction()

# Unity builds: a target's sources are compiled in batches, one compiler run per batch, so that the
# headers every file includes (the standard library, GoogleTest, the framework) are read and their
# templates instantiated once per batch instead of once per file. A file goes to the batch named by
# a hash of its path, so that adding a file changes one batch and the compiler cache keeps the
# others; batches include sources by their path in the project, so that another clone's batches are
# the same files to the compiler cache. File-local names (anonymous namespaces, static functions)
# must therefore differ between the files of one target. A file with compile settings of its own
# (COMPILE_DEFINITIONS, COMPILE_OPTIONS, INCLUDE_DIRECTORIES, SKIP_UNITY_BUILD_INCLUSION) is
# compiled alone, as is every file of a target with the property M470_NO_UNITY.
# -DM470_UNITY=OFF compiles every file alone (quicker when one file is edited again and again).
option(M470_UNITY "Compile each target's sources in batches" ON)
set(M470_UNITY_BATCH 8 CACHE STRING "Source files per batch of a unity build")

# The names a file declares at file scope, as far as they show at the start of a line (the
# project's layout: namespaces are not indented): types, aliases, constants, variables, functions and
# macros. Member definitions (Class::Name) are left out; a name too many only keeps two files apart.
# The names of aliases also go to <out>_alias (an alias never defines what a header declares), and
# those of using-declarations to <out>_using.
function(m470_file_scope_names file out)
  file(STRINGS "${file}" lines REGEX "^(#define +[A-Za-z_]|[A-Za-z_]|\\[\\[)")
  set(names)
  set(aliases)
  set(usings)
  foreach(line IN LISTS lines)
    # An attribute in front ("[[noreturn]] void Refuse()") hides no name.
    string(REGEX REPLACE "^\\[\\[[^]]*\\]\\] *" "" line "${line}")
    if(line MATCHES "^(namespace|template|extern|typedef|return|else|case|default)[^A-Za-z0-9_]"
       OR line MATCHES "^using +namespace[^A-Za-z0-9_]")
      continue()
    elseif(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)( *[:{]| final|$)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
      list(APPEND aliases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*::)+([A-Za-z_][A-Za-z0-9_]*) *;")
      list(APPEND names "${CMAKE_MATCH_2}")
      list(APPEND usings "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?([A-Za-z_][A-Za-z0-9_]*)( *[[({=;]| *$)")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^(operator|main)$")
        list(APPEND names "${name}")
      endif()
    endif()
    # The further names of a declaration that names several ("constexpr int a = 1, b = 2;").
    if(line MATCHES "^(static |inline |constexpr |const )" AND line MATCHES ",")
      string(REGEX MATCHALL ", *[A-Za-z_][A-Za-z0-9_]* *=[^=]" more "${line}")
      foreach(item IN LISTS more)
        if(item MATCHES ", *([A-Za-z_][A-Za-z0-9_]*)")
          list(APPEND names "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
  endforeach()
  # A header's enumerators with a value ("  kErrSomething = -4433,") are names at file scope too.
  if(file MATCHES "\\.h$")
    file(STRINGS "${file}" enumerators REGEX "^ +[A-Za-z_][A-Za-z0-9_]* *= *[^= ]")
    foreach(line IN LISTS enumerators)
      if(line MATCHES "^ +([A-Za-z_][A-Za-z0-9_]*) *=")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
  set(${out}_alias "${aliases}" PARENT_SCOPE)
  set(${out}_using "${usings}" PARENT_SCOPE)
endfunction()

# The names a project header declares (out_own), and those with the names of the project headers
# it includes, however deep (out): a name a batch-mate sees through a chain of headers clashes as
# much as one it includes.
function(m470_header_names header out out_own)
  get_property(known GLOBAL PROPERTY "m470_names:${header}" SET)
  if(NOT known)
    # Marked first, so that headers that include each other end.
    set_property(GLOBAL PROPERTY "m470_names:${header}" "")
    set(names)
    set(own)
    if(EXISTS "${header}")
      m470_file_scope_names("${header}" own)
      set(names ${own})
      file(STRINGS "${header}" includes REGEX "^#include \"")
      foreach(line IN LISTS includes)
        if(line MATCHES "^#include \"([^\"]+)\"")
          m470_header_names("${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}" more unused)
          list(APPEND names ${more})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES names)
    endif()
    set_property(GLOBAL PROPERTY "m470_names:${header}" "${names}")
    set_property(GLOBAL PROPERTY "m470_own_names:${header}" "${own}")
  endif()
  get_property(names GLOBAL PROPERTY "m470_names:${header}")
  get_property(own GLOBAL PROPERTY "m470_own_names:${header}")
  set(${out} "${names}" PARENT_SCOPE)
  set(${out_own} "${own}" PARENT_SCOPE)
endfunction()

# The names a source file defines for itself (out_local) and the names the project headers it
# includes declare (out_seen): a file's own name clashes with another file's own or seen names.
# A name the file's own includes declare is taken for the definition of that declaration; a
# using-declaration of a name its headers declare brings in what its batch-mates see as well.
function(m470_source_names file out_local out_seen)
  m470_file_scope_names("${file}" local)
  file(STRINGS "${file}" includes REGEX "^#include \"")
  set(seen)
  set(declared)
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"([^\"]+)\"")
      m470_header_names("${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}" names own)
      list(APPEND seen ${names})
      list(APPEND declared ${own})
    endif()
  endforeach()
  if(seen)
    list(REMOVE_DUPLICATES seen)
  endif()
  if(declared AND local)
    list(REMOVE_ITEM local ${declared})
    list(APPEND local ${local_alias})
    list(REMOVE_DUPLICATES local)
  endif()
  foreach(name IN LISTS local_using)
    if(name IN_LIST seen)
      list(REMOVE_ITEM local ${name})
    endif()
  endforeach()
  set(${out_local} "${local}" PARENT_SCOPE)
  set(${out_seen} "${seen}" PARENT_SCOPE)
endfunction()

function(m470_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(skip ${target} M470_NO_UNITY)
  get_target_property(srcs ${target} SOURCES)
  if(skip OR NOT srcs)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  set(alone)
  set(pool)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.cpp$")
      list(APPEND alone "${src}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE abs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${abs}" NORMALIZE inside)
    set(own FALSE)
    foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value "${abs}" DIRECTORY "${dir}" ${prop})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(own OR NOT inside OR abs MATCHES "/cmake/empty\\.cpp$")
      list(APPEND alone "${src}")
    else()
      list(APPEND pool "${abs}")
    endif()
  endforeach()
  list(LENGTH pool count)
  if(count LESS 2)
    return()
  endif()
  # A file goes to the batch its hash names, or to the next one with room where none of its own
  # names meets a name of the batch, nor a name of the batch's own a name its headers declare.
  math(EXPR groups "(${count} + ${M470_UNITY_BATCH} - 1) / ${M470_UNITY_BATCH}")
  math(EXPR room "${M470_UNITY_BATCH} * 3 / 2")
  set(used 0)
  list(SORT pool)
  foreach(abs IN LISTS pool)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    m470_source_names("${abs}" local seen)
    string(MD5 hash "${rel}")
    string(SUBSTRING "${hash}" 0 7 hash)
    math(EXPR group "0x${hash} % ${groups}")
    set(tries 0)
    while(TRUE)
      set(fits FALSE)
      if(NOT DEFINED size_${group})
        set(size_${group} 0)
      endif()
      if(size_${group} LESS room)
        set(fits TRUE)
        foreach(name IN LISTS local)
          if(name IN_LIST local_${group} OR name IN_LIST seen_${group})
            set(fits FALSE)
            break()
          endif()
        endforeach()
        if(fits AND local_${group})
          foreach(name IN LISTS seen)
            if(name IN_LIST local_${group})
              set(fits FALSE)
              break()
            endif()
          endforeach()
        endif()
      endif()
      if(fits)
        break()
      endif()
      math(EXPR tries "${tries} + 1")
      if(tries LESS groups)
        math(EXPR group "(${group} + 1) % ${groups}")
      else()
        # Every batch holds one of its names: batches past the hashed ones take the rest.
        set(group ${tries})
      endif()
    endwhile()
    if(group GREATER_EQUAL used)
      math(EXPR used "${group} + 1")
    endif()
    list(APPEND local_${group} ${local})
    list(APPEND seen_${group} ${seen})
    list(REMOVE_DUPLICATES seen_${group})
    math(EXPR size_${group} "${size_${group}} + 1")
    string(APPEND batch_${group} "#include \"${rel}\"\n")
  endforeach()
  math(EXPR last "${used} - 1")
  foreach(group RANGE ${last})
    if(DEFINED batch_${group})
      # Written only when it changes, so that a re-configure compiles nothing again.
      set(file "${bindir}/unity/${target}_${group}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "${batch_${group}}")
      list(APPEND alone "${file}")
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND batch_${group} MATCHES "\"tests/")
        # g++ warns of a type of an anonymous namespace defined outside the main file, which every
        # test fixture of an included test file is.
        set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${alone})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  m470_alone_check(${target} "${pool}")
endfunction()

# A file that compiles only after a batch-mate's includes would break the day the batches change.
# The target m470_check_alone reads each batched file of the test programs on its own, as a syntax
# check with the program's own precompiled GoogleTest headers (about a fifth of the time compiling
# them takes); m470_check_alone_all also reads every batched library file, which have no such
# header and cost several times more. Syntax checks make no object file, so they run whenever asked.
function(m470_alone_check target pool)
  set(check ${target}_alone)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${pool})
  set_target_properties(${check} PROPERTIES M470_NO_UNITY ON CXX_COMPILER_LAUNCHER "" C_COMPILER_LAUNCHER "")
  # The program's compile settings as its own compiles see them, with those its libraries give.
  foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${check} PROPERTY ${prop} "$<TARGET_PROPERTY:${target},${prop}>")
  endforeach()
  # A program's code is position-independent as a program's (-fPIE), which its header must match.
  get_target_property(type ${target} TYPE)
  get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${check} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    if(pic)
      target_compile_options(${check} PRIVATE -fPIE)
    endif()
  endif()
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  if(pch)
    target_precompile_headers(${check} REUSE_FROM ${target})
  endif()
  target_compile_options(${check} PRIVATE -fsyntax-only)
  # Headers the program's build generates are there before the check reads them.
  add_dependencies(${check} ${target})
  if(NOT TARGET m470_check_alone)
    add_custom_target(m470_check_alone)
    add_custom_target(m470_check_alone_all)
    add_dependencies(m470_check_alone_all m470_check_alone)
  endif()
  set(tests FALSE)
  foreach(src IN LISTS pool)
    if(src MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      set(tests TRUE)
    endif()
  endforeach()
  if(tests)
    add_dependencies(m470_check_alone ${check})
  else()
    add_dependencies(m470_check_alone_all ${check})
  endif()
endfunction()

# Batches every target of a directory and its subdirectories; called at the end of the top-level
# directory, when every target and source property is set.
function(m470_unity_directory dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    m470_unity_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    m470_unity_directory("${subdir}")
  endforeach()
endfunction()
if(M470_UNITY)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL m470_unity_directory "${PROJECT_SOURCE_DIR}")
endif()

# lld links in a fraction of the time of the default linker, most of all with debug information.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" M470_HAVE_LLD)
# The loader reads a shared library's relative relocations at every start: packed (RELR), the list
# of the driver's is 5 KB instead of 600 KB. glibc loads them only from a library that says it needs
# them, which lld learned after version 14; where lld cannot, GNU ld links the shared libraries (a
# warning of an unknown option is what an older lld gives, so warnings fail the check).
check_linker_flag(CXX "-fuse-ld=lld;LINKER:--fatal-warnings;LINKER:-z,pack-relative-relocs" M470_LLD_RELR)
if(NOT M470_LLD_RELR)
  check_linker_flag(CXX "-fuse-ld=bfd;LINKER:--fatal-warnings;LINKER:-z,pack-relative-relocs" M470_BFD_RELR)
endif()
set(m470_is_program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
if(M470_LLD_RELR)
  add_link_options(-fuse-ld=lld "$<$<NOT:${m470_is_program}>:-Wl,-z,pack-relative-relocs>")
elseif(M470_BFD_RELR)
  if(M470_HAVE_LLD)
    add_link_options("$<$<BOOL:${m470_is_program}>:-fuse-ld=lld>")
  endif()
  add_link_options("$<$<NOT:${m470_is_program}>:-fuse-ld=bfd>" "$<$<NOT:${m470_is_program}>:-Wl,-z,pack-relative-relocs>")
elseif(M470_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
