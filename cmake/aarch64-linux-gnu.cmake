# Cross-compiles for 64-bit ARM Linux with Debian's cross GCC, against Debian's arm64 multiarch
# packages (/usr/lib/aarch64-linux-gnu, installed by scripts/install-arm64-deps.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
set(CMAKE_AR ${_triple}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${_triple}-strip CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${_triple})

# arm64 libraries and headers from the multiarch folders; build tools and the framework's CMake
# package (whose juceaide runs on the build machine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for the arm64 libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${_triple}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Build steps that run a program just built (the framework's LV2 Turtle helper) run it under
# qemu-user, through the multiarch loader of libc6:arm64.
find_program(VANTOREL_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOREL_QEMU_AARCH64})
