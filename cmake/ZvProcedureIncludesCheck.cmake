# A procedure is handed its session and nothing else: what it may know of the program is its own
# folder (update/procedures/, the session's parts under session/ excepted) and the few terms below.
# The session's types keep a procedure from its parts and the module; this check keeps it from
# their headers, by whatever name they were reached: it reads every header the compiler really
# read for a procedure's object (Ninja's log of dependencies, or the compiler's .d file beside the
# object), so an include by a relative path, through another header or by a computed name
# (`#include SOME_MACRO`) is seen as the file it opened.
#
#   cmake -DOBJECT_LIST=<file with one object per line> -DSOURCE_DIR=<source tree>
#         -DBUILD_DIR=<build tree> [-DNINJA=<ninja>] -P ZvProcedureIncludesCheck.cmake
#
# Prints each object, header and why it is refused, and fails; silent when none is.

cmake_minimum_required(VERSION 3.20)

if(NOT OBJECT_LIST OR NOT SOURCE_DIR OR NOT BUILD_DIR)
  message(FATAL_ERROR "ZvProcedureIncludesCheck.cmake: OBJECT_LIST, SOURCE_DIR and BUILD_DIR are required")
endif()

# Files of the tree outside update/procedures/ that a procedure may read: terms, no objects with a
# road to the reader, the module or the run's record.
set(_terms
  update/fwupd_types.h
  update/update_errors.h
  update/xmodem_frame.h
  update/xmodem_crc.h
  files/firmware_data.h
  library/base/errors.h
  library/reader/reader_info.h
  library/reader/reader_terms.h
  platform/os/time.h
  platform/os/message_box.h
)
# Headers from outside the tree a procedure never reads: the dynamic loader and its list of
# loaded objects (a port library's function looked up by name).
set(_foreign "(^|/)(dlfcn|link)\\.h$")

# The headers the compiler read for `object`, as the build recorded them, into `out`.
function(_headers_of object out)
  set(_lines "")
  if(EXISTS "${object}.d")
    file(READ "${object}.d" _text)
    string(REGEX REPLACE "\\\\\n" " " _text "${_text}")
    # the object's name before the first ": " (a REGEX REPLACE anchored at ^ would cut at every one)
    string(FIND "${_text}" ": " _colon)
    math(EXPR _colon "${_colon} + 2")
    string(SUBSTRING "${_text}" ${_colon} -1 _text)
    string(REGEX REPLACE "[ \t\n]+" ";" _lines "${_text}")
  elseif(NINJA)
    file(RELATIVE_PATH _rel "${BUILD_DIR}" "${object}")
    execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t deps "${_rel}" OUTPUT_VARIABLE _text
                    ERROR_VARIABLE _err RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT _text MATCHES "\\(VALID\\)")
      message(FATAL_ERROR "ZvProcedureIncludesCheck.cmake: no record of the headers of ${_rel} (build it first): ${_err}")
    endif()
    # the headers follow the object's own line
    string(FIND "${_text}" "\n" _end)
    math(EXPR _end "${_end} + 1")
    string(SUBSTRING "${_text}" ${_end} -1 _text)
    string(REGEX REPLACE "[ \t\n]+" ";" _lines "${_text}")
  else()
    message(FATAL_ERROR "ZvProcedureIncludesCheck.cmake: no dependency file for ${object}")
  endif()
  set(_headers "")
  foreach(_line IN LISTS _lines)
    if(_line STREQUAL "")
      continue()
    endif()
    get_filename_component(_abs "${_line}" ABSOLUTE BASE_DIR "${BUILD_DIR}")
    list(APPEND _headers "${_abs}")
  endforeach()
  set(${out} "${_headers}" PARENT_SCOPE)
endfunction()

get_filename_component(_source "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(_build "${BUILD_DIR}" ABSOLUTE)
file(STRINGS "${OBJECT_LIST}" _objects)
set(_found "")
foreach(_object IN LISTS _objects)
  if(_object STREQUAL "")
    continue()
  endif()
  _headers_of("${_object}" _headers)
  get_filename_component(_name "${_object}" NAME)
  string(REGEX REPLACE "\\.o(bj)?$" "" _name "${_name}")
  foreach(_header IN LISTS _headers)
    set(_why "")
    string(FIND "${_header}" "${_build}/" _inBuild)
    string(FIND "${_header}" "${_source}/" _inSource)
    if(_inBuild EQUAL 0)
      set(_why "a file the build made: not a procedure's to read")
    elseif(_inSource EQUAL 0)
      file(RELATIVE_PATH _rel "${_source}" "${_header}")
      if(_rel MATCHES "^update/procedures/session/")
        set(_why "a part of the session: the engine's alone, a procedure has the session's operations")
      elseif(_rel MATCHES "^update/procedures/[^/]+$")
        # the procedure's own folder
      elseif(_rel MATCHES "^tests/update/one_road/")
        # the checks' own cases, read as procedures
      elseif(NOT _rel IN_LIST _terms)
        set(_why "outside the procedures' folder: a procedure has its session and its own folder's helpers")
      endif()
    elseif(_header MATCHES "${_foreign}")
      set(_why "the dynamic loader: a function of a port library looked up by name is a call around the session")
    endif()
    if(_why)
      if(_inSource EQUAL 0)
        file(RELATIVE_PATH _header "${_source}" "${_header}")
      endif()
      string(APPEND _found "  ${_name} reads ${_header}\n      ${_why}\n")
    endif()
  endforeach()
endforeach()

if(_found)
  message(FATAL_ERROR "The procedures read headers beyond their session (docs/procedures.md, \"One road to the reader\"):\n${_found}")
endif()
