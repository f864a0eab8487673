# The procedures reach the reader one way: through their session (update/procedures/session/),
# where every rule of a request is written once (the look at the cancel before a frame, a lost
# answer followed by the line brought in step, the login when the reader asks for its key). A
# procedure that reached the reader object, the update module or a port library itself would
# go around all of it. The compiler cannot forbid a call of a C function or a header included
# by a relative path, so this script reads the symbols the procedures' objects refer to and
# fails when one of them names such a road. A function pointer found by name is caught by
# the lookup it needs (the dynamic loader, the program's library loader, the reader object's
# lookup of the port libraries' functions).
#
#   cmake -DNM=<nm> -DOBJECT_LIST=<file with one object per line> -P ZvOneRoadCheck.cmake
#
# Prints each object, symbol and why it is refused, and fails; silent when none is.

if(NOT NM OR NOT OBJECT_LIST)
  message(FATAL_ERROR "ZvOneRoadCheck.cmake: NM and OBJECT_LIST are required")
endif()

# Each rule: a regular expression over a demangled symbol name, and why a procedure must not
# refer to it. The first rule that matches names the reason. The module's members are matched
# by the class as the symbol's own scope (a parameter of its type, as in the session's
# constructor, is no road); the reader object anywhere in a symbol, as a function that takes
# it would call its virtual members by no symbol of theirs.
set(_scope "^((typeinfo|typeinfo name|vtable|VTT|construction vtable) for |(non-)?virtual thunk to )?")
set(_rules
  "^ZV(RLX|COM|USB|TCP|FU)_[A-Za-z0-9_]+$"
  "a function of the protocol or a port library: only the session's road sends, so the rules of a request hold"
  "^(dlopen|dlmopen|dlsym|dlvsym|dladdr|dladdr1|dlinfo|dl_iterate_phdr|__libc_dl[a-z_]*|_dl_[a-z_]*|_r_debug|_DYNAMIC|getauxval)$"
  "the dynamic loader (its calls, or its list of loaded objects): a function of a port library looked up by name is a call around the session"
  "^zv::os::(LoadProgramLibrary|LoadLibraryAbsolute|LookupSymbol)\\("
  "the program's library loader: a function of a port library looked up by name is a call around the session"
  "${_scope}ZVDM_FwUpdBase::ReaderObject\\("
  "the module's reader object: a procedure reaches the reader through its session only"
  "${_scope}ZVDM_(Base|DataBase|RLXReader|RLXReaderModule|HostServices)::"
  "the reader object (its port, its host commands, its lookup of the port libraries): the session's alone"
  "(^|[^A-Za-z0-9_])ZVDM_(Base|DataBase|RLXReader|RLXReaderModule)([^A-Za-z0-9_]|$)"
  "a function that takes or gives the reader object (whose virtual members a call would reach by no name of theirs): the session's alone"
  "^DefaultHostServices\\("
  "the lookup of the port libraries' functions: the session's alone"
  "${_scope}(ZVDM_(XMLBase|FwUpdBase|FwUpdModule|FwUpdMainDialog[A-Za-z]*)|RunHost)::"
  "the update module (or the run it is to the session): a procedure reads and writes the run's state through its session (RunFields), never the module"
  "^ReaderRoad::(PortHandle|Reader)\\("
  "the road's port handle or reader object: for the session's own parts (update/procedures/session/)"
  "^ReaderRoad::Record[A-Za-z]*\\("
  "the run's record of outcomes: the session's requests feed it from the reader's answers, a procedure never writes it"
  "${_scope}FlashRecord::"
  "the run's record of outcomes: the session's requests feed it from the reader's answers, a procedure never writes it"
)

file(STRINGS "${OBJECT_LIST}" _objects)
set(_found "")
foreach(_object IN LISTS _objects)
  if(_object STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND "${NM}" -C "${_object}" OUTPUT_VARIABLE _symbols ERROR_VARIABLE _err
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ZvOneRoadCheck.cmake: ${NM} could not read ${_object}: ${_err}")
  endif()
  string(REPLACE ";" "\\;" _symbols "${_symbols}")
  string(REPLACE "\n" ";" _lines "${_symbols}")
  get_filename_component(_name "${_object}" NAME)
  string(REGEX REPLACE "\\.o(bj)?$" "" _name "${_name}")
  foreach(_line IN LISTS _lines)
    # "<value or blanks> <type> <name>"
    if(NOT _line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
      continue()
    endif()
    set(_symbol "${CMAKE_MATCH_1}")
    list(LENGTH _rules _count)
    math(EXPR _last "${_count} - 1")
    foreach(_i RANGE 0 ${_last} 2)
      list(GET _rules ${_i} _pattern)
      if(_symbol MATCHES "${_pattern}")
        math(EXPR _w "${_i} + 1")
        list(GET _rules ${_w} _why)
        string(APPEND _found "  ${_name} refers to ${_symbol}\n      ${_why}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(_found)
  message(FATAL_ERROR "The procedures reach the reader around their session (docs/procedures.md, \"One road to the reader\"):\n${_found}")
endif()
