# Cross build for 64-bit Windows with MinGW-w64 (POSIX threads, for std::thread and friends).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VRTQ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VRTQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRTQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VRTQ_MINGW_TRIPLET}-windres)

# Look for libraries and headers in the MinGW sysroot only, never in the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${VRTQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A program that runs without the MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
