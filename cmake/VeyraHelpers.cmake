# Shared CMake helpers.

# veyra_add_subdirectories([FIRST <dir>...] [EXCLUDE <dir>...])
# Adds the FIRST folders in order, then every other child folder that has a CMakeLists.txt,
# so that each deliverable's folder adds itself without editing its parent.
function(veyra_add_subdirectories)
  cmake_parse_arguments(S "" "" "FIRST;EXCLUDE" ${ARGN})
  foreach(dir ${S_FIRST})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir ${children})
    if(dir IN_LIST S_FIRST OR dir IN_LIST S_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# veyra_needs_private_tmp(<test>...)
# The tests run cases in a private /tmp (tools/isolate): where none can be had, they begin their
# output with isolate's line saying why, and CTest reports them as skipped. (Only at the start: a
# failing case may show such a line too.)
function(veyra_needs_private_tmp)
  set_tests_properties(${ARGN} PROPERTIES SKIP_REGULAR_EXPRESSION "^isolate: no private /tmp: ")
endfunction()

# veyra_add_fuzzer(<name> SOURCES <src>... [LINK <lib>...] [CORPUS <dir>...] [DICT <file>]
#                  [SEED_SOURCES <src>...])
# Builds a libFuzzer target in fuzz builds and registers a bounded CTest run of it: the
# environment variable VEYRA_FUZZ_SECONDS at test time, else the cache variable of that name.
# New inputs go to <build>/<name>.corpus; the CORPUS folders are read too.
# DICT: a libFuzzer dictionary of tokens for the mutations (-dict=).
# SEED_SOURCES: a program, linked with LINK, that writes seed inputs into the folder named by its
# one argument; the build runs it afresh into <build>/<name>.seeds, which the run reads too.
function(veyra_add_fuzzer name)
  cmake_parse_arguments(F "" "DICT" "SOURCES;LINK;CORPUS;SEED_SOURCES" ${ARGN})
  if(NOT VEYRA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL FALSE)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LINK})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  set(args -print_final_stats=1)
  if(F_DICT)
    get_filename_component(dict ${F_DICT} ABSOLUTE)
    list(APPEND args -dict=${dict})
  endif()
  list(APPEND args ${work} ${F_CORPUS})
  if(F_SEED_SOURCES)
    set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}.seeds)
    add_executable(${name}.seed-writer ${F_SEED_SOURCES})
    set_target_properties(${name}.seed-writer PROPERTIES EXCLUDE_FROM_ALL FALSE)
    target_link_libraries(${name}.seed-writer PRIVATE ${F_LINK})
    add_custom_command(OUTPUT ${seeds}.stamp
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
      COMMAND ${name}.seed-writer ${seeds}
      COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
      DEPENDS ${name}.seed-writer
      COMMENT "Writing the seed inputs of ${name}")
    add_custom_target(${name}.seeds ALL DEPENDS ${seeds}.stamp)
    add_dependencies(${name} ${name}.seeds)
    list(APPEND args ${seeds})
  endif()
  file(MAKE_DIRECTORY ${work})
  set(run [=[exec "$0" -max_total_time="${VEYRA_FUZZ_SECONDS:-@seconds@}" "$@"]=])
  string(REPLACE "@seconds@" "${VEYRA_FUZZ_SECONDS}" run "${run}")
  add_test(NAME fuzz.${name} COMMAND /bin/sh -c ${run} $<TARGET_FILE:${name}> ${args})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# veyra_efl_library(<pkg-config module> [HEADERS_ONLY] [OPTIONAL])
# Defines the interface target veyra_efl_<module> (veyra_efl_<module>_headers with HEADERS_ONLY;
# '-' becomes '_') for one EFL library and what it brings, once for the whole build, and sets
# <target>_INCLUDES and <target>_LINK_LIBRARIES in the caller's scope. Debian's .pc files name
# include folders that are not installed (ector-1), which an imported target refuses: only the
# ones that exist are kept. OPTIONAL: define nothing when the module is not installed.
function(veyra_efl_library module)
  cmake_parse_arguments(E "HEADERS_ONLY;OPTIONAL" "" "" ${ARGN})
  string(REPLACE "-" "_" name ${module})
  set(target veyra_efl_${name})
  if(E_HEADERS_ONLY)
    set(target ${target}_headers)
  endif()
  if(E_OPTIONAL)
    pkg_check_modules(VEYRA_EFL_${name} QUIET ${module})
    if(NOT VEYRA_EFL_${name}_FOUND)
      return()
    endif()
  else()
    pkg_check_modules(VEYRA_EFL_${name} REQUIRED ${module})
  endif()
  set(includes)
  foreach(dir ${VEYRA_EFL_${name}_INCLUDE_DIRS})
    if(EXISTS ${dir})
      list(APPEND includes ${dir})
    endif()
  endforeach()
  set(links ${VEYRA_EFL_${name}_LINK_LIBRARIES})
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${includes})
    target_compile_options(${target} INTERFACE ${VEYRA_EFL_${name}_CFLAGS_OTHER})
    if(NOT E_HEADERS_ONLY)
      target_link_libraries(${target} INTERFACE ${links})
    endif()
  endif()
  set(${target}_INCLUDES ${includes} PARENT_SCOPE)
  set(${target}_LINK_LIBRARIES ${links} PARENT_SCOPE)
  set(${target}_CFLAGS_OTHER ${VEYRA_EFL_${name}_CFLAGS_OTHER} PARENT_SCOPE)
endfunction()
