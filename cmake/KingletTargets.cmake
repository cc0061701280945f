# Shared build rules for Kinglet's own targets.

option(KINGLET_WERROR "Treat warnings in Kinglet's code as errors" ON)

# Warnings for code we own; third-party headers come in as system headers.
function(kinglet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
    -Wno-missing-field-initializers)
  if(KINGLET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports string and vector copies it has inlined as
    # overlapping, overflowing or out of bounds where they cannot be (known
    # false positives of that release); in the release build they stay warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
      target_compile_options(${target} PRIVATE
        $<$<CONFIG:Release>:-Wno-error=restrict -Wno-error=stringop-overflow
        -Wno-error=array-bounds>)
    endif()
  endif()
endfunction()

# kinglet_library(name [STATIC|SHARED|INTERFACE] SOURCES ... [LIBS ...] [INCLUDE dir])
function(kinglet_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE" "INCLUDE" "SOURCES;LIBS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    if(ARG_INCLUDE)
      target_include_directories(${name} INTERFACE ${ARG_INCLUDE})
    endif()
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  kinglet_warnings(${name})
  if(ARG_INCLUDE)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# kinglet_test(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds, default 300])
# One GoogleTest executable; each test case becomes its own CTest test.
function(kinglet_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kinglet_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # An empty LABELS value would shift every later property name onto a value.
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED kinglet_test_temp ${labels})
endfunction()

# The test presets point TMPDIR at build/<preset>/test-tmp (and the XDG state
# and cache folders at build/<preset>/test-home). Every test requires the
# kinglet_test_temp fixture: it starts with an empty temporary folder, and
# after the last test the folder must be empty again and no built-in device
# may still run from the tests' state folder; what is left is listed.
function(kinglet_test_temp_checks)
  set(temp ${CMAKE_BINARY_DIR}/test-tmp)
  add_test(NAME kinglet_test_temp_prepare
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${temp} -DMODE=prepare
            -P ${CMAKE_SOURCE_DIR}/cmake/test_temp_folder.cmake)
  add_test(NAME kinglet_test_temp_left_empty
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${temp} -DSTATE=${CMAKE_BINARY_DIR}/test-home/state
            -DMODE=check -P ${CMAKE_SOURCE_DIR}/cmake/test_temp_folder.cmake)
  set_tests_properties(kinglet_test_temp_prepare PROPERTIES FIXTURES_SETUP kinglet_test_temp)
  set_tests_properties(kinglet_test_temp_left_empty PROPERTIES FIXTURES_CLEANUP kinglet_test_temp)
endfunction()

# kinglet_device_program(name OUTPUT file.exe|file.dll SOURCES ... [LIBS ...]
#                        [DESTINATION subfolder-of-bin] [DEFINES ...])
# A device program or library: a host shared object that the emulated device's
# loader opens. Its platform calls stay undefined here and are bound, when the
# device loads it, to the device's own implementation.
function(kinglet_device_program name)
  cmake_parse_arguments(ARG "" "OUTPUT;DESTINATION" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  kinglet_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  get_filename_component(stem ${ARG_OUTPUT} NAME_WE)
  get_filename_component(suffix ${ARG_OUTPUT} LAST_EXT)
  set(dest ${CMAKE_BINARY_DIR}/bin)
  if(ARG_DESTINATION)
    set(dest ${CMAKE_BINARY_DIR}/bin/${ARG_DESTINATION})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${dest} CXX_VISIBILITY_PRESET hidden)
endfunction()

# kinglet_benchmark(name SOURCES ... [LIBS ...]): built when Google Benchmark is present.
function(kinglet_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kinglet_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
