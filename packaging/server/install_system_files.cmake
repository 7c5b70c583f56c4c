# Installs the server's system files where the prefix of this installation wants them: with the prefix /usr
# (the Debian package) under /etc and /lib/systemd, otherwise under the prefix itself. Run by `cmake --install`
# with PENDULA_SERVER_SOURCE (this folder), PENDULA_SERVER_CONFIG (the built config.json) and
# PENDULA_SERVER_STAGING (a folder of the build tree for the configured unit) set.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc "/etc")
  set(units "/lib/systemd/system")
else()
  set(etc "${CMAKE_INSTALL_PREFIX}/etc")
  set(units "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
set(PENDULA_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
set(PENDULA_SERVER_DOCDIR "${CMAKE_INSTALL_PREFIX}/share/doc/pendula-server")
set(PENDULA_SERVER_CONFDIR "${etc}/pendula-server")
set(PENDULA_DEFAULTS_FILE "${etc}/default/pendula-server")

set(staging "${PENDULA_SERVER_STAGING}")
configure_file("${PENDULA_SERVER_SOURCE}/pendula-server.service" "${staging}/pendula-server.service" @ONLY)
file(INSTALL "${staging}/pendula-server.service" DESTINATION "${units}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The configuration holds the server's keys: readable by root (and, through the package's set-up, the server's
# group) only.
file(INSTALL "${PENDULA_SERVER_CONFIG}" DESTINATION "${PENDULA_SERVER_CONFDIR}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
file(INSTALL "${PENDULA_SERVER_SOURCE}/default" DESTINATION "${etc}/default" RENAME pendula-server
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
