# Build helpers shared by every folder.

set(LUMORA_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# Sanitizer settings of the test runs (and of the programs they start): a
# report ends the run with its stack, so the test fails; leaks of libraries
# outside the project are named in the suppressions file.
set(LUMORA_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/LeakSuppressions.txt")

# A library that the program loads by its fixed file name (for example
# "audio.dll"): an ELF shared object in the program folder under that name.
function(lumora_named_module target file_name)
  add_library(${target} MODULE ${ARGN})
  get_filename_component(stem "${file_name}" NAME_WE)
  get_filename_component(ext "${file_name}" LAST_EXT)
  string(REGEX MATCH "\\..*$" full_ext "${file_name}")
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${full_ext}"
    LIBRARY_OUTPUT_DIRECTORY ${LUMORA_PROGRAM_DIR}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# One test program under ctest. Usage:
#   lumora_test(NAME name SOURCES a.cpp ... LIBS lib ... [TIMEOUT seconds] [LABELS ...])
# Tests run with Qt's offscreen platform and find the built program folder
# through LUMORA_BUILD_PROGRAM_DIR; they work on temporary copies of it.
function(lumora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE LumoraTestSupport ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${LUMORA_TEST_BIN_DIR}
    BUILD_RPATH "${LUMORA_PROGRAM_DIR};${LUMORA_TEST_BIN_DIR}")
  add_dependencies(${T_NAME} lumora_program_folder)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LUMORA_BUILD_PROGRAM_DIR=${LUMORA_PROGRAM_DIR};LUMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(LUMORA_SANITIZE)
    list(APPEND environment ${LUMORA_SANITIZER_ENVIRONMENT})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${environment}")
endfunction()
