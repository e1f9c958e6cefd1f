# Compiler launcher, warnings and sanitizers shared by every target.

find_program(VL_CCACHE ccache)
if(VL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${VL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VL_CCACHE}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# The application's static libraries depend on each other and on the engine
# library the final program picks (the shipped libvlSync or its scripted twin);
# keep every listed shared library so its place on the link line never matters.
add_link_options(-Wl,--no-as-needed)

if(VL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
