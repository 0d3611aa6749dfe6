# libb2, the BLAKE2 authors' library (BLAKE2b with a caller-set parameter block): the imported
# target Libb2::b2. pkg-config, where present, only hints where to look. Used by the build and,
# installed beside the package configuration, by its consumers.
include(FindPackageHandleStandardArgs)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_LIBB2 QUIET libb2)
endif()
find_path(LIBB2_INCLUDE_DIR blake2.h HINTS ${PC_LIBB2_INCLUDE_DIRS})
find_library(LIBB2_LIBRARY b2 HINTS ${PC_LIBB2_LIBRARY_DIRS})
find_package_handle_standard_args(Libb2
  REQUIRED_VARS LIBB2_LIBRARY LIBB2_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "install the Debian package libb2-dev")
mark_as_advanced(LIBB2_INCLUDE_DIR LIBB2_LIBRARY)
if(Libb2_FOUND AND NOT TARGET Libb2::b2)
  add_library(Libb2::b2 UNKNOWN IMPORTED)
  set_target_properties(Libb2::b2 PROPERTIES IMPORTED_LOCATION "${LIBB2_LIBRARY}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${LIBB2_INCLUDE_DIR}")
endif()
