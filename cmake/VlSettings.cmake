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

set(VL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vlSettings.h.in" "${VL_GENERATED_DIR}/vlSettings.h" @ONLY)
