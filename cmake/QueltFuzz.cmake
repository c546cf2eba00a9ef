# The fuzzing build (-DQUELT_FUZZ=ON, clang 16 or later): every object carries libFuzzer's coverage
# and the address and undefined-behaviour sanitizers; only the harnesses in fuzz/ are meant to be
# built there (target quelt-fuzzers). The normal build is not touched.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUELT_FUZZ needs clang (libFuzzer); configure with CXX=clang++-16 CC=clang-16")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
  -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers std::expected only to compilers that announce the concepts of C++20 in full
# (conditionally trivial special members); clang 16 has them but does not announce them yet.
if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()
