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
# A stripped install (the package's, `cmake --install --strip`) also drops what Debian's strip
# drops: the compilers' .comment notes and the .note section. Runs after the programs' own install
# rules (policy CMP0082: in the order they were declared).
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file IN ITEMS "bin/$<TARGET_FILE_NAME:quelt-widgets>"
        "@QUELT_INSTALL_HELPERS@/$<TARGET_FILE_NAME:earwatch>" "@QUELT_INSTALL_HELPERS@/$<TARGET_FILE_NAME:soundtap>"
        "@QUELT_INSTALL_NODE_MODULES@/tilepush/$<TARGET_FILE_NAME:tilepush>")
      execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]] quelt_strip_notes @ONLY)
install(CODE "${quelt_strip_notes}")
# The deliberate exceptions to lintian's checks, each with its reason in the file.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${QUELT_PACKAGE_NAME})

# Dates that do not depend on when or where the package is built: SOURCE_DATE_EPOCH when the caller
# sets it, else the time of the change log's latest entry. The manual pages carry it, and CPack
# dates the package's files by it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUELT_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(QUELT_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
  execute_process(COMMAND ${QUELT_PARSECHANGELOG} -l ${QUELT_CHANGELOG} -STimestamp
    OUTPUT_VARIABLE QUELT_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/cpack-options.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @QUELT_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack-options.cmake)

# A manual page for every installed program, made from its --help at build time
# (packaging/manual-page.sh), so that the page and the program cannot disagree.
#   quelt_manual_page(target SUMMARY text [SUBCOMMANDS names...])
function(quelt_manual_page target)
  cmake_parse_arguments(M "" "SUMMARY" "SUBCOMMANDS" ${ARGN})
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUELT_SOURCE_DATE_EPOCH}
      bash ${PROJECT_SOURCE_DIR}/packaging/manual-page.sh $<TARGET_FILE:${target}> ${target} "${M_SUMMARY}"
      ${PROJECT_VERSION} ${page} ${M_SUBCOMMANDS}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/packaging/manual-page.sh
    COMMENT "Manual page of ${target}" VERBATIM)
  add_custom_target(${target}-manual-page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# Instrumented builds are never packaged; their programs are not run to write pages.
if(NOT QUELT_SANITIZE AND NOT QUELT_FUZZ)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  quelt_manual_page(quelt-widgets SUMMARY "the my-tasks widget of Quelt and its host"
    SUBCOMMANDS placeholder snapshot timeline render complete serve)
  quelt_manual_page(earwatch SUMMARY "report which processes record audio")
  quelt_manual_page(soundtap SUMMARY "stream what the computer plays as raw PCM")
endif()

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
# earwatch and soundtap read the audio server; either of Debian's pulse servers will do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")
# The addon is a Node module; Debian names such a package's module node-<name>.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "node-tilepush (= ${PROJECT_VERSION})")

include(CPack)
