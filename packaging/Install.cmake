include_guard(GLOBAL)

# quenza_install_unit(<name>): configures packaging/<name>.service.in with the installed paths and
# installs it with systemd's units (QUENZA_SYSTEMD_UNIT_DIR, relative to the install prefix), and
# installs packaging/<name>.default, when there is one, as an example of /etc/default/<name>.
set(QUENZA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the systemd units are installed")

function(quenza_install_unit name)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.service.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.service @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.service DESTINATION ${QUENZA_SYSTEMD_UNIT_DIR})
  if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/${name}.default)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${name}.default DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
            RENAME ${name})
  endif()
endfunction()

# quenza_install_timer_unit(<name>): a run started by a timer: packaging/<name>.service.in configured
# as above and packaging/<name>.timer, both installed with systemd's units, and
# packaging/<name>.default, when there is one, as an example of /etc/default/<name without "@">.
function(quenza_install_timer_unit name)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.service.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.service @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.service ${PROJECT_SOURCE_DIR}/packaging/${name}.timer
          DESTINATION ${QUENZA_SYSTEMD_UNIT_DIR})
  if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/${name}.default)
    string(REPLACE "@" "" example ${name})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${name}.default DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
            RENAME ${example})
  endif()
endfunction()
