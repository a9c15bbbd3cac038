# Cross-compiling Marovane for 64-bit Windows with Debian's mingw-w64:
#
#   cmake -S . -B build/windows-dev -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Everything is linked statically (libstdc++, libgcc, winpthread), so the
# executables need no DLL beyond Windows' own. Tests and other programs built
# here run under Wine through tools/wine-run, with a Wine prefix of their own
# inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MAROVANE_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model, so std::thread and std::mutex exist whatever the
# system's default alternative is.
set(CMAKE_C_COMPILER ${MAROVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MAROVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MAROVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MAROVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix)
