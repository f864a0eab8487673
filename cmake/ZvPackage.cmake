# The Debian packages, made by CPack from this build: `cpack -G DEB` in the build folder, or
# the build's `package` target. Included by the top-level file after ZvInstall.cmake.
#
# Two packages, one for each kind of host:
#   zorv-firmware-update-cli    the command line zv-update, the simulated reader for a site's
#                               rehearsals, their libraries, manual pages, the sample files and
#                               the Ansible collection; it needs no Qt, so a headless host
#                               takes nothing of a desktop with it;
#   zorv-firmware-update-tool   the wizard (ZorvFirmwareUpdateTool), its manual page, desktop
#                               entry and icon, over the command-line package it depends on.
# Each is a CPack component of its own ("deb" and "deb-wizard"), installed only by CPack (a
# plain install takes the components of cmake/ZvInstall.cmake).
#
# Layout: the programs load the project's libraries from <program folder>/../lib (an RPATH of
# $ORIGIN/../lib, and the reader binds the transport libraries from there by name). Those
# libraries are private to the programs (no stable interface, no versioned names), so they
# may not lie in /usr/lib, where every program of the system would find them. The packages
# keep bin/ and lib/ side by side in the project's private folder,
#   /usr/lib/zorv-firmware-update-tool/bin/   the programs
#   /usr/lib/zorv-firmware-update-tool/lib/   the project's libraries
# and link the programs a user runs into /usr/bin (the loader takes $ORIGIN, and the reader
# its library folder, from the program's real path, /proc/self/exe, so the link finds them;
# without /proc, the loader takes the RPATH's second entry, the folder's own path, and the
# reader the real path of the name the program was started by).
#   /usr/share/man/man1/*.1.gz                        the manual pages
#   /usr/share/applications, /usr/share/icons         the desktop entry and its icon
#   /usr/share/zorv-firmware-update-tool/firmware/    the sample firmware files
#   /usr/share/zorv-firmware-update-tool/xml-database the sample reader master database
#   /usr/share/ansible/collections/ansible_collections/zorv/readers
#                                                     the collection, where Ansible looks
#   /var/lib/zv-update/                               the host's history of installs, root's
#                                                     and the group zv-update's (made by the
#                                                     postinst; a remove keeps it, a purge
#                                                     removes it)
#   /usr/share/doc/<package>/                         copyright and changelog (and, for the
#                                                     command line, the site playbook in examples/)
# The collection is also built as an archive for ansible-galaxy (build/ansible/).

set(ZV_PACKAGE_NAME zorv-firmware-update-tool)
set(ZV_CLI_PACKAGE_NAME zorv-firmware-update-cli)
set(ZV_PACKAGE_MAINTAINER "Zorv Vantral <firmware-tool@zorv.invalid>"
    CACHE STRING "The Maintainer of the Debian packages")

# One version everywhere: the program's own ("08.11.00" is 8.11.0), which the packages, the
# collection and every --version tell.
file(STRINGS ${PROJECT_SOURCE_DIR}/update/fwupd_module.h _zv_version_line
     REGEX "kUpdateToolVersionText = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
if(NOT _zv_version_line MATCHES "\"0*([0-9]+)\\.0*([0-9]+)\\.0*([0-9]+)\"")
  message(FATAL_ERROR "The program's version is not found in update/fwupd_module.h")
endif()
set(ZV_PACKAGE_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
set(_zv_collection ${PROJECT_SOURCE_DIR}/ansible/ansible_collections/zorv/readers)
file(STRINGS ${_zv_collection}/galaxy.yml _zv_galaxy_version REGEX "^version:")
if(NOT _zv_galaxy_version STREQUAL "version: ${ZV_PACKAGE_VERSION}")
  message(FATAL_ERROR "The collection's galaxy.yml says \"${_zv_galaxy_version}\", the program ${ZV_PACKAGE_VERSION}: "
                      "one version for both")
endif()

set(_zv_private lib/${ZV_PACKAGE_NAME})
set(_zv_deb ${CMAKE_BINARY_DIR}/deb)

# -- What goes where: the command line's programs and every library they load; the wizard and
# the libraries only it loads.
set(_zv_cli_programs "")
foreach(_program zv-update zv-reader-sim make_sample_firmware)
  if(TARGET ${_program})
    list(APPEND _zv_cli_programs ${_program})
  endif()
endforeach()
zv_collect_shared_libraries(_zv_cli_libraries ${_zv_cli_programs} ${_zv_bound_by_name})
set(_zv_wizard_libraries "")
if(TARGET ZorvFirmwareUpdateTool)
  zv_collect_shared_libraries(_zv_wizard_libraries ZorvFirmwareUpdateTool)
  list(REMOVE_ITEM _zv_wizard_libraries ${_zv_cli_libraries})
endif()
# Without /proc (a chroot, a small container) the loader cannot tell a program's $ORIGIN: the
# programs also name the package's private library folder by its path, after $ORIGIN/../lib, so
# they start there too (an install elsewhere finds its own libraries by $ORIGIN first).
foreach(_program ${_zv_cli_programs} ZorvFirmwareUpdateTool)
  if(TARGET ${_program})
    set_target_properties(${_program} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib:/usr/${_zv_private}/lib")
  endif()
endforeach()
if(_zv_cli_programs)
  install(TARGETS ${_zv_cli_programs} RUNTIME DESTINATION ${_zv_private}/bin COMPONENT deb EXCLUDE_FROM_ALL)
endif()
if(_zv_cli_libraries)
  install(TARGETS ${_zv_cli_libraries} LIBRARY DESTINATION ${_zv_private}/lib COMPONENT deb EXCLUDE_FROM_ALL)
endif()
if(TARGET ZorvFirmwareUpdateTool)
  install(TARGETS ZorvFirmwareUpdateTool RUNTIME DESTINATION ${_zv_private}/bin COMPONENT deb-wizard
          EXCLUDE_FROM_ALL)
  if(_zv_wizard_libraries)
    install(TARGETS ${_zv_wizard_libraries} LIBRARY DESTINATION ${_zv_private}/lib COMPONENT deb-wizard
            EXCLUDE_FROM_ALL)
  endif()
endif()

# The programs a user runs, linked into /usr/bin.
foreach(_program zv-update:deb zv-reader-sim:deb ZorvFirmwareUpdateTool:deb-wizard)
  string(REPLACE ":" ";" _program ${_program})
  list(GET _program 1 _component)
  list(GET _program 0 _program)
  if(TARGET ${_program})
    file(MAKE_DIRECTORY ${_zv_deb}/bin)
    file(CREATE_LINK ../${_zv_private}/bin/${_program} ${_zv_deb}/bin/${_program} SYMBOLIC)
    install(FILES ${_zv_deb}/bin/${_program} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${_component}
            EXCLUDE_FROM_ALL)
  endif()
endforeach()

if(TARGET ZorvFirmwareUpdateTool)
  # The desktop entry names the program by its link on the PATH.
  include(ZvDesktopExec)
  zv_desktop_exec(ZV_DESKTOP_EXEC /usr/${CMAKE_INSTALL_BINDIR}/ZorvFirmwareUpdateTool)
  configure_file(${PROJECT_SOURCE_DIR}/wizard/desktop/ZorvFirmwareUpdateTool.desktop.in
                 ${_zv_deb}/ZorvFirmwareUpdateTool.desktop @ONLY)
  install(FILES ${_zv_deb}/ZorvFirmwareUpdateTool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT deb-wizard EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/wizard/desktop/ZorvFirmwareUpdateTool.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT deb-wizard EXCLUDE_FROM_ALL)
endif()

# Manual pages and the changelog, compressed as Debian's tools do: best, and without a name or
# time stamp, so the same sources make the same packages.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${_zv_deb}/changelog @ONLY)
set(_zv_gzipped "")
foreach(_file ${ZV_MANUAL_PAGES} ${_zv_deb}/changelog)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(OUTPUT ${_zv_deb}/gz/${_name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_zv_deb}/gz
                     COMMAND gzip -9 -n -c ${_file} > ${_zv_deb}/gz/${_name}.gz
                     DEPENDS ${_file}
                     VERBATIM)
  list(APPEND _zv_gzipped ${_zv_deb}/gz/${_name}.gz)
  if(_name STREQUAL "ZorvFirmwareUpdateTool.1")
    install(FILES ${_zv_deb}/gz/${_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb-wizard
            EXCLUDE_FROM_ALL)
  elseif(_name MATCHES "\\.1$")
    install(FILES ${_zv_deb}/gz/${_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb EXCLUDE_FROM_ALL)
  endif()
endforeach()
add_custom_target(zv_deb_files ALL DEPENDS ${_zv_gzipped})

# Each package's copyright, changelog and lintian overrides.
foreach(_package ${ZV_CLI_PACKAGE_NAME}:deb ${ZV_PACKAGE_NAME}:deb-wizard)
  string(REPLACE ":" ";" _package ${_package})
  list(GET _package 1 _component)
  list(GET _package 0 _package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${_zv_deb}/gz/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/${_component}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${_package} COMPONENT ${_component}
          EXCLUDE_FROM_ALL)
endforeach()
# The site playbook and its inventory, as the collection's README shows them.
install(FILES ${PROJECT_SOURCE_DIR}/ansible/site-update.yml ${PROJECT_SOURCE_DIR}/ansible/inventory.example.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZV_CLI_PACKAGE_NAME}/examples COMPONENT deb EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/firmware ${PROJECT_SOURCE_DIR}/data/xml-database
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${ZV_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.xml")

# -- The collection: an archive as ansible-galaxy builds it, and the same files installed as
# `ansible-galaxy collection install` would (with its MANIFEST.json and FILES.json), so Ansible
# finds it on its default path. Without ansible-galaxy the package takes the collection's files
# as they are (Ansible reads its galaxy.yml then).
set(ZV_COLLECTION_ARCHIVE ${CMAKE_BINARY_DIR}/ansible/zorv-readers-${ZV_PACKAGE_VERSION}.tar.gz)
set(_zv_collection_dest ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/zorv/readers)
find_program(ZV_ANSIBLE_GALAXY ansible-galaxy)
file(GLOB_RECURSE _zv_collection_files CONFIGURE_DEPENDS ${_zv_collection}/*)
list(FILTER _zv_collection_files EXCLUDE REGEX "/(tests|__pycache__)/|\\.pyc$")
if(ZV_ANSIBLE_GALAXY)
  set(_zv_unpacked ${CMAKE_BINARY_DIR}/ansible/installed)
  add_custom_command(OUTPUT ${ZV_COLLECTION_ARCHIVE} ${_zv_unpacked}/MANIFEST.json
                     COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZV_COLLECTION_ARCHIVE} ${_zv_unpacked}
                     COMMAND ${CMAKE_COMMAND} -E env ANSIBLE_HOME=${CMAKE_BINARY_DIR}/ansible/home
                             ANSIBLE_LOCAL_TEMP=${CMAKE_BINARY_DIR}/ansible/home/tmp
                             ${ZV_ANSIBLE_GALAXY} collection build --force --output-path ${CMAKE_BINARY_DIR}/ansible
                             ${_zv_collection}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_zv_unpacked}
                     COMMAND ${CMAKE_COMMAND} -E chdir ${_zv_unpacked} ${CMAKE_COMMAND} -E tar xzf
                             ${ZV_COLLECTION_ARCHIVE}
                     DEPENDS ${_zv_collection_files}
                     COMMENT "The Ansible collection zorv.readers as an archive (ansible-galaxy collection build)"
                     VERBATIM)
  add_custom_target(zv_collection_archive ALL DEPENDS ${ZV_COLLECTION_ARCHIVE} ${_zv_unpacked}/MANIFEST.json)
  install(DIRECTORY ${_zv_unpacked}/ DESTINATION ${_zv_collection_dest} COMPONENT deb EXCLUDE_FROM_ALL)
else()
  message(STATUS "ansible-galaxy not found: the collection is packaged from its files, without an archive")
  install(DIRECTORY ${_zv_collection}/ DESTINATION ${_zv_collection_dest} COMPONENT deb EXCLUDE_FROM_ALL
          PATTERN tests EXCLUDE PATTERN __pycache__ EXCLUDE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
if(TARGET ZorvFirmwareUpdateTool)
  list(APPEND CPACK_COMPONENTS_ALL deb-wizard)
endif()
set(CPACK_PACKAGE_NAME ${ZV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ZV_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorv Vantral")
set(CPACK_PACKAGE_CONTACT ${ZV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${ZV_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_DEB_PACKAGE_NAME ${ZV_CLI_PACKAGE_NAME})
set(CPACK_DEBIAN_DEB-WIZARD_PACKAGE_NAME ${ZV_PACKAGE_NAME})
# The summary is the Description's first line; the rest, the lines under it.
set(CPACK_DEBIAN_DEB_DESCRIPTION "firmware update tool for RFID readers - command line
Updates the firmware of RFID readers and of the controllers inside them
over a serial port, USB or TCP/IP with zv-update, a command line that
updates many readers at once and reports in JSON lines for scripts and
orchestration tools. It needs no graphical desktop.
.
The package also holds a simulated reader (zv-reader-sim) and sample
firmware files for rehearsals of an update, and the Ansible collection
zorv.readers, which runs zv-update on the hosts that reach a site's
readers.")
set(CPACK_DEBIAN_DEB-WIZARD_DESCRIPTION "firmware update tool for RFID readers - desktop wizard
Updates the firmware of RFID readers and of the controllers inside them
over a serial port, USB or TCP/IP: a desktop wizard that guides through
one reader at a time, from finding the reader to the finished update.
.
The command line zv-update, for many readers at once, is in the package
zorv-firmware-update-cli, which this one depends on.")
set(CPACK_DEBIAN_DEB_PACKAGE_SUGGESTS "ansible-core")
# The host's history of installs: made for root and the group zv-update when installed, taken
# by a purge.
set(CPACK_DEBIAN_DEB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
                                           ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEB-WIZARD_PACKAGE_DEPENDS "${ZV_CLI_PACKAGE_NAME} (= ${ZV_PACKAGE_VERSION})")
# Depends from the libraries the programs load (dpkg-shlibdeps), the private ones found in the
# packages' own folder: the wizard's in its package and in the command line's (run in each
# package's folder, beside the other).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${_zv_private}/lib ../deb/usr/${_zv_private}/lib)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# (The programs' RPATH above names their library folder under this prefix.)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
