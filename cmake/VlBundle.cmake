# The applications keep the Mac bundle shape on Linux:
#   <App>.app/Contents/MacOS/<App>
#   <App>.app/Contents/Frameworks/Velmora/libvlBackup.so, libvlSync.so

set(VL_BUNDLE_NAME "VelmoraBackup" CACHE STRING "Bundle that receives the engine libraries")
set(VL_BUNDLE_DIR "${CMAKE_BINARY_DIR}/${VL_BUNDLE_NAME}.app")
set(VL_BUNDLE_FRAMEWORKS_DIR "${VL_BUNDLE_DIR}/Contents/Frameworks/Velmora")

# A shared library that ships inside the bundle's frameworks folder.
function(vl_bundle_library target)
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${VL_BUNDLE_FRAMEWORKS_DIR}")
endfunction()

# An executable of the bundle; finds the engine libraries beside it.
function(vl_bundle_executable target bundle)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${bundle}.app/Contents/MacOS"
        BUILD_RPATH "$ORIGIN/../Frameworks/Velmora"
        INSTALL_RPATH "$ORIGIN/../Frameworks/Velmora")
endfunction()
