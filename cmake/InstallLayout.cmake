# Where `cmake --install` puts the deliverables, relative to the prefix so the tree can move:
# the user's command (quelt-widgets) in bin/, the helpers that only the desktop shell starts, by
# path, in libexec/<package>/ (Debian policy 9.1.1: programs not meant for users stay off PATH),
# their manual pages in share/man/man1, the addon as a Node module folder in the place Debian gives machine-dependent
# Node modules (lib/<multiarch>/nodejs/<name>), the package's documents in share/doc/<package>.
set(QUELT_PACKAGE_NAME quelt-native)
set(CMAKE_INSTALL_DOCDIR share/doc/${QUELT_PACKAGE_NAME} CACHE PATH "Documentation of the package")
include(GNUInstallDirs)

set(QUELT_INSTALL_HELPERS ${CMAKE_INSTALL_LIBEXECDIR}/${QUELT_PACKAGE_NAME})

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QUELT_INSTALL_NODE_MODULES lib/${CMAKE_LIBRARY_ARCHITECTURE}/nodejs)
else()
  set(QUELT_INSTALL_NODE_MODULES lib/nodejs)
endif()

# Nothing installed looks back into the build: no run path (every library comes from the system).
set(CMAKE_SKIP_INSTALL_RPATH ON)
