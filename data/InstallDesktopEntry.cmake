# Install-time script: writes the desktop entry from its template with Exec set to the installed
# program, then installs it into share/applications of the prefix (DESTDIR applies as usual).
# In: VELMORA_DESKTOP_TEMPLATE, VELMORA_DESKTOP_ENTRY (where to write it), CMAKE_INSTALL_PREFIX.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(VELMORA_EXEC "${prefix}/bin/velmora")
# A path with a space or another reserved character is quoted, with " ` $ \ escaped by a backslash;
# the string escaping of the entry's values then doubles every backslash. A literal % is written %%.
if(VELMORA_EXEC MATCHES "[^A-Za-z0-9/._+-]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" VELMORA_EXEC "${VELMORA_EXEC}")
    string(REPLACE "\\" "\\\\" VELMORA_EXEC "${VELMORA_EXEC}")
    set(VELMORA_EXEC "\"${VELMORA_EXEC}\"")
endif()
string(REPLACE "%" "%%" VELMORA_EXEC "${VELMORA_EXEC}")
configure_file("${VELMORA_DESKTOP_TEMPLATE}" "${VELMORA_DESKTOP_ENTRY}" @ONLY)
file(INSTALL "${VELMORA_DESKTOP_ENTRY}" DESTINATION "${prefix}/share/applications")
