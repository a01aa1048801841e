# Debian packages, one per install component, made by CPack's DEB generator from this build tree
# as it is (scripts/package.sh): no second build, and what the package holds is exactly what
# `cmake --install` puts in place. Included at the end of the top-level list, once every target
# and install rule exists.
#
#   quartell           the desktop program, its help, desktop entry, icons and AppStream data
#   quartell-cli       quartell-cli and quartell-setup
#   quartell-sim       the simulated clock, installed as quartell-sim
#   quartell-exporter  the Prometheus exporter with its unit and example configuration (when built)

set(QUARTELL_PACKAGE_MAINTAINER "QUARTELL maintainers <maintainers@quartell.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")
# The packages install below /usr and put the exporter's configuration in /etc, whatever
# CMAKE_INSTALL_PREFIX a plain `cmake --install` uses.
set(QUARTELL_PACKAGE_SYSCONFDIR /etc)

set(_pkg_dir ${PROJECT_SOURCE_DIR}/packaging)

# The simulated clock keeps its short name in the build tree, where scripts and tests run it;
# installed it carries the project's prefix.
install(TARGETS clocksim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quartell-sim)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RENAME \"\${_bin}/clocksim\" \"\${_bin}/quartell-sim\")
  list(TRANSFORM CMAKE_INSTALL_MANIFEST_FILES REPLACE \"/clocksim\$\" \"/quartell-sim\")"
  COMPONENT quartell-sim)
install(FILES ${_pkg_dir}/man/quartell-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT quartell-sim)
install(FILES ${_pkg_dir}/man/quartell-setup.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT quartell-cli)

set(_components quartell-cli quartell-sim)
if(TARGET quartell)
  list(PREPEND _components quartell)
  install(FILES ${_pkg_dir}/man/quartell-desktop.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT quartell)
  install(FILES ${_pkg_dir}/icons/quartell.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quartell)
  foreach(_size 16 24 32 48 64 128 256)
    install(FILES ${_pkg_dir}/icons/${_size}x${_size}/quartell.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
            COMPONENT quartell)
  endforeach()
endif()

if(TARGET quartell-exporter)
  list(APPEND _components quartell-exporter)
  # The example configuration becomes the administrator's file in /etc: only the package puts
  # it there (as a conffile, so that upgrades keep local changes); a plain `cmake --install`
  # never overwrites a configuration.
  set(QUARTELL_EXPORTER_EXAMPLE ${PROJECT_SOURCE_DIR}/src/exporter/exporter.yml
      CACHE FILEPATH "Example configuration the exporter's package installs in /etc/quartell")
  if(EXISTS ${QUARTELL_EXPORTER_EXAMPLE})
    install(FILES ${QUARTELL_EXPORTER_EXAMPLE} DESTINATION ${QUARTELL_PACKAGE_SYSCONFDIR}/quartell
            RENAME exporter.yml COMPONENT quartell-exporter EXCLUDE_FROM_ALL)
    configure_file(${_pkg_dir}/exporter/conffiles.in ${PROJECT_BINARY_DIR}/packaging/conffiles
                   @ONLY)
    set(_conffiles ${PROJECT_BINARY_DIR}/packaging/conffiles)
  else()
    message(WARNING "The exporter's example configuration ${QUARTELL_EXPORTER_EXAMPLE} is "
                    "missing; its package would have no /etc/quartell/exporter.yml")
    set(_conffiles)
  endif()
  set(CPACK_DEBIAN_QUARTELL-EXPORTER_PACKAGE_CONTROL_EXTRA
      ${_pkg_dir}/exporter/postinst ${_pkg_dir}/exporter/prerm ${_pkg_dir}/exporter/postrm
      ${_conffiles})
  # adduser for the system user the postinst makes.
  set(CPACK_DEBIAN_QUARTELL-EXPORTER_PACKAGE_DEPENDS "adduser")
endif()

# The version, its date and the AppStream release all come from the changelog's first entry,
# which must name the project's version.
file(STRINGS ${_pkg_dir}/changelog _changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^quartell \\(([^)]+)\\)" _ "${_changelog_head}")
set(QUARTELL_CHANGELOG_VERSION "${CMAKE_MATCH_1}")
if(NOT QUARTELL_CHANGELOG_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "packaging/changelog begins with version '${QUARTELL_CHANGELOG_VERSION}', the "
                  "project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} before "
                  "making packages (scripts/package.sh refuses until then)")
endif()
file(STRINGS ${_pkg_dir}/changelog _changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" _ "${_changelog_trailer}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month "0${_month}")
endif()
set(_day "${CMAKE_MATCH_1}")
if(_day LESS 10)
  set(_day "0${_day}")
endif()
set(QUARTELL_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${_day}")
if(TARGET quartell)
  configure_file(${_pkg_dir}/org.quartell.quartell.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/org.quartell.quartell.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/org.quartell.quartell.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quartell)
endif()

# What Debian asks of every package: the copyright and the changelog in its doc folder (the
# changelog compressed as packaging/finish-staging.cmake does with the manual pages).
foreach(_component ${_components})
  install(FILES ${_pkg_dir}/copyright ${_pkg_dir}/changelog
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_component}
          COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quartell)
set(CPACK_PACKAGE_VENDOR "QUARTELL maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUARTELL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARTELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${_pkg_dir}/finish-staging.cmake)
set(CPACK_QUARTELL_CHANGELOG_VERSION "${QUARTELL_CHANGELOG_VERSION}")

# The packages' descriptions: the synopsis, then the long text as it shows, wrapped.
set(_about_quartell [[monitor and configure GPS and long-wave reference clocks
QUARTELL watches a ZRT70x reference clock live (time, receiver mode,
satellites, position, antenna and synchronisation lamps) and edits its
parameter groups, over a serial line or over the network through the
clock's LAN module.]])
set(_about_quartell-cli [[reference clock status and backups for scripts
quartell-cli runs QUARTELL's core without a window, for scripts, cron jobs,
systemd timers and monitoring: a clock's status, backups of its
configuration and almanac, sends and comparisons. quartell-setup prepares
QUARTELL's setup file.]])
set(_about_quartell-sim [[simulated ZRT70x reference clock for demos and training
quartell-sim plays a ZRT70x reference clock with its LAN module on this
machine, over TCP and a pseudo-terminal, so that QUARTELL and quartell-cli
can be shown and learnt without a real clock. Faults such as lost or
damaged frames can be switched on.]])
set(_about_quartell-exporter [[Prometheus exporter for ZRT70x reference clocks
quartell-exporter probes many reference clocks for Prometheus in the
multi-target exporter pattern. Alert rules for clocks that are
unreachable, not synchronised or drifting come with it.]])
foreach(_component ${_components})
  string(TOUPPER ${_component} _c)
  set(CPACK_DEBIAN_${_c}_PACKAGE_NAME ${_component})
  set(CPACK_COMPONENT_${_c}_DESCRIPTION "${_about_${_component}}")
endforeach()
set(CPACK_DEBIAN_QUARTELL_PACKAGE_SUGGESTS "quartell-cli, quartell-sim")
set(CPACK_DEBIAN_QUARTELL-EXPORTER_PACKAGE_SECTION net)

include(CPack)
