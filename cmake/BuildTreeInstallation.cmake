# An installation inside the build tree, so that the program can run from it:
#   build/machine/cloud-v2.0.conf   machine configuration (point KESTRUM_MACHINE_CONFIG at it)
#   build/machine/channel-p12.b64   the relying party's PKCS#12 bundle as base64
#   build/lang/kestrummgr_*.lng     language files (made at every build by resources/lang)
#   build/data/                     data folder (settings file, Logs/, Notices/)
# Made at the first configure by the setup command, which every installation uses: fresh keys
# and a relying party for a trial, readable by the owner only. Later configures keep them, so
# that files written with them stay readable. Sets KESTRUM_BUILD_MACHINE_CONFIG.
include(${CMAKE_CURRENT_LIST_DIR}/SetupCommand.cmake)

find_program(KESTRUM_OPENSSL_EXECUTABLE openssl REQUIRED)
find_program(KESTRUM_BASH_EXECUTABLE bash REQUIRED)

set(machine_dir ${CMAKE_BINARY_DIR}/machine)
set(KESTRUM_BUILD_MACHINE_CONFIG ${machine_dir}/cloud-v2.0.conf)
set(KESTRUM_BUILD_MACHINE_CONFIG ${KESTRUM_BUILD_MACHINE_CONFIG} CACHE INTERNAL "machine configuration of the build tree")

if(NOT EXISTS ${KESTRUM_BUILD_MACHINE_CONFIG})
  get_filename_component(openssl_dir ${KESTRUM_OPENSSL_EXECUTABLE} DIRECTORY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${openssl_dir}:$ENV{PATH}"
            ${KESTRUM_BASH_EXECUTABLE} ${KESTRUM_SETUP_COMMAND} --private --no-lang
            --config ${KESTRUM_BUILD_MACHINE_CONFIG} --install-dir ${CMAKE_BINARY_DIR}
            --data-dir ${CMAKE_BINARY_DIR}/data --machine-store ${machine_dir}/stores
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The setup command could not make the build tree's installation: ${err}")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/data/Logs)
endif()
