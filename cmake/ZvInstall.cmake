# What `cmake --install <build> --prefix DIR` puts under DIR, in the GNU layout:
#   bin/                 the wizard, the command line zv-update, the simulated reader, the
#                        sample-file tool
#   share/man/man1/      the manual pages of zv-update, the wizard and the simulated reader
#   lib/                 the project's shared libraries those programs load
#   share/applications/  the wizard's desktop entry
#   share/icons/hicolor/ its icon
# Nothing that only the tests need (test programs, benchmarks, static libraries, headers).
# Included by the top-level file after every folder, so the targets it names exist.
#
# Each part is an install component: "programs" (bin/ and lib/), "manual" (the pages as
# written), "icon", and "desktop" (the entry, naming the program by the path it is installed
# at). The Debian packages (cmake/ZvPackage.cmake) have components of their own, "deb" and
# "deb-wizard", which a plain install leaves out; they take the programs and libraries
# collected here.

# The shared libraries of the project that the given targets load, followed through static
# and interface libraries; imported ones (Qt, the system's) are not the project's to install.
function(zv_collect_shared_libraries out)
  set(_seen "")
  set(_found "")
  set(_todo ${ARGN})
  while(_todo)
    list(POP_FRONT _todo _item)
    # Entries as target_link_libraries stores them: $<LINK_ONLY:x> for private links of
    # static libraries, ::@(directory) markers for links made from another folder.
    if(_item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(_item ${CMAKE_MATCH_1})
    endif()
    if(_item MATCHES "^::@" OR NOT TARGET ${_item} OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_imported ${_item} IMPORTED)
    if(_imported)
      continue()
    endif()
    get_target_property(_type ${_item} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY")
      list(APPEND _found ${_item})
    endif()
    set(_links "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_item} LINK_LIBRARIES)
    endif()
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    foreach(_list _links _interface)
      if(${_list})
        list(APPEND _todo ${${_list}})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

set(_zv_programs "")
foreach(_program ZorvFirmwareUpdateTool zv-update zv-reader-sim make_sample_firmware)
  if(TARGET ${_program})
    list(APPEND _zv_programs ${_program})
  endif()
endforeach()
# The reader binds the serial, USB and TCP libraries by name at run time, so they are
# installed whether or not a program links them.
set(_zv_bound_by_name "")
foreach(_lib zvcom zvusb zvtcp)
  if(TARGET ${_lib})
    list(APPEND _zv_bound_by_name ${_lib})
  endif()
endforeach()
zv_collect_shared_libraries(_zv_libraries ${_zv_programs} ${_zv_bound_by_name})

# Programs find the libraries beside them in lib, libraries find each other in their own
# folder, wherever DIR is (and after DIR is moved).
if(_zv_programs)
  set_target_properties(${_zv_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${_zv_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()
if(_zv_libraries)
  set_target_properties(${_zv_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${_zv_libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT programs)
endif()

# The manual page of each program a user runs.
set(ZV_MANUAL_PAGES "")
foreach(_page zv-update:cli/zv-update.1 ZorvFirmwareUpdateTool:wizard/ZorvFirmwareUpdateTool.1
              zv-reader-sim:simulator/zv-reader-sim.1)
  string(REPLACE ":" ";" _page ${_page})
  list(GET _page 0 _program)
  list(GET _page 1 _source)
  if(TARGET ${_program})
    list(APPEND ZV_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/${_source})
  endif()
endforeach()
if(ZV_MANUAL_PAGES)
  install(FILES ${ZV_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
endif()

if(TARGET ZorvFirmwareUpdateTool)
  set(_zv_desktop_src ${PROJECT_SOURCE_DIR}/wizard/desktop)
  install(FILES ${_zv_desktop_src}/ZorvFirmwareUpdateTool.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT icon)
  # The entry starts the program by its full path, so it works for any prefix, also one
  # that is not on the PATH; that path is known only when installing (--prefix), so the entry
  # is made then, in the install.
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/ZvDesktopExec.cmake\")
    zv_install_desktop_entry(\"${_zv_desktop_src}/ZorvFirmwareUpdateTool.desktop.in\"
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ZorvFirmwareUpdateTool\")
  " COMPONENT desktop)
endif()
