# Every outside library and tool the build uses, each found once here; the folders link the
# imported targets named beside each line.
find_package(Threads REQUIRED)                                      # Threads::Threads
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)                                # nlohmann_json::nlohmann_json
find_package(CURL REQUIRED)                                         # CURL::libcurl
find_package(date REQUIRED)                                         # date::date-tz
find_package(ICU REQUIRED COMPONENTS uc i18n)                       # ICU::uc ICU::i18n
find_package(OpenSSL REQUIRED)                                      # OpenSSL::SSL OpenSSL::Crypto
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)       # PkgConfig::LIBPULSE
# Debian ships cpp-httplib compiled, with a pkg-config file and no CMake package.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib) # PkgConfig::CPP_HTTPLIB
# The widget host's page server: one event loop for every connection.
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd) # PkgConfig::MICROHTTPD
# The Node-API headers that the nodejs package installs (no node-gyp: it downloads them).
find_path(NODE_API_INCLUDE_DIR node_api.h PATH_SUFFIXES node REQUIRED)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)                                      # GTest::gtest GTest::gmock
  # earwatch's end-to-end tests: one process with several record streams.
  pkg_check_modules(LIBPULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple) # PkgConfig::LIBPULSE_SIMPLE
endif()
if(BUILD_TESTING OR QUELT_BENCH)
  find_program(NODE_EXECUTABLE node REQUIRED)                       # node's test runner, the JS benchmarks
endif()
if(QUELT_BENCH)
  find_package(benchmark REQUIRED)                                  # benchmark::benchmark
endif()
