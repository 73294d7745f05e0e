# Run by `cmake --install` before the desktop entry is copied: writes the entry from its template
# with the installed editor's full path on its Exec line, so that the menu entry and the documents
# opened from the file manager start the editor whether or not the prefix's bin folder is on PATH
# (~/.local/bin joins PATH only at the next login, and not on every system). The prefix is the
# one of this installation: `cmake --install --prefix` may name another than the configured one.
# DESTDIR is left out: it stages the files, the entry names where they will be.
#   KV_DESKTOP_TEMPLATE  the template, with @KV_DESKTOP_EXEC@ for the program
#   KV_DESKTOP_ENTRY     the entry to write (the file the install rule after this one copies)

set(_kv_prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${_kv_prefix}")
  get_filename_component(_kv_prefix "${_kv_prefix}" ABSOLUTE)
endif()
set(_kv_program "${_kv_prefix}/bin/korvalis")

# The Exec value: a path holding a character the desktop entry format reserves is quoted, with
# '"', '`', '$' and '\' escaped inside the quotes; then, as in every string value of the file,
# each backslash is written twice. A '%' is written "%%" (a lone one starts a field code).
set(_kv_exec "${_kv_program}")
if(_kv_exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" _kv_exec "${_kv_exec}")
  string(REPLACE "\"" "\\\"" _kv_exec "${_kv_exec}")
  string(REPLACE "`" "\\`" _kv_exec "${_kv_exec}")
  string(REPLACE "$" "\\$" _kv_exec "${_kv_exec}")
  set(_kv_exec "\"${_kv_exec}\"")
endif()
string(REPLACE "\\" "\\\\" _kv_exec "${_kv_exec}")
string(REPLACE "%" "%%" _kv_exec "${_kv_exec}")

set(KV_DESKTOP_EXEC "${_kv_exec}")
configure_file("${KV_DESKTOP_TEMPLATE}" "${KV_DESKTOP_ENTRY}" @ONLY)
