# Used when installing: the desktop entry names the installed program by its full path.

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
  set(${out} "\"${_q}\"" PARENT_SCOPE)
endfunction()
