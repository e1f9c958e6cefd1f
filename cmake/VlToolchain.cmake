# Compiler launcher, warnings and sanitizers shared by every target.

find_program(VL_CCACHE ccache)
if(VL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${VL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VL_CCACHE}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Debug information compressed: every test program links the whole view
# library, and uncompressed the test build needs several times the disk.
# -pipe keeps the compiler's own temporaries off a nearly full /tmp.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-gz")
set(CMAKE_REQUIRED_LINK_OPTIONS "-gz")
check_cxx_source_compiles("int main() { return 0; }" VL_HAVE_GZ)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(VL_HAVE_GZ)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
add_compile_options(-pipe)

# The application's static libraries depend on each other and on the engine
# library the final program picks (the shipped libvlSync or its scripted twin);
# keep every listed shared library so its place on the link line never matters.
add_link_options(-Wl,--no-as-needed)

if(VL_TSAN AND (VL_SANITIZE OR VL_FUZZ))
    message(FATAL_ERROR "VL_TSAN cannot be combined with VL_SANITIZE or VL_FUZZ")
endif()

if(VL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VL_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage for every library the fuzz targets link; the targets add the
    # fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(VL_SANITIZE ON)
endif()

if(VL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(VL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
