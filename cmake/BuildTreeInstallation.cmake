# An installation inside the build tree, so that the program can run from it:
#   build/machine/cloud-v2.0.conf   machine configuration (point KESTRUM_MACHINE_CONFIG at it)
#   build/machine/channel-p12.b64   the relying party's PKCS#12 bundle as base64
#   build/lang/kestrummgr_*.lng     language files (made by resources/lang)
#   build/data/                     data folder (settings file, Logs/, Notices/)
# The keys and channel defaults are made once, at the first configure, with OpenSSL's random
# generator; later configures keep them, so that files written with them stay readable.
# Sets KESTRUM_BUILD_MACHINE_CONFIG.

find_program(KESTRUM_OPENSSL_EXECUTABLE openssl REQUIRED)

set(machine_dir ${CMAKE_BINARY_DIR}/machine)
set(KESTRUM_BUILD_MACHINE_CONFIG ${machine_dir}/cloud-v2.0.conf)
set(KESTRUM_BUILD_MACHINE_CONFIG ${KESTRUM_BUILD_MACHINE_CONFIG} CACHE INTERNAL "machine configuration of the build tree")

function(kestrum_openssl_output result)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl failed while making the build-tree installation: ${err}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${KESTRUM_BUILD_MACHINE_CONFIG})
  file(MAKE_DIRECTORY ${machine_dir} ${machine_dir}/stores ${CMAKE_BINARY_DIR}/data/Logs ${CMAKE_BINARY_DIR}/lang)

  kestrum_openssl_output(settings_key1 ${KESTRUM_OPENSSL_EXECUTABLE} rand -hex 4)
  kestrum_openssl_output(settings_key2 ${KESTRUM_OPENSSL_EXECUTABLE} rand -hex 4)
  kestrum_openssl_output(lang_key2 ${KESTRUM_OPENSSL_EXECUTABLE} rand -hex 4)

  # Eight decimal digits from random hex digits.
  kestrum_openssl_output(random_hex ${KESTRUM_OPENSSL_EXECUTABLE} rand -hex 8)
  set(channel_password "")
  foreach(i RANGE 0 7)
    string(SUBSTRING "${random_hex}" ${i} 1 digit)
    math(EXPR digit "0x${digit} % 10")
    string(APPEND channel_password "${digit}")
  endforeach()

  # A stand-in signature value of the real form: base64 of 256 bytes, 344 characters.
  kestrum_openssl_output(channel_sig ${KESTRUM_OPENSSL_EXECUTABLE} rand -base64 -out /dev/stdout 256)
  string(REPLACE "\n" "" channel_sig "${channel_sig}")

  # The relying party's signing key and certificate in a PKCS#12 bundle protected by the password.
  set(work ${machine_dir}/tmp)
  file(MAKE_DIRECTORY ${work})
  kestrum_openssl_output(ignored ${KESTRUM_OPENSSL_EXECUTABLE} req -x509 -newkey rsa:2048 -nodes
    -keyout ${work}/rp.key -out ${work}/rp.crt -days 3650 -subj /CN=externalRP)
  kestrum_openssl_output(ignored ${KESTRUM_OPENSSL_EXECUTABLE} pkcs12 -export -inkey ${work}/rp.key
    -in ${work}/rp.crt -name externalRP -passout pass:${channel_password} -out ${work}/rp.p12)
  kestrum_openssl_output(ignored ${KESTRUM_OPENSSL_EXECUTABLE} base64 -A -in ${work}/rp.p12
    -out ${machine_dir}/channel-p12.b64)
  file(REMOVE_RECURSE ${work})

  file(WRITE ${KESTRUM_BUILD_MACHINE_CONFIG}.tmp
"# Machine configuration of the build tree, made at the first configure.
PathData=${CMAKE_BINARY_DIR}/data
Path=${CMAKE_BINARY_DIR}
SettingsKey1=${settings_key1}
SettingsKey2=${settings_key2}
LangKey1=${channel_password}
LangKey2=${lang_key2}
ChannelSignature=${channel_sig}
ChannelP12File=${machine_dir}/channel-p12.b64
ChannelPassword=${channel_password}
MachineStoreFolder=${machine_dir}/stores
")
  file(CHMOD ${KESTRUM_BUILD_MACHINE_CONFIG}.tmp PERMISSIONS OWNER_READ OWNER_WRITE)
  file(RENAME ${KESTRUM_BUILD_MACHINE_CONFIG}.tmp ${KESTRUM_BUILD_MACHINE_CONFIG})
endif()
