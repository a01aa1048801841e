# Run by CPack once every component is staged, before the packages are made: compresses the
# manual pages and the changelogs as Debian keeps them (gzip -9n: no name, no time stamp, so the
# same input gives the same package), whichever install rule put them there.
if(NOT CPACK_QUARTELL_CHANGELOG_VERSION STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/changelog begins with version "
                      "'${CPACK_QUARTELL_CHANGELOG_VERSION}', the packages are "
                      "${CPACK_PACKAGE_VERSION}: add an entry for ${CPACK_PACKAGE_VERSION} first")
endif()
file(GLOB_RECURSE _pages LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
file(GLOB_RECURSE _changelogs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
foreach(_file IN LISTS _pages _changelogs)
  execute_process(COMMAND gzip -9nf "${_file}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not compress ${_file} with gzip")
  endif()
endforeach()
