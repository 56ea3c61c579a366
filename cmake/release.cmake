# The optimised release build: -O3, link-time optimisation and, in two
# passes over one build folder, profile-guided optimisation.
#
#   -DDRAV_PGO=GENERATE   drav is instrumented; running it writes profiles
#                         (.gcda files beside the object files)
#   -DDRAV_PGO=USE        drav is rebuilt from the same folder with those
#                         profiles, at -O3 and with LTO
#
# `scripts/setup.sh release` runs both passes and the training between them. The
# two passes must share the build folder: a profile is found by the path of
# the object it belongs to. Functions the training never ran are optimised
# as without a profile (-fprofile-partial-training), so a program unlike the
# training set is not made slower than a plain -O3 build.
set(DRAV_PGO OFF CACHE STRING "Profile-guided optimisation pass: OFF, GENERATE or USE")
set_property(CACHE DRAV_PGO PROPERTY STRINGS OFF GENERATE USE)

if(DRAV_PGO AND NOT DRAV_PGO STREQUAL "OFF")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "DRAV_PGO needs g++")
  endif()
  if(DRAV_SANITIZE OR DRAV_FUZZ)
    message(FATAL_ERROR "DRAV_PGO does not go with the sanitizer or fuzz builds")
  endif()
  include(CheckIPOSupported)
  check_ipo_supported(RESULT DRAV_LTO_SUPPORTED OUTPUT DRAV_LTO_ERROR LANGUAGES CXX)
  if(NOT DRAV_LTO_SUPPORTED)
    message(FATAL_ERROR "link-time optimisation is not available: ${DRAV_LTO_ERROR}")
  endif()
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  add_compile_options(-O3)
  if(DRAV_PGO STREQUAL "GENERATE")
    # One thread runs scripts; single-threaded counters are exact and fast.
    add_compile_options(-fprofile-generate -fprofile-update=single)
    # drav ends with _exit once its output is done: it writes the counters
    # itself through __gcov_dump, which it only refers to weakly (so that
    # both passes compile the same code), hence linked in by name here.
    add_link_options(-fprofile-generate -Wl,-u,__gcov_dump)
  elseif(DRAV_PGO STREQUAL "USE")
    add_compile_options(-fprofile-use -fprofile-partial-training -fprofile-correction
                        -Wno-missing-profile)
    add_link_options(-fprofile-use)
  else()
    message(FATAL_ERROR "DRAV_PGO must be OFF, GENERATE or USE, not ${DRAV_PGO}")
  endif()
  message(STATUS "Release build: -O3, LTO, profile pass ${DRAV_PGO}")
endif()

# The LZ77 compressor's match search is slower under the profile the
# training gives it (its branches depend on the data); it is built as a
# plain -O3 file.
function(drav_release_exceptions)
  if(DRAV_PGO STREQUAL "USE")
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/codec/lz77_compress.cpp
      TARGET_DIRECTORY dravcore PROPERTIES COMPILE_OPTIONS "-fno-profile-use")
  endif()
endfunction()
