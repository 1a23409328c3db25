#!/usr/bin/env bash
# Cross-builds Vantorel for 64-bit Windows into build-windows/ (or $BUILD_DIR): the VST3 bundle,
# the Standalone Vantorel.exe and vantorel-render.exe, each importing only Windows system DLLs.
# The libraries Debian has no Windows build of are built first from Debian's own source packages,
# at the versions pinned below, static, into ~/.cache/vantorel/windows-deps (or $WINDOWS_DEPS_DIR), where
# each stays until its version changes. Prints the paths of what it made; progress goes to
# standard error. Extra arguments go to the configure step.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-2}

[[ $(id -u) -eq 0 ]] && scripts/install-windows-deps.sh

build_dir=$(mkdir -p "${BUILD_DIR:-build-windows}" && cd "${BUILD_DIR:-build-windows}" && pwd)
# Outside the build tree, so that a new checkout (CI's clean clone) finds the libraries built.
deps_default=${XDG_CACHE_HOME:-$HOME/.cache}/vantorel/windows-deps
deps_dir=$(mkdir -p "${WINDOWS_DEPS_DIR:-$deps_default}" && cd "${WINDOWS_DEPS_DIR:-$deps_default}" && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
launcher=()
ccache=""
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    ccache="ccache "
fi

# Debian 12's versions of the sources; a change here rebuilds that library (and the ones after it).
sources=(
    "libpng1.6 1.6.39-2+deb12u5"
    "libjpeg-turbo 1:2.1.5-2"
    "libogg 1.3.5-3"
    "flac 1.4.2+ds-2"
    "libvorbis 1.3.7-1"
    "opus 1.3.1-3"
    "mpg123 1.31.2-1+deb12u1"
    "lame 3.100-6"
    "libsndfile 1.2.0-1+deb12u1"
    "libebur128 1.2.6-1"
)

# Raise when a library's build options below change, so that cached builds are redone.
recipe=3
# The cache's folder stays out of the libraries' objects (__FILE__, debug info): a binary built
# on them does not depend on where the cache is.
path_map=-ffile-prefix-map=$deps_dir=.
prefixes=()
stamp_all="recipe=$recipe;"

# Fetches and unpacks a source package (Debian's patches applied) into $1/src; echoes the tree.
fetch_source() {
    local work=$1 name=$2 version=$3
    mkdir -p "$work/src"
    if [[ ! -f $work/src/.unpacked ]]; then
        # As root apt warns that it cannot drop privileges for the download; nothing else to say.
        if ! (cd "$work/src" && apt-get source -qq "$name=$version" 2>&1 > /dev/null | { grep -v 'unsandboxed as root' || true; } >&2); then
            # Some mirrors lack a package's Debian tarball while holding its upstream one, which apt
            # has checked against the archive's index: build that, as long as it is all there is.
            local orig
            orig=$(find "$work/src" -maxdepth 1 -name "${name}_*.orig.tar.*" | head -n1)
            [[ -n $orig ]] && ! find "$work/src" -mindepth 1 -maxdepth 1 -type d | grep -q . \
                || { echo "apt-get source $name=$version failed"; exit 1; }
            echo "$name: the mirror lacks part of its source package; building its upstream tarball from the archive" >&2
            tar -xf "$orig" -C "$work/src"
            # Debian's changes, where the mirror has them: the files apt fetched were checked
            # against the archive's index, only the upstream signature was missing.
            local debian tree
            debian=$(find "$work/src" -maxdepth 1 -name "${name}_*.debian.tar.*" | head -n1)
            tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1)
            if [[ -n $debian && -n $tree ]]; then
                tar -xf "$debian" -C "$tree"
                if [[ -f $tree/debian/patches/series ]]; then
                    grep -v '^\s*\(#\|$\)' "$tree/debian/patches/series" | while read -r patch _; do
                        patch -d "$tree" -p1 -s < "$tree/debian/patches/$patch" || exit 1
                    done
                fi
            fi
        fi
        touch "$work/src/.unpacked"
    fi
    find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# Runs a step of a library's build with its output in a log, shown only when the step fails.
logged() {
    local log=$1
    shift
    if ! "$@" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "failed: $* (whole log: $log)"
        exit 1
    fi
}

cmake_dep() {
    local tree=$1 work=$2
    shift 2
    logged "$work/configure.log" cmake -S "$tree" -B "$work/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" "-DVANTOREL_WINDOWS_DEPS=$(IFS=';'; echo "${prefixes[*]}")" \
        -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DCMAKE_C_FLAGS_INIT="$path_map" -DCMAKE_CXX_FLAGS_INIT="$path_map" "${launcher[@]}" "$@"
    logged "$work/build.log" cmake --build "$work/build" -j"$jobs"
    logged "$work/install.log" cmake --install "$work/build"
}

# For sources whose CMake files are incomplete in the release (opus 1.3.1): their configure script.
autotools_dep() {
    local tree=$1 work=$2
    shift 2
    mkdir -p "$work/build"
    (
        cd "$work/build"
        logged "$work/configure.log" "$tree/configure" --host=x86_64-w64-mingw32 --prefix="$work/prefix" \
            --disable-shared --enable-static CC="${ccache}x86_64-w64-mingw32-gcc-posix" CPPFLAGS="$path_map" "$@"
        logged "$work/build.log" make -j"$jobs"
        logged "$work/install.log" make install
    )
}

build_dep() {
    local name=$1 version=$2
    local work=$deps_dir/${name}_${version//:/_}
    prefixes+=("$work/prefix")
    stamp_all+="$name=$version;"
    if [[ -f $work/prefix/.built && $(cat "$work/prefix/.built") == "$stamp_all" ]]; then
        return
    fi
    echo "== $name $version from Debian's source package"
    rm -rf "$work/build" "$work/prefix"
    local tree
    tree=$(fetch_source "$work" "$name" "$version")
    local zlib=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
    case $name in
        libpng1.6)
            cmake_dep "$tree" "$work" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib[@]}" ;;
        libjpeg-turbo)
            cmake_dep "$tree" "$work" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
            # The framework's JPEG reader includes this private header of the library.
            install -m 0644 "$tree/jpegint.h" "$work/prefix/include/"
            # The framework wraps jpeglib.h in a namespace of its own, where the guarded typedef
            # of boolean is missing once windows.h defined its own at global scope.
            sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$work/prefix/include/jconfig.h" ;;
        libogg)
            cmake_dep "$tree" "$work" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF ;;
        flac)
            cmake_dep "$tree" "$work" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
                -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF ;;
        libvorbis)
            cmake_dep "$tree" "$work" ;;
        opus)
            # Its configure would fortify the sources, which then need MinGW's libssp at every link.
            autotools_dep "$tree" "$work" --disable-doc --disable-extra-programs --disable-stack-protector \
                CFLAGS="-O2 -D_FORTIFY_SOURCE=0" ;;
        mpg123)
            # The decoding library alone: no player, no output modules.
            autotools_dep "$tree" "$work" --disable-components --enable-libmpg123 --disable-modules --with-cpu=x86-64 ;;
        lame)
            # The encoding library alone.
            autotools_dep "$tree" "$work" --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks ;;
        libebur128)
            cmake_dep "$tree" "$work" -DBUILD_STATIC_LIBS=ON -DENABLE_INTERNAL_QUEUE_H=ON ;;
        libsndfile)
            # FLAC's headers import its functions from a DLL unless told the library is static.
            cmake_dep "$tree" "$work" -DCMAKE_C_FLAGS="-DFLAC__NO_DLL $path_map" \
                -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF ;;
    esac
    echo "$stamp_all" > "$work/prefix/.built"
}

for entry in "${sources[@]}"; do
    build_dep $entry
done

# libsndfile's pkg-config file names LAME without the folder it is in.
sndfile_pc=$(printf '%s\n' "${prefixes[@]}" | grep '/libsndfile_')/lib/pkgconfig/sndfile.pc
lame_lib=$(printf '%s\n' "${prefixes[@]}" | grep '/lame_')/lib
grep -qF -- "-L$lame_lib " "$sndfile_pc" || sed -i "s|^Libs.private: -lmp3lame|Libs.private: -L$lame_lib -lmp3lame|" "$sndfile_pc"

# GoogleTest from Debian's source copy, for the test programs that run under Wine.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_work=$deps_dir/googletest_$gtest_version
prefixes+=("$gtest_work/prefix")
if [[ ! -f $gtest_work/prefix/.built ]]; then
    echo "== googletest $gtest_version from /usr/src/googletest"
    rm -rf "$gtest_work"
    mkdir -p "$gtest_work"
    cmake_dep /usr/src/googletest "$gtest_work" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
    touch "$gtest_work/prefix/.built"
fi

echo "== Vantorel for Windows"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "-DVANTOREL_WINDOWS_DEPS=$(IFS=';'; echo "${prefixes[*]}")" \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" "$@" > /dev/null
cmake --build "$build_dir" -j"$jobs"

artefacts=$build_dir/Vantorel_artefacts/Release
outputs=(
    "$artefacts/VST3/Vantorel.vst3"
    "$artefacts/Standalone/Vantorel.exe"
    "$build_dir/tools/vantorel-render.exe"
)
for f in "${outputs[@]}"; do
    [[ -e $f ]] || { echo "missing: $f"; exit 1; }
    echo "$f" >&3
done
