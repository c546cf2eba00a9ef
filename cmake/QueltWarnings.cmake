# Project-wide compile settings: warnings on, hardening, optional sanitizers.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)

# Hardening, every build alike (the package's and a developer's), as Debian's dpkg-buildflags gives
# it with hardening=+all: a strong stack protector, format checks, the C library's checked
# functions (_FORTIFY_SOURCE, which needs optimisation: not in Debug builds), read-only relocations
# bound at start (full RELRO, BIND_NOW) and position-independent executables
# (CMAKE_POSITION_INDEPENDENT_CODE, linked with -pie under policy CMP0083).
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# CI builds with warnings as errors (scripts/test-all.sh); a developer's build only shows them.
option(QUELT_WERROR "Treat compiler warnings as errors" OFF)
if(QUELT_WERROR)
  add_compile_options(-Werror)
endif()

if(QUELT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Races are looked for in their own build: ThreadSanitizer cannot share a process with AddressSanitizer.
if(QUELT_TSAN)
  if(QUELT_SANITIZE)
    message(FATAL_ERROR "QUELT_TSAN and QUELT_SANITIZE are separate builds")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# quelt_test(name SOURCES... LIBS... [LABEL unit|e2e|browser]) — one GoogleTest binary, its cases
# listed in CTest under the label (default unit). The sanitizer run in CI runs the label unit.
include(GoogleTest)
function(quelt_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${T_LABEL}")
endfunction()
