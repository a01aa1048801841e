# Run by CPack once every component is staged, before the packages are made: what Debian's own
# package tools do to every package, whichever install rule put the files there.
if(NOT CPACK_QUARTELL_CHANGELOG_VERSION STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/changelog begins with version "
                      "'${CPACK_QUARTELL_CHANGELOG_VERSION}', the packages are "
                      "${CPACK_PACKAGE_VERSION}: add an entry for ${CPACK_PACKAGE_VERSION} first")
endif()
file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(_pages ${_staged})
list(FILTER _pages INCLUDE REGEX "/share/man/([a-z_@.]+/)?man[1-9]/[^/]+\\.[1-9]$")
set(_changelogs ${_staged})
list(FILTER _changelogs INCLUDE REGEX "/share/doc/[^/]+/changelog$")
# Manual pages and changelogs compressed (gzip -9n: no name, no time stamp, so the same input gives
# the same package).
foreach(_file IN LISTS _pages _changelogs)
  execute_process(COMMAND gzip -9nf "${_file}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not compress ${_file} with gzip")
  endif()
endforeach()

# The programs are stripped already (CPACK_STRIP_FILES); the compiler's notes go as well.
set(_programs ${_staged})
list(FILTER _programs INCLUDE REGEX "/usr/bin/[^/]+$")
foreach(_file IN LISTS _programs)
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${_file}"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not strip ${_file}")
    endif()
  endif()
endforeach()
