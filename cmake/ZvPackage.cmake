# The Debian package, made by CPack from this build: `cpack -G DEB` in the build folder, or
# the build's `package` target. Included by the top-level file after ZvInstall.cmake.
#
# Layout: the programs load the project's libraries from <program folder>/../lib (an RPATH of
# $ORIGIN/../lib, and the reader binds the transport libraries from there by name). Those
# libraries are private to the programs (no stable interface, no versioned names), so they
# may not lie in /usr/lib, where every program of the system would find them. The package
# keeps the install's own bin/ and lib/ side by side in its private folder,
#   /usr/lib/zorv-firmware-update-tool/bin/   the programs
#   /usr/lib/zorv-firmware-update-tool/lib/   the project's libraries
# and links the programs a user runs into /usr/bin (the loader takes $ORIGIN, and the reader
# its library folder, from the program's real path, /proc/self/exe, so the link finds them).
#   /usr/share/man/man1/*.1.gz                        the manual pages
#   /usr/share/applications, /usr/share/icons         the desktop entry and its icon
#   /usr/share/zorv-firmware-update-tool/firmware/    the sample firmware files
#   /usr/share/zorv-firmware-update-tool/xml-database the sample reader master database
#   /usr/share/doc/zorv-firmware-update-tool/         copyright and changelog

set(ZV_PACKAGE_NAME zorv-firmware-update-tool)
set(ZV_PACKAGE_MAINTAINER "Zorv Vantral <firmware-tool@zorv.invalid>"
    CACHE STRING "The Maintainer of the Debian package")

# The package's version is the program's own ("08.11.00" is 8.11.0).
file(STRINGS ${PROJECT_SOURCE_DIR}/update/fwupd_module.h _zv_version_line
     REGEX "kUpdateToolVersionText = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
if(NOT _zv_version_line MATCHES "\"0*([0-9]+)\\.0*([0-9]+)\\.0*([0-9]+)\"")
  message(FATAL_ERROR "The program's version is not found in update/fwupd_module.h")
endif()
set(ZV_PACKAGE_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})

set(_zv_private lib/${ZV_PACKAGE_NAME})
set(_zv_deb ${CMAKE_BINARY_DIR}/deb)

# What only the package installs (component "deb", left out by a plain install).
set(_zv_links "")
foreach(_program zv-update ZorvFirmwareUpdateTool zv-reader-sim)
  if(TARGET ${_program})
    file(MAKE_DIRECTORY ${_zv_deb}/bin)
    file(CREATE_LINK ../${_zv_private}/bin/${_program} ${_zv_deb}/bin/${_program} SYMBOLIC)
    list(APPEND _zv_links ${_zv_deb}/bin/${_program})
  endif()
endforeach()
if(_zv_links)
  install(FILES ${_zv_links} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT deb EXCLUDE_FROM_ALL)
endif()
if(TARGET ZorvFirmwareUpdateTool)
  # The desktop entry names the program by its link on the PATH.
  include(ZvDesktopExec)
  zv_desktop_exec_quote(ZV_DESKTOP_EXEC /usr/${CMAKE_INSTALL_BINDIR}/ZorvFirmwareUpdateTool)
  configure_file(${PROJECT_SOURCE_DIR}/wizard/desktop/ZorvFirmwareUpdateTool.desktop.in
                 ${_zv_deb}/ZorvFirmwareUpdateTool.desktop @ONLY)
  install(FILES ${_zv_deb}/ZorvFirmwareUpdateTool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT deb EXCLUDE_FROM_ALL)
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${_zv_deb}/changelog @ONLY)
# Compressed as Debian's tools do: best, and without a name or time stamp, so the same
# sources make the same package.
set(_zv_gzipped "")
foreach(_file ${ZV_MANUAL_PAGES} ${_zv_deb}/changelog)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(OUTPUT ${_zv_deb}/gz/${_name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_zv_deb}/gz
                     COMMAND gzip -9 -n -c ${_file} > ${_zv_deb}/gz/${_name}.gz
                     DEPENDS ${_file}
                     VERBATIM)
  list(APPEND _zv_gzipped ${_zv_deb}/gz/${_name}.gz)
endforeach()
add_custom_target(zv_deb_files ALL DEPENDS ${_zv_gzipped})
list(FILTER _zv_gzipped EXCLUDE REGEX "/changelog\\.gz$")
if(_zv_gzipped)
  install(FILES ${_zv_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb EXCLUDE_FROM_ALL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${_zv_deb}/gz/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZV_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${ZV_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/firmware ${PROJECT_SOURCE_DIR}/data/xml-database
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${ZV_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.xml")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ZV_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorv Vantral")
set(CPACK_PACKAGE_CONTACT ${ZV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update tool for RFID readers")
# The summary is the Description's first line; this, the lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Updates the firmware of RFID readers and of the controllers inside them
over a serial port, USB or TCP/IP: a desktop wizard for one reader at a
time, and zv-update, a command line that updates many readers at once and
reports in JSON lines for scripts and orchestration tools.
.
The package also holds a simulated reader (zv-reader-sim) and sample
firmware files, for the demo and for rehearsals of an update.")
# Depends from the libraries the programs load (dpkg-shlibdeps), the private ones found in
# the package's own folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${_zv_private}/lib)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The programs' bin/ and lib/ into the private folder; the icon, and what only the package
# installs, under /usr. (The plain install's desktop entry and manual pages are not taken: the
# package has its own, naming /usr/bin and compressed.) Each project's folder is the prefix
# its component is installed under.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};programs;/usr/${_zv_private}"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};icon;/usr"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/usr")
include(CPack)
