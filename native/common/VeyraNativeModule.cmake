# veyra_native_module(<deliverable>
#                     VARIANT integration|widget-viewer|unit|storage | MAIN <source> VERDICT <path>
#                     SOURCES <source>... [LINK <library>...] [TEST_ONLY] [DISPLAY])
#
# Builds the native module <deliverable> from SOURCES, which define its `tc_array`:
#   - VARIANT: the launcher core's `main` for that variant is generated; the module adds nothing.
#   - MAIN/VERDICT: the module has its own `main` in <source> and writes the verdict file <path>.
# SOURCES are compiled once (object library <deliverable>.cases) and linked both into the
# program and into <deliverable>.case-list, which prints the verdict file and then each case
# name, one a line. Unless TEST_ONLY, the module is registered for `./suite run` by a manifest
# <build>/native-modules/<deliverable>.json naming the program and the case lister.
# DISPLAY: the module loads the UI toolkit; `./suite run` runs its cases under an X server with
# a window manager, each case with its own HOME and XDG_RUNTIME_DIR (tools/runners/native.py).
set(VEYRA_NATIVE_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

function(veyra_native_module name)
  cmake_parse_arguments(M "TEST_ONLY;DISPLAY" "VARIANT;MAIN;VERDICT" "SOURCES;LINK" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "veyra_native_module(${name}): SOURCES missing")
  endif()
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${name}.generated)

  if(M_VARIANT)
    set(variants integration widget-viewer unit storage)
    if(NOT M_VARIANT IN_LIST variants OR M_MAIN)
      message(FATAL_ERROR "veyra_native_module(${name}): VARIANT is one of ${variants}, without MAIN")
    endif()
    string(REPLACE "-" "_" variant ${M_VARIANT})
    set(main_source ${gen}/main.cpp)
    file(CONFIGURE OUTPUT ${main_source} CONTENT
"#include <veyra/launcher.h>

int main(int argc, char** argv) {
  return veyra::launcher::launcher_main(argc, argv, veyra::launcher::${variant});
}
")
    set(verdict_expression "veyra::launcher::${variant}.verdict_file")
    set(list_include "#include <veyra/launcher.h>")
  elseif(M_MAIN AND M_VERDICT)
    set(main_source ${M_MAIN})
    set(verdict_expression "\"${M_VERDICT}\"")
    set(list_include "")
  else()
    message(FATAL_ERROR "veyra_native_module(${name}): give VARIANT, or MAIN and VERDICT")
  endif()

  file(CONFIGURE OUTPUT ${gen}/case_list.cpp CONTENT
"// Prints the verdict file, then every case name of tc_array, one a line.
${list_include}
#include <veyra/tc_entry.h>

#include <cstdio>

int main() {
  std::puts(${verdict_expression});
  for (const tc_entry* row = tc_array; row->name != nullptr; ++row) std::puts(row->name);
  return 0;
}
")

  add_library(${name}.cases OBJECT ${M_SOURCES})
  target_link_libraries(${name}.cases PUBLIC veyra_native_common ${M_LINK})

  add_executable(${name} ${main_source})
  target_link_libraries(${name} PRIVATE ${name}.cases)
  if(M_VARIANT)
    target_link_libraries(${name} PRIVATE veyra_native_launcher)
  endif()

  add_executable(${name}.case-list ${gen}/case_list.cpp)
  target_link_libraries(${name}.case-list PRIVATE ${name}.cases)

  if(M_DISPLAY)
    set(display true)
  else()
    set(display false)
  endif()
  if(NOT M_TEST_ONLY)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/native-modules/${name}.json CONTENT
"{\"deliverable\": \"${name}\", \"program\": \"$<TARGET_FILE:${name}>\", \"case_list\": \"$<TARGET_FILE:${name}.case-list>\", \"display\": ${display}}
")
  endif()
endfunction()
