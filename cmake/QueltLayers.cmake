# Layers the build enforces. No target sees the whole source tree: each target's folder is
# reachable only through an include root of its own in the build tree, which holds one link,
# <root>/<folder> -> <source>/<folder>. The root is PUBLIC, so a target reaches its own headers
# and those of the targets it links, and nothing else: an include of a layer that is not linked
# fails to compile ("No such file or directory"), whatever its place in the tree.
#
#   quelt_layer(target folder)   e.g. quelt_layer(quelt-widget-time widget/time)
#
# Headers keep their full names (#include "widget/time/instant.h").
function(quelt_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# quelt_forbidden_include(name LINKS targets... INCLUDE header [ALLOWED header])
# A unit test that compiles one line, #include "<INCLUDE>", with nothing but the usage
# requirements of LINKS, and passes only when the compiler cannot find the header. ALLOWED names a
# header the same LINKS do reach: a second test checks that it compiles, so the first cannot pass
# for a reason of its own (a broken probe, a missing compiler).
function(quelt_forbidden_include name)
  cmake_parse_arguments(P "" "INCLUDE;ALLOWED" "LINKS" ${ARGN})
  set(dir ${PROJECT_BINARY_DIR}/layer-probes)
  file(CONFIGURE OUTPUT ${dir}/${name}.cpp CONTENT "#include \"${P_INCLUDE}\"\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${dir}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${P_LINKS})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${name})
  string(REPLACE "." "\\." pattern "${P_INCLUDE}")
  set_tests_properties(${name} PROPERTIES LABELS unit RESOURCE_LOCK quelt-build-tree
    PASS_REGULAR_EXPRESSION "${pattern}: No such file or directory")
  if(P_ALLOWED)
    file(CONFIGURE OUTPUT ${dir}/${name}-allowed.cpp CONTENT "#include \"${P_ALLOWED}\"\n")
    add_library(${name}-allowed OBJECT EXCLUDE_FROM_ALL ${dir}/${name}-allowed.cpp)
    target_link_libraries(${name}-allowed PRIVATE ${P_LINKS})
    add_test(NAME ${name}-allowed COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${name}-allowed)
    set_tests_properties(${name}-allowed PROPERTIES LABELS unit RESOURCE_LOCK quelt-build-tree)
  endif()
endfunction()
