# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). VEYKA_WIN_DEPS names the folder that
# scripts/windows.sh builds the libraries into; the tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VEYKA_WIN_DEPS AND DEFINED ENV{VEYKA_WIN_DEPS})
    set(VEYKA_WIN_DEPS "$ENV{VEYKA_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VEYKA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Keeps the variable alive in try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEYKA_WIN_DEPS)

# pkg-config must see the Windows libraries only, never the Linux ones of the machine.
if(VEYKA_WIN_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${VEYKA_WIN_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# One executable with no MinGW runtime DLLs to carry along, under Wine as on Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VEYKA_WINE wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VEYKA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VEYKA_WINE})
endif()
