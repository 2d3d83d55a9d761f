# Writes what every target of the tree links, as CMake holds it once every CMakeLists.txt has run
# (variables expanded, link_libraries() included), for the layering test
# (tests/common/layering_test.cpp). One line a target:
#   target <TAB> its folder, from the source root <TAB> its sources ";"-joined <TAB> its links ";"-joined
# Sources are relative to the target's folder unless absolute; links are the target's own
# (LINK_LIBRARIES) and those it hands on (INTERFACE_LINK_LIBRARIES), generator expressions as written.

function(velmora_link_graph_targets directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    velmora_link_graph_targets("${subdirectory}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(velmora_write_link_graph file)
  velmora_link_graph_targets("${PROJECT_SOURCE_DIR}" targets)
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
    foreach(property SOURCES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(${property} ${target} ${property})
      if(NOT ${property})
        set(${property} "")
      endif()
    endforeach()
    string(APPEND text "${target}\t${folder}\t${SOURCES}\t${LINK_LIBRARIES};${INTERFACE_LINK_LIBRARIES}\n")
  endforeach()
  file(WRITE "${file}.new" "${text}")
  # Rewritten only when it changes, so that a configure that changes nothing rebuilds nothing.
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()
