# Built-in values that are settings, not literals in the code.

set(VL_HANDOVER_KEY "5A1C93E07B4D2F86C1E8390AD47B6F25" CACHE STRING
    "AES-128 key (32 hex digits) shared with the sync executable for the hand-over command line")

if(NOT VL_HANDOVER_KEY MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "VL_HANDOVER_KEY must be hexadecimal digits only")
endif()
string(LENGTH "${VL_HANDOVER_KEY}" _vl_key_length)
if(NOT _vl_key_length EQUAL 32)
    message(FATAL_ERROR "VL_HANDOVER_KEY must be exactly 32 hex digits (16 bytes)")
endif()

# "5A1C..." -> "0x5A, 0x1C, ..."
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " VL_HANDOVER_KEY_BYTES "${VL_HANDOVER_KEY}")
string(REGEX REPLACE ", $" "" VL_HANDOVER_KEY_BYTES "${VL_HANDOVER_KEY_BYTES}")

# The facade library's password key: Blowfish over the configuration archive's
# passwords. Changing it makes every stored archive's passwords unreadable.
set(VL_ARKELIO_PASSWORD_KEY "tbqmzvkr" CACHE STRING
    "Blowfish key (8 lower-case letters) of the passwords in the facade's configuration archive")
if(NOT VL_ARKELIO_PASSWORD_KEY MATCHES "^[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z]$")
    message(FATAL_ERROR "VL_ARKELIO_PASSWORD_KEY must be exactly 8 lower-case ASCII letters")
endif()

# The online service's base domain: the default of the facade configuration's
# baseServerDomain (the host can change it at run time).
set(VL_ARKELIO_BASE_DOMAIN "arkelio.example.com" CACHE STRING
    "Base domain of the online-backup service's web interface")
if(NOT VL_ARKELIO_BASE_DOMAIN MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "VL_ARKELIO_BASE_DOMAIN must be a host name")
endif()

# The password the sync line hands over for a profile that has none (the
# sibling sync executable expects one).
set(VL_SYNC_EMPTY_PASSWORD "qmbz" CACHE STRING
    "Password (4 lower-case letters) handed to the sync executable for a profile without one")
if(NOT VL_SYNC_EMPTY_PASSWORD MATCHES "^[a-z][a-z][a-z][a-z]$")
    message(FATAL_ERROR "VL_SYNC_EMPTY_PASSWORD must be exactly 4 lower-case ASCII letters")
endif()

set(VL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vlSettings.h.in" "${VL_GENERATED_DIR}/vlSettings.h" @ONLY)
