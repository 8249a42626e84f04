# Cross build for Windows with Debian's mingw-w64 (i686, posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic as on x64: single-precision results, no x87 extended precision.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# 32-bit msvcrt's malloc aligns to 8 bytes only, while the compiler takes plain
# operator new to give 16: with -faligned-new=8 every type aligned above 8 (SSE
# lane blocks, alignas(16) members) is made with aligned new. An option, not a
# flags default, so that build folders configured before it get it too.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-faligned-new=8>")
