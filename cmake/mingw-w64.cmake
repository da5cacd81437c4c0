# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBRISVAL_STATIC_PREFIX=<dependency prefix> ...
# The prefix holds the libraries that scripts/static-deps windows cross-built; libraries and headers
# are searched there and in MinGW-w64's own tree only, never in the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR /usr/bin/${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${triple}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRISVAL_STATIC_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(BRISVAL_STATIC_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BRISVAL_STATIC_PREFIX})
  # pkg-config reads the prefix's .pc files and no others.
  set(ENV{PKG_CONFIG_LIBDIR} "${BRISVAL_STATIC_PREFIX}/lib/pkgconfig:${BRISVAL_STATIC_PREFIX}/share/pkgconfig:/usr/${triple}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
