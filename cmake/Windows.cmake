# Windows (MinGW-w64 cross build, see cmake/mingw-w64-x86_64.cmake): settings every target shares,
# read before the shared code target is made.

# Hosts on Windows load VST3; LV2's manifest step would run the Windows DLL on this machine.
set(VANTOREL_FORMATS VST3 Standalone)

# Debian's framework reads PNG and JPEG through the system's libpng and libjpeg and inflates with
# zlib: here the static builds from Debian's sources and the MinGW zlib package.
find_path(VANTOREL_PNG_INCLUDE png.h REQUIRED)
find_path(VANTOREL_JPEG_INCLUDE jpeglib.h REQUIRED)
find_library(VANTOREL_PNG_LIBRARY NAMES libpng16.a libpng.a REQUIRED)
find_library(VANTOREL_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(VANTOREL_ZLIB_LIBRARY NAMES libz.a REQUIRED)
include_directories(SYSTEM ${VANTOREL_PNG_INCLUDE} ${VANTOREL_JPEG_INCLUDE})
foreach(_lang C CXX)
    set(CMAKE_${_lang}_STANDARD_LIBRARIES
        "\"${VANTOREL_PNG_LIBRARY}\" \"${VANTOREL_JPEG_LIBRARY}\" \"${VANTOREL_ZLIB_LIBRARY}\" ${CMAKE_${_lang}_STANDARD_LIBRARIES}")
endforeach()

# Large objects (the framework's amalgamated modules) exceed COFF's default section count.
add_compile_options(-Wa,-mbig-obj)

# No link time in the PE header (ld writes one unless told not to): the same sources link the same bits.
add_link_options(LINKER:--no-insert-timestamp)
# The libraries' prefixes are in a cache outside the tree; their headers' paths stay out too.
foreach(_prefix IN LISTS VANTOREL_WINDOWS_DEPS)
    add_compile_options(-ffile-prefix-map=${_prefix}=.)
endforeach()
