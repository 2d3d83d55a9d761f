# Script bindings are generated at build time by tolua++ from .pkg files; nothing generated is
# committed. The outputs land in the build tree under the folder's own path, so they are included
# rooted at the repository like any header ("rv_scripting/pkg_rv.h").
#
# velmora_tolua(<module> <top.pkg> [TARGET <library>])
#   Runs tolua++5.1 -n <module> -o <module>.cpp -H <module>.h on <top.pkg> (from the .pkg's folder,
#   where tolua++ resolves $pfile paths) and adds both outputs to <library>, by default the static
#   library of the current folder (src/scripting -> src_scripting). The command depends on every
#   $pfile the top file reaches; CMake configures again when one of them changes, so a new $pfile
#   line is picked up without touching this file.
#
#   A new binding module is one line in its folder's CMakeLists.txt:
#       velmora_tolua(pkg_rv_gui pkg_rv_gui.pkg)
#   A new class file of an existing module is one $pfile line in that module's top .pkg.

find_program(TOLUA_PROGRAM tolua++5.1 REQUIRED)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLUA_LUA51 REQUIRED IMPORTED_TARGET GLOBAL lua5.1)
if(NOT TARGET Tolua::tolua)
  add_library(Tolua::tolua STATIC IMPORTED GLOBAL)
  set_target_properties(Tolua::tolua PROPERTIES
    IMPORTED_LOCATION "${TOLUA_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TOLUA_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES PkgConfig::TOLUA_LUA51)
endif()

# Collects into <out> every file reached from <pkg> through $pfile lines, paths taken from <dir>.
function(velmora_tolua_pfiles pkg dir out)
  set(found "")
  set(queue "${pkg}")
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST found)
      continue()
    endif()
    list(APPEND found "${current}")
    file(STRINGS "${current}" lines REGEX "^[ \t]*\\$pfile[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*\\$pfile[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
      get_filename_component(path "${name}" ABSOLUTE BASE_DIR "${dir}")
      list(APPEND queue "${path}")
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(velmora_tolua module pkg)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  if(NOT ARG_TARGET)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" ARG_TARGET "${folder}")
  endif()
  get_filename_component(top "${pkg}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(dir "${top}" DIRECTORY)
  velmora_tolua_pfiles("${top}" "${dir}" pfiles)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pfiles})

  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${module}.cpp")
  set(hdr "${CMAKE_CURRENT_BINARY_DIR}/${module}.h")
  add_custom_command(
    OUTPUT "${cpp}" "${hdr}"
    COMMAND "${TOLUA_PROGRAM}" -n ${module} -o "${cpp}" -H "${hdr}" "${top}"
    WORKING_DIRECTORY "${dir}"
    DEPENDS ${pfiles} "${TOLUA_PROGRAM}"
    COMMENT "Generating the ${module} script bindings"
    VERBATIM)
  # Generated code: its casts and unused parameters are the generator's, not ours to warn about.
  # The glue header comes first so that the generated delete releases ownership (see the header).
  set(options "-w;-include;${PROJECT_SOURCE_DIR}/rv_scripting/rv_tolua_glue.h")
  # A script's number goes into an integer field by the generator's C cast, which wraps out of
  # range as scripts expect (300 into a colour byte reads 44). GCC's sanitizers do not check
  # those casts; clang's would stop at the first.
  if(VELMORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND options -fno-sanitize=float-cast-overflow)
  endif()
  set_source_files_properties("${cpp}" PROPERTIES COMPILE_OPTIONS "${options}")
  target_sources(${ARG_TARGET} PRIVATE "${cpp}" "${hdr}")
  target_include_directories(${ARG_TARGET} PUBLIC "${PROJECT_BINARY_DIR}")
  target_link_libraries(${ARG_TARGET} PUBLIC Tolua::tolua)
endfunction()
