# The Debian package, made by CPack from the install tree: `cpack --config build/CPackConfig.cmake`
# (or `cmake --build build --target package`). Its version is the project's; its Depends line is
# computed from the installed binaries by dpkg-shlibdeps.

# Debian wants the change log compressed, without a time stamp in the gzip header.
find_program(QUELT_GZIP gzip REQUIRED)
set(QUELT_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUELT_CHANGELOG})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND ${QUELT_GZIP} -9n -c ${QUELT_CHANGELOG}
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUELT_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Quelt)
set(CPACK_PACKAGE_CONTACT "Quelt developers <dev@quelt.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "native helpers of the Quelt desktop app")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The addon is a Node module; Debian names such a package's module node-<name>.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "node-tilepush (= ${PROJECT_VERSION})")

include(CPack)
