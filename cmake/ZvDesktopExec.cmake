# The desktop entry names the program by its full path: the package's at configure time, a
# plain install's when installing.

# Text for a desktop entry's Exec key that runs exactly the program at path: quoted, with
# the characters that quoting reserves escaped, then escaped again as the key's string
# value is, and '%' doubled so it is not taken for a field code.
function(zv_desktop_exec_quote out path)
  string(REPLACE "\\" "\\\\" _q "${path}")
  string(REPLACE "\"" "\\\"" _q "${_q}")
  string(REPLACE "`" "\\`" _q "${_q}")
  string(REPLACE "$" "\\$" _q "${_q}")
  string(REPLACE "\\" "\\\\" _q "${_q}")
  string(REPLACE "%" "%%" _q "${_q}")
  # A tab is a control character a string value writes as \t.
  string(REPLACE "\t" "\\t" _q "${_q}")
  set(${out} "\"${_q}\"" PARENT_SCOPE)
endfunction()

# The Exec value that starts the program at path. A path with '%' is given to sh as an
# argument rather than named as the program: the launchers of GLib look for the program under
# the Exec line's first word before '%%' is made '%' of it, so they find none and refuse the
# entry; an argument's '%%' they read as the specification says.
function(zv_desktop_exec out path)
  zv_desktop_exec_quote(_program "${path}")
  if(path MATCHES "%")
    zv_desktop_exec_quote(_script "exec \"$0\"")
    set(${out} "sh -c ${_script} ${_program}" PARENT_SCOPE)
  else()
    set(${out} "${_program}" PARENT_SCOPE)
  endif()
endfunction()

# Run when installing (install(CODE)): writes the entry from template into dir for the
# program at exec_path, straight into the install (under DESTDIR), so two installs of one
# build never share a file, and lists it among the installed files.
function(zv_install_desktop_entry template dir exec_path)
  if(exec_path MATCHES "[\r\n]")
    message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break: "
                        "install into a prefix without one.")
  endif()
  zv_desktop_exec(ZV_DESKTOP_EXEC "${exec_path}")
  get_filename_component(_name "${template}" NAME_WE)
  set(_entry "$ENV{DESTDIR}${dir}/${_name}.desktop")
  message(STATUS "Installing: ${_entry}")
  file(READ "${template}" _content)
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${dir}")
  file(CONFIGURE OUTPUT "${_entry}" CONTENT "${_content}" @ONLY)
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${_entry}" PARENT_SCOPE)
endfunction()
