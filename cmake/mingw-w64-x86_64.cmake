# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, which std::thread needs).
# VANTOREL_WINDOWS_DEPS lists install prefixes of the libraries built from Debian's sources.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Windows libraries from the MinGW sysroot and our prefixes; build tools and the framework's
# CMake package (it holds no binaries for the target, only juceaide which runs on the build
# machine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VANTOREL_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${VANTOREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOREL_WINDOWS_DEPS)

# pkg-config answers for the Windows libraries only, with what static linking needs.
set(_pc_dirs)
foreach(_prefix IN LISTS VANTOREL_WINDOWS_DEPS)
    list(APPEND _pc_dirs ${_prefix}/lib/pkgconfig ${_prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" _pc_dirs "${_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# Only Windows system DLLs at run time: the C, C++ and threads runtimes go inside each binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
