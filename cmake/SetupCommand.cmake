# The setup command (packaging/kestrum-manager-setup.in): one program makes every installation,
# the machine's (the package runs it) as well as the build tree's and scripts/run's. Configured
# here into build/packaging/kestrum-manager-setup, with the installation's layout: it finds the
# language tool and the language sources relative to its own folder.
include(GNUInstallDirs)

set(KESTRUM_INSTALL_PROGRAM_DIR lib/kestrum-manager)  # the programs, side by side
set(KESTRUM_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kestrum-manager)
set(KESTRUM_MACHINE_STORE_DIR /var/lib/kestrum-manager/stores)
file(RELATIVE_PATH KESTRUM_SETUP_TO_PREFIX /prefix/${CMAKE_INSTALL_SBINDIR} /prefix)
set(KESTRUM_SETUP_COMMAND ${CMAKE_BINARY_DIR}/packaging/kestrum-manager-setup)
# The rule for the paths it reads and writes is written once, in bash, for the scripts too
# (scripts/relying-party-files sources it); the setup command carries its own copy, so that the
# command is one file wherever it is installed.
set(path_rule ${PROJECT_SOURCE_DIR}/packaging/path-rule.bash)
file(READ ${path_rule} KESTRUM_PATH_RULE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path_rule})
configure_file(${PROJECT_SOURCE_DIR}/packaging/kestrum-manager-setup.in ${KESTRUM_SETUP_COMMAND} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
