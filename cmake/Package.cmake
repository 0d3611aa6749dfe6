# What `cmake --install` puts where (GNUInstallDirs): the programs in bin/, the libraries in lib/
# (archives, or shared libraries with BUILD_SHARED_LIBS), the headers under include/dkgvec/, the
# CMake package (targets dkgvec::<name> and dkgvec::dkgvec, with its version file and the find
# modules of its dependencies) in lib/cmake/dkgvec/, dkgvec.pc in lib/pkgconfig/, and the
# licence, the README, docs/ and kat/ in share/doc/dkgvec/, laid out as in the source tree so
# that their links to each other, and the programs' references to docs/, hold there too.
include(CMakePackageConfigHelpers)

set(_dkgvec_libraries ${DKGVEC_PACKAGE_LIBRARIES})
set(_targets)
foreach(_lib IN LISTS _dkgvec_libraries)
  list(APPEND _targets dkgvec_${_lib})
endforeach()
install(TARGETS ${_targets} dkgvec_dkgvec EXPORT dkgvecTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS feldvec pedvec dkgtrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs kat DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installed headers include each other as "dkgvec/<path in the tree>", so that only the one
# directory include/ is on a user's include path. Their copies are made at build time.
set(_staged ${PROJECT_BINARY_DIR}/staged-include)
file(GLOB_RECURSE _headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/ringlib/*.h ${PROJECT_SOURCE_DIR}/protocols/*.h)
# Headers for the tests alone (reference forms, GoogleTest fixtures) are not part of the library.
list(FILTER _headers EXCLUDE REGEX "(_naive|/testing_[^/]*)\\.h$")
set(_staged_headers)
foreach(_h IN LISTS _headers)
  set(_out ${_staged}/dkgvec/${_h})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${_h} -DOUT=${_out}
            -P ${PROJECT_SOURCE_DIR}/cmake/PrefixIncludes.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${_h} ${PROJECT_SOURCE_DIR}/cmake/PrefixIncludes.cmake
    COMMENT "Staging dkgvec/${_h}" VERBATIM)
  list(APPEND _staged_headers ${_out})
  # Header by header, so that a staged copy of a header since removed is not installed.
  get_filename_component(_dir dkgvec/${_h} DIRECTORY)
  install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${_dir})
endforeach()
add_custom_target(dkgvec_staged_headers ALL DEPENDS ${_staged_headers})
install(FILES ${DKGVEC_GENERATED_INCLUDE_DIR}/dkgvec/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dkgvec)

set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dkgvec)
install(EXPORT dkgvecTargets NAMESPACE dkgvec:: DESTINATION ${_cmake_dir})
configure_package_config_file(cmake/dkgvecConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dkgvecConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dkgvecConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dkgvecConfig.cmake
              ${PROJECT_BINARY_DIR}/dkgvecConfigVersion.cmake
              cmake/FindGMP.cmake cmake/FindLibb2.cmake
        DESTINATION ${_cmake_dir})

# pkg-config: one module for all libraries. The archives need their dependencies at every link,
# and the headers include GMP's, so these are in Requires, not Requires.private. The prefix is found from the file's own place,
# which keeps an installed tree movable and right for `cmake --install --prefix`.
set(_pc_requires "gmpxx libb2 libcrypto")
set(_pc_libs)
foreach(_lib IN LISTS _dkgvec_libraries)
  get_target_property(_type dkgvec_${_lib} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "SHARED_LIBRARY")
    string(APPEND _pc_libs " -ldkgvec_${_lib}")
  endif()
endforeach()
if(DKGVEC_SYSTEM_BLAKE3)
  string(APPEND _pc_requires " libblake3")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _up ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
       ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(_pc_prefix "\${pcfiledir}/${_up}")
  set(_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/dkgvec.pc.in ${PROJECT_BINARY_DIR}/dkgvec.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dkgvec.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
