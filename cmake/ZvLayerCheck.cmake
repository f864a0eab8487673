# Reads the #include lines of every source below cli/, wizard/, update/, files/, library/ and
# platform/, places each file in its layer, and fails naming the file and line of every include
# that goes up a layer (or sideways between the command line and the wizard); there are no
# exceptions. The layers of update/ are drawn in update/README.md; this script is their one list.
#
#   cmake -DSOURCE_DIR=<project> [-DSTAND_INS=<path>=<file>;...] -P ZvLayerCheck.cmake
#
# STAND_INS reads <file> as though it were the source at <path> (relative to SOURCE_DIR), in
# place of it or beside the others: the tests give the check a file with one include too many.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "ZvLayerCheck: SOURCE_DIR is required")
endif()

# Each file's layer: the first pattern that matches its path wins. A header and its .cpp may
# stand in different layers where the .cpp does what its header's users must not.
set(_places
    # files/, library/, platform/: below the update module, in their own order.
    "^platform/|platform"
    "^library/|library"
    "^files/|files"
    # The terms: what the module, its support, the session and the procedures all speak.
    "^update/(update_errors|fwupd_types|xmodem_frame|reader_login|fwupd_main_dialog)\\.h$|terms"
    "^update/(update_error_text|xmodem_crc|fwupd_settings)\\.(h|cpp)$|terms"
    "^update/procedures/(port_kind|session_terms|reader_wait|flash_rules|procedures|family|family_list|barcode|xmodem)\\.h$|terms"
    "^update/procedures/(transfer_frame|kermit|record_rules)\\.(h|cpp)$|terms"
    # The module's support: the run's record, the plan and the dispatch table, the stop rule,
    # the run's end, the history, image conversion, console progress.
    "^update/write_journal\\.h$|support"
    "^update/(controller_outcome|update_plan|update_dispatch|flash_record|stop_rule|run_end|install_history|history_judgement|image_convert|console_progress)\\.(h|cpp)$|support"
    # The session: the one road to the reader, over the run it is given (session/run_host.h),
    # which the module implements.
    "^update/procedures/transfer_session\\.(h|cpp)$|session"
    "^update/procedures/session/[^/]+\\.(h|cpp)$|session"
    # The procedures: the families' steps and descriptions.
    "^update/procedures/[^/]+\\.cpp$|procedures"
    # The file check, built apart.
    "^update/file_check\\.(h|cpp)$|file_check"
    # The module and the driver, and what works over a whole module.
    "^update/(fwupd_module|preflight|run_procedure|record_set_check|shared_firmware_file|module_history)\\.(h|cpp)$|module"
    "^update/(fwupd_base|fwupd_file|fwupd_logs|fwupd_progress|fwupd_run_host|module_convert|read_back|update_driver)\\.cpp$|module"
    # The programs over the module.
    "^cli/|cli"
    "^wizard/|wizard")

# What each layer may include, besides itself.
set(_may_platform "")
set(_may_library "platform")
set(_may_files "platform;library")
set(_below "platform;library;files")
set(_may_terms "${_below}")
set(_may_support "${_below};terms")
set(_may_session "${_below};terms;support")
set(_may_procedures "${_below};terms;session")
set(_may_file_check "${_below};terms;support;session")
set(_may_module "${_below};terms;support;session;procedures;file_check")
set(_may_cli "${_may_module};module")
set(_may_wizard "${_may_module};module")

function(_zv_place path out)
  set(_layer "")
  foreach(_entry IN LISTS _places)
    string(FIND "${_entry}" "|" _bar REVERSE)
    string(SUBSTRING "${_entry}" 0 ${_bar} _pattern)
    math(EXPR _after "${_bar} + 1")
    string(SUBSTRING "${_entry}" ${_after} -1 _name)
    if(path MATCHES "${_pattern}")
      set(_layer "${_name}")
      break()
    endif()
  endforeach()
  set(${out} "${_layer}" PARENT_SCOPE)
endfunction()

# The sources, and where each is read from.
set(_sources "")
foreach(_top cli wizard update files library platform)
  file(GLOB_RECURSE _found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${_top}/*.h ${SOURCE_DIR}/${_top}/*.hpp
       ${SOURCE_DIR}/${_top}/*.c ${SOURCE_DIR}/${_top}/*.cpp)
  list(APPEND _sources ${_found})
endforeach()
foreach(_path IN LISTS _sources)
  string(MAKE_C_IDENTIFIER "${_path}" _key)
  set(_read_${_key} "${SOURCE_DIR}/${_path}")
endforeach()
foreach(_stand_in IN LISTS STAND_INS)
  string(FIND "${_stand_in}" "=" _eq)
  string(SUBSTRING "${_stand_in}" 0 ${_eq} _path)
  math(EXPR _after "${_eq} + 1")
  string(SUBSTRING "${_stand_in}" ${_after} -1 _file)
  string(MAKE_C_IDENTIFIER "${_path}" _key)
  if(NOT _path IN_LIST _sources)
    list(APPEND _sources "${_path}")
  endif()
  set(_read_${_key} "${_file}")
endforeach()
list(SORT _sources)

set(_found "")
foreach(_path IN LISTS _sources)
  _zv_place("${_path}" _from)
  if(_from STREQUAL "")
    string(APPEND _found "  ${_path}: no layer: place it in cmake/ZvLayerCheck.cmake and update/README.md\n")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${_path}" _key)
  file(STRINGS "${_read_${_key}}" _lines)
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*(.*)$")
      continue()
    endif()
    set(_what "${CMAKE_MATCH_1}")
    if(_what MATCHES "^<")
      continue()  # the system's and the other libraries' headers
    endif()
    if(NOT _what MATCHES "^\"([^\"]+)\"")
      string(APPEND _found "  ${_path}:${_number}: include by a computed name: its layer cannot be read\n")
      continue()
    endif()
    set(_to_path "${CMAKE_MATCH_1}")
    _zv_place("${_to_path}" _to)
    if(_to STREQUAL "")
      string(APPEND _found "  ${_path}:${_number}: includes ${_to_path}, which no layer holds (a path from the project's root is expected)\n")
      continue()
    endif()
    if(_to STREQUAL _from)
      continue()
    endif()
    if(_to IN_LIST _may_${_from})
      continue()
    endif()
    string(APPEND _found "  ${_path}:${_number}: includes ${_to_path}: the ${_from} layer may not include the ${_to} layer\n")
  endforeach()
endforeach()

if(_found)
  message(FATAL_ERROR "An include goes up a layer (update/README.md, \"Layers\"):\n${_found}")
endif()
list(LENGTH _sources _count)
message(STATUS "Layers kept: ${_count} sources")
