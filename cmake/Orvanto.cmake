# Shared helpers for every folder of the project.

set(ORVANTO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a unity batch GCC takes each included source for a header and then warns that a coroutine's
  # frame holds a type of the source's anonymous namespace: true of every such coroutine, and harmless.
  list(APPEND ORVANTO_WARNINGS -Wno-subobject-linkage)
  # GCC 12 warns of out-of-bounds copies and reads inside std::string's own inlined code once it optimises
  # (a known false alarm of that version); later versions do not.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND ORVANTO_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
endif()

# LLVM's linker links the test programs about four times as fast as GNU ld (with GCC as with clang).
find_program(ORVANTO_LLD ld.lld)
if(ORVANTO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(ORVANTO_SANITIZE)
  string(REPLACE "," ";" _orv_san "${ORVANTO_SANITIZE}")
  foreach(s ${_orv_san})
    add_compile_options(-fsanitize=${s})
    add_link_options(-fsanitize=${s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

function(orvanto_add_dir_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that carries a CMakeLists.txt.
function(orvanto_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Project libraries are linked at the end of the configure step, so that folders may name each
# other in any order; a dependency that does not exist (yet) is reported and skipped.
function(_orvanto_link target scope)
  foreach(dep ${ARGN})
    if(TARGET ${dep} OR NOT dep MATCHES "::")
      target_link_libraries(${target} ${scope} ${dep})
    else()
      message(WARNING "${target}: dependency ${dep} does not exist; not linked")
    endif()
  endforeach()
endfunction()

function(_orvanto_defer_link target scope)
  # EVAL so that the arguments are taken now, not when the deferred call runs.
  list(JOIN ARGN " " deps)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _orvanto_link ${target} ${scope} ${deps})")
endfunction()

# orvanto_add_library(NAME platform_async SOURCES a.cpp b.cpp DEPS Orvanto::platform_log)
# Creates target orvanto_<NAME> with alias Orvanto::<NAME>; headers are included as
# "platform/async/task.h" from the repository root.
function(orvanto_add_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(orvanto_${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(orvanto_${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(orvanto_${ARG_NAME} PRIVATE ${ORVANTO_WARNINGS})
    orvanto_use_pch(orvanto_${ARG_NAME})
    _orvanto_defer_link(orvanto_${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(orvanto_${ARG_NAME} INTERFACE)
    target_include_directories(orvanto_${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    _orvanto_defer_link(orvanto_${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
  add_library(Orvanto::${ARG_NAME} ALIAS orvanto_${ARG_NAME})
endfunction()

# Precompiled headers: the standard library and the third-party headers that most files include,
# parsed once per build directory and reused by every target (each reuse needs the same compile
# flags, so every target of a kind takes the same warning options).
set(ORVANTO_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstddef> <cstdint> <cstring> <deque> <exception> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <stdexcept>
  <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <glm/glm.hpp> <glm/gtc/quaternion.hpp>)

# orvanto_pch_target(NAME target HEADERS ... DEPS ...): an object library that only builds the
# precompiled header which other targets take with target_precompile_headers(REUSE_FROM).
function(_orvanto_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  set(_src ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// Builds the precompiled header of ${name}.\n")
  endif()
  add_library(${name} OBJECT ${_src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVANTO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# Called once the packages are found.
macro(orvanto_add_pch_targets)
  # A precompiled header is used only where the macros it saw are defined alike: fmt's own
  # definitions (FMT_SHARED) hold for every target, not only for those that link fmt.
  get_target_property(_fmt_defs fmt::fmt INTERFACE_COMPILE_DEFINITIONS)
  if(_fmt_defs)
    add_compile_definitions(${_fmt_defs})
  endif()
  _orvanto_pch_target(orvanto_pch HEADERS ${ORVANTO_PCH_HEADERS} DEPS glm::glm nlohmann_json::nlohmann_json fmt::fmt)
  if(ORVANTO_BUILD_TESTS)
    _orvanto_pch_target(orvanto_test_pch HEADERS ${ORVANTO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
      DEPS glm::glm nlohmann_json::nlohmann_json fmt::fmt GTest::gmock GTest::gtest)
    target_compile_definitions(orvanto_test_pch PRIVATE
      ORVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVANTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()
endmacro()

# Lets a target reuse the project's precompiled header (skipped when the target already has one).
function(orvanto_use_pch target)
  get_target_property(_own ${target} PRECOMPILE_HEADERS)
  get_target_property(_reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT _own AND NOT _reuse)
    target_precompile_headers(${target} REUSE_FROM orvanto_pch)
  endif()
endfunction()

# Test programs: the tests of one folder are linked into one program (one per subsystem folder, and
# a second one for the folder's async-labelled tests, so that the ThreadSanitizer stage builds and
# runs only those). Each test file stays a CTest entry of its own under its NAME, running the program
# with --orvanto_test_file=<file>: it runs in its own process, under its own timeout and labels,
# as when every file had a program of its own.
#
# orvanto_add_test(NAME async_task SOURCES task_test.cpp DEPS Orvanto::platform_async
#                  [LABELS async ...] [TIMEOUT seconds] [PROGRAM name])
# The program compiles the sources of all its files together, in unity batches, so that the
# headers and templates they share are compiled once per batch rather than once per file (file-local
# names must then be unique within the program). Target test_<NAME> is an interface library:
# compile definitions, libraries and dependencies set on it (target_compile_definitions and
# target_link_libraries with INTERFACE, add_dependencies) reach its program. PROGRAM names the
# program explicitly (default: the folder's).

# The program of tests of the current folder with the given labels.
function(_orvanto_test_program out labels)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _name "${_rel}")
  if(_name STREQUAL "" OR _name MATCHES "^\\.\\.")
    string(REPLACE "/" "_" _name "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if("async" IN_LIST labels)
    string(APPEND _name "_async")
  endif()
  set(${out} ${_name}_tests PARENT_SCOPE)
endfunction()

function(orvanto_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;PROGRAM" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_PROGRAM)
    set(program ${ARG_PROGRAM})
  else()
    _orvanto_test_program(program "${ARG_LABELS}")
  endif()
  add_library(test_${ARG_NAME} INTERFACE)
  _orvanto_defer_link(test_${ARG_NAME} INTERFACE ${ARG_DEPS} Orvanto::platform_async GTest::gmock GTest::gtest)
  if(NOT TARGET ${program})
    add_executable(${program})
    target_compile_options(${program} PRIVATE ${ORVANTO_WARNINGS})
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${program} PRIVATE
      ORVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVANTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_precompile_headers(${program} REUSE_FROM orvanto_test_pch)
    # The host of the main scene is a static library: only the programs that use it take its code.
    target_link_libraries(${program} PRIVATE orvanto_test_support Orvanto::test_main_scene_host)
    set_property(GLOBAL APPEND PROPERTY ORVANTO_TEST_PROGRAMS ${program})
  endif()
  target_sources(${program} PRIVATE ${ARG_SOURCES})
  target_link_libraries(${program} PRIVATE test_${ARG_NAME})
  set_property(TARGET ${program} APPEND PROPERTY ORVANTO_TEST_LABELS ${ARG_LABELS})

  list(GET ARG_SOURCES 0 _first)
  get_filename_component(_first ${_first} ABSOLUTE)
  file(RELATIVE_PATH _file ${PROJECT_SOURCE_DIR} ${_first})
  # Every source file of the test is selected; the first names the entry in messages.
  set(_files)
  foreach(src ${ARG_SOURCES})
    get_filename_component(_abs ${src} ABSOLUTE)
    file(RELATIVE_PATH _relsrc ${PROJECT_SOURCE_DIR} ${_abs})
    list(APPEND _files --orvanto_test_file=${_relsrc})
  endforeach()
  add_test(NAME ${ARG_NAME} COMMAND ${program} ${_files})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  set_property(TARGET test_${ARG_NAME} PROPERTY ORVANTO_TEST_COMMAND ${program} ${_files})
  # The ThreadSanitizer run needs only the programs of asynchronous code: it builds this target.
  if("async" IN_LIST ARG_LABELS)
    if(NOT TARGET orvanto_async_tests)
      add_custom_target(orvanto_async_tests)
    endif()
    add_dependencies(orvanto_async_tests ${program})
  endif()
endfunction()

# orvanto_add_test_run(NAME e2e_editing_ios OF e2e_editing_android ARGS --gtest_filter=*IOS*
#                      [LABELS ...] [TIMEOUT seconds])
# A further CTest entry for the tests of an orvanto_add_test, with extra arguments for its program.
function(orvanto_add_test_run)
  cmake_parse_arguments(ARG "" "NAME;OF;TIMEOUT" "ARGS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  get_target_property(_command test_${ARG_OF} ORVANTO_TEST_COMMAND)
  add_test(NAME ${ARG_NAME} COMMAND ${_command} ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# orvanto_add_benchmark(NAME async SOURCES async_bench.cpp DEPS Orvanto::platform_async)
function(orvanto_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(bench_${ARG_NAME} PRIVATE ${ORVANTO_WARNINGS})
  orvanto_use_pch(bench_${ARG_NAME})
  target_include_directories(bench_${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  _orvanto_defer_link(bench_${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(bench_${ARG_NAME} PRIVATE
    ORVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVANTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# orvanto_add_glob_library(NAME content DEPS ...): a library of every .cpp of the folder (the list
# follows the folder at each configure).
function(orvanto_add_glob_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  orvanto_add_library(NAME ${ARG_NAME} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()
