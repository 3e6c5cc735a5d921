# Shared helpers for every folder of the project.

set(ORVANTO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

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
    _orvanto_defer_link(orvanto_${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(orvanto_${ARG_NAME} INTERFACE)
    target_include_directories(orvanto_${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    _orvanto_defer_link(orvanto_${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
  add_library(Orvanto::${ARG_NAME} ALIAS orvanto_${ARG_NAME})
endfunction()

# orvanto_add_test(NAME async_task SOURCES task_test.cpp DEPS Orvanto::platform_async)
# One executable per test file, registered with CTest under a timeout.
function(orvanto_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Every program ends each test only when the work it started has finished.
  add_executable(test_${ARG_NAME} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/idle_at_test_end.cpp)
  target_compile_options(test_${ARG_NAME} PRIVATE ${ORVANTO_WARNINGS})
  target_include_directories(test_${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  _orvanto_defer_link(test_${ARG_NAME} PRIVATE ${ARG_DEPS} Orvanto::platform_async GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${ARG_NAME} PRIVATE
    ORVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVANTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${ARG_NAME} COMMAND test_${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  # The ThreadSanitizer run needs only the programs of asynchronous code: it builds this target.
  if("async" IN_LIST ARG_LABELS)
    if(NOT TARGET orvanto_async_tests)
      add_custom_target(orvanto_async_tests)
    endif()
    add_dependencies(orvanto_async_tests test_${ARG_NAME})
  endif()
endfunction()

# orvanto_add_benchmark(NAME async SOURCES async_bench.cpp DEPS Orvanto::platform_async)
function(orvanto_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(bench_${ARG_NAME} PRIVATE ${ORVANTO_WARNINGS})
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
