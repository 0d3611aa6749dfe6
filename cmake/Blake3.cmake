# The official BLAKE3 C implementation as dkgvec::blake3: the system library when pkg-config knows
# it, otherwise the C sources that Debian's librust-blake3-dev ships in the crate's c/ folder,
# compiled here into a library that is installed with the package (shared with
# BUILD_SHARED_LIBS, like the package's own). DKGVEC_SYSTEM_BLAKE3 tells the package
# configuration which of the two it is.
# Probed quietly: no libblake3 is the usual case (Debian packages none), not a problem to report.
pkg_check_modules(LIBBLAKE3 QUIET IMPORTED_TARGET libblake3)
if(LIBBLAKE3_FOUND)
  message(STATUS "BLAKE3: the system's libblake3 ${LIBBLAKE3_VERSION}")
  set(DKGVEC_SYSTEM_BLAKE3 ON)
  add_library(dkgvec_blake3 INTERFACE)
  add_library(dkgvec::blake3 ALIAS dkgvec_blake3)
  set_target_properties(dkgvec_blake3 PROPERTIES EXPORT_NAME blake3)
  target_link_libraries(dkgvec_blake3 INTERFACE PkgConfig::LIBBLAKE3)
  return()
endif()

set(DKGVEC_SYSTEM_BLAKE3 OFF)
file(GLOB _blake3_dirs LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(SORT _blake3_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET _blake3_dirs 0 BLAKE3_C_DIR)
if(NOT BLAKE3_C_DIR OR NOT EXISTS "${BLAKE3_C_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 not found: install the Debian package librust-blake3-dev "
                      "(apt-get install librust-blake3-dev) or a libblake3 with pkg-config support")
endif()
message(STATUS "BLAKE3 C sources: ${BLAKE3_C_DIR}")
set(_blake3_kind STATIC)
if(BUILD_SHARED_LIBS)
  set(_blake3_kind SHARED)
endif()
add_library(dkgvec_blake3 ${_blake3_kind}
  ${BLAKE3_C_DIR}/blake3.c
  ${BLAKE3_C_DIR}/blake3_dispatch.c
  ${BLAKE3_C_DIR}/blake3_portable.c
  ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
add_library(dkgvec::blake3 ALIAS dkgvec_blake3)
set_target_properties(dkgvec_blake3 PROPERTIES EXPORT_NAME blake3 POSITION_INDEPENDENT_CODE ON)
if(BUILD_SHARED_LIBS)
  set_target_properties(dkgvec_blake3 PROPERTIES VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
# blake3.h is needed only where the hash adapter is compiled; consumers link the archive alone.
target_include_directories(dkgvec_blake3 SYSTEM PUBLIC $<BUILD_INTERFACE:${BLAKE3_C_DIR}>)
# BLAKE3's own switch that leaves its AVX-512 code out of the run-time choice.
if(DKGVEC_NO_AVX512)
  target_compile_definitions(dkgvec_blake3 PRIVATE BLAKE3_NO_AVX512)
endif()
# Third-party code: compiled as published, without our warning set.
target_compile_options(dkgvec_blake3 PRIVATE -w)
