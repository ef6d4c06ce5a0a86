# Batches of units: most of a unit's compile time is the same headers parsed again, so with
# ZORVO_UNITY a target's sources are compiled UNITY_BUILD_BATCH_SIZE at a time, each batch one
# unit. The browser build has it on by default; scripts/test turns it on for the trees it builds
# for CI. A developer's desktop tree keeps one unit per file, so that an edit recompiles that
# file alone.
#
# For this to work, file-local names (anonymous namespaces, statics, macros) are unique across
# a target: a helper two files need lives in the module that owns it. The files below are kept
# out of every batch, each for the reason given.
if(EMSCRIPTEN)
  set(ZORVO_UNITY_DEFAULT ON)
else()
  set(ZORVO_UNITY_DEFAULT OFF)
endif()
option(ZORVO_UNITY "Compile the libraries and test suites in batches of units"
       ${ZORVO_UNITY_DEFAULT})
set(ZORVO_UNITY_BATCH_SIZE 16 CACHE STRING "Units per batch when ZORVO_UNITY is on")

set(ZORVO_UNITY_ALONE
    # stb_vorbis is compiled inside this file, and its implementation leaves dozens of macros
    # defined, some of a single letter (L, C, R), that would rewrite the units after it.
    engine/audio/SoundDecoder.cpp)
list(TRANSFORM ZORVO_UNITY_ALONE PREPEND ${PROJECT_SOURCE_DIR}/)

# zorvo_unity(TARGET...): compiles each target in batches when ZORVO_UNITY is on.
function(zorvo_unity)
  if(NOT ZORVO_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${ZORVO_UNITY_BATCH_SIZE})
    # GCC warns of a class whose base lives in an anonymous namespace unless it is defined in
    # the main file; in a batch no file is, so each test fixture would be reported.
    target_compile_options(${target} PRIVATE
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endforeach()
  # Source properties belong to the directory that defines the target.
  set_source_files_properties(${ZORVO_UNITY_ALONE} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
