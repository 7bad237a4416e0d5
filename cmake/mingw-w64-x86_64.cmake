# Cross-compiles the Windows build on Debian with mingw-w64 (GCC 12).
# The POSIX-thread variant of the compiler is used because std::thread and
# std::mutex need it; everything (libgcc, libstdc++, winpthread, zlib) is
# linked statically so that the programs run on a clean Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VALDRUNE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VALDRUNE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VALDRUNE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VALDRUNE_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VALDRUNE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# CTest runs the test programs through Wine (scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
