# Common settings for our own targets: warnings as errors, C++23.
function(tarvel_target_options target)
  if(TARVEL_FUZZ)
    # Another compiler's warnings are no gate for a fuzzing build.
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
  # A dropped `DiagResult` loses its errors: an error in every build, the
  # fuzzing one included.
  target_compile_options(${target} PRIVATE -Werror=unused-result)
  # g++ 12 reports these falsely through std::variant/optional and inlined
  # string copies at -O2 and -O3; printed, dozens of them would hide a new
  # warning, so that compiler leaves them out. Later compilers keep them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
  else()
    target_compile_options(${target} PRIVATE
      -Wno-error=maybe-uninitialized -Wno-error=array-bounds
      -Wno-error=stringop-overflow -Wno-error=restrict)
  endif()
  if(TARVEL_FUZZ)
    # Everything a fuzz target reaches is instrumented for coverage.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(TARVEL_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(TARVEL_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# Units of a library that start from its precompiled header have the
# target's options and nothing of their own: a header read under other
# options than it was made with is unsafe (bench/BUILD.md), so a unit given
# its own include directories, definitions or options parses its headers
# itself. Called at the end of the library's folder, after its
# set_source_files_properties lines.
function(tarvel_skip_precompiled_for_own_flags target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} ${property})
      if(value)
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# quorel_library(NAME <target> [DEPS <targets...>] [TEST_DEPS <targets...>]
#                [COMMON_HEADERS <headers...>] [TEST_HEADERS <headers...>])
#
# The library's own units are mostly headers too: the standard library and
# the public headers most of them include (COMMON_HEADERS) are parsed once
# into a precompiled header, made with the units' own options.
#
# A library folder holds include/ (public headers), src/ (sources) and
# tests/*_test.cpp, which become one GoogleTest binary run by CTest (with
# tests/*_support.cpp, the bodies of the test-support header).
#
# The test binary's units are mostly headers: GoogleTest, the standard
# library and the headers most of them include (TEST_HEADERS) are parsed once
# into a precompiled header that each test unit starts from.
function(quorel_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;TEST_DEPS;COMMON_HEADERS;TEST_HEADERS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  tarvel_target_options(${ARG_NAME})
  if(TARVEL_PRECOMPILED_HEADERS AND ARG_COMMON_HEADERS)
    target_precompile_headers(${ARG_NAME} PRIVATE
      <cstdint> <memory> <optional> <string> <string_view> <utility> <vector>
      ${ARG_COMMON_HEADERS})
    # A deferred call's arguments are read when it runs: the name is put in
    # the call's text now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL tarvel_skip_precompiled_for_own_flags [[${ARG_NAME}]])")
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_support.cpp)
    set(test_target ${ARG_NAME}-tests)
    add_executable(${test_target} ${tests} ${support})
    if(TARVEL_QUICK_TEST_UNITS)
      # Test bodies run once and briefly; what they call is compiled at the
      # build type's level. The support files keep that level too, and so
      # do without the precompiled header, which must be made with the
      # options of the units that read it.
      set_source_files_properties(${tests} PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Release>:-O1>")
      set_source_files_properties(${support} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${test_target} PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
    tarvel_target_options(${test_target})
    if(TARVEL_PRECOMPILED_TEST_HEADERS)
      target_precompile_headers(${test_target} PRIVATE
        <gtest/gtest.h> <cstdint> <memory> <optional> <string> <string_view> <utility> <vector>
        ${ARG_TEST_HEADERS})
      # The header is made with the test units' own level, so that every
      # unit that reads it was compiled with its options.
      if(TARVEL_QUICK_TEST_UNITS)
        set_source_files_properties(
          ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${test_target}.dir/cmake_pch.hxx.cxx
          TARGET_DIRECTORY ${test_target}
          PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Release>:-O1>")
      endif()
      # g++ 12 warns falsely of overreads in inlined string copies of units
      # that start from the header.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${test_target} PRIVATE -Wno-stringop-overread)
      endif()
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${test_target}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()
