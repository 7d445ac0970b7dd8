# veyra_tet_program(<name> SOURCES <src>... [LINK <lib>...])
# Makes a toolkit test program from a test source: the test case manager (with the program
# entry) and the test API library are linked in, and tet_testlist, tet_startup, tet_cleanup
# and tet_blockable_sigs stand in the program's dynamic symbol table.
function(veyra_tet_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LINK" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "veyra_tet_program(${name}): SOURCES is required")
  endif()
  set(exports ${_VEYRA_TET_EXPORTS})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE veyra_tcm_main veyra_tcm veyra_tetapi ${P_LINK})
  target_link_options(${name} PRIVATE "LINKER:--dynamic-list=${exports}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
endfunction()
set(_VEYRA_TET_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/tet_exports.list CACHE INTERNAL "Dynamic symbols of toolkit programs")
