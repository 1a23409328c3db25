#!/usr/bin/env bash
# Instructions per stereo frame of the engine (and of x42 darc, a peer compressor) on 64-bit ARM,
# counted under qemu's user-mode emulator with bench/arm64/InsnCount.c; x86-64 beside it the same
# way. Emulated time means nothing; the count of executed instructions carries over.
# Needs (Debian 12, as root): dpkg --add-architecture arm64; apt-get install g++-aarch64-linux-gnu
#   qemu-user libc6:arm64 libcairo2:arm64 lv2-dev x42-plugins
# Each figure: the difference of two runs (240000 and 480000 frames) less that of the block
# copies alone, over 240000.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${WORK_DIR:-$(mktemp -d)}
cd "$work"

warn="-O2 -Wall -Wextra -Wshadow -Werror"
gcc $warn -shared -fPIC -o libinsncount.so "$here/InsnCount.c"
# The engine with the Release build's -O3 and each compiler's default target (armv8-a: NEON, FMA).
aarch64-linux-gnu-g++ -O3 -std=gnu++17 $warn -Wconversion -I"$root/src" -I"$root/tests" -o engine-arm64 "$here/EngineFrames.cpp"
g++ -O3 -std=gnu++17 $warn -Wconversion -I"$root/src" -I"$root/tests" -o engine-x86 "$here/EngineFrames.cpp"
aarch64-linux-gnu-gcc -std=c11 $warn -o lv2-arm64 "$here/Lv2Frames.c" -ldl
gcc -std=c11 $warn -o lv2-x86 "$here/Lv2Frames.c" -ldl
if [ ! -d x42 ]; then
    apt-get download x42-plugins:arm64 >/dev/null 2>&1
    dpkg -x x42-plugins_*_arm64.deb x42
fi

arm="qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin ./libinsncount.so"
count() { "$@" 2>&1 >/dev/null | awk '/^instructions/ { print $2 }'; }
perFrame() { # runner program args-before-frames... ; the program's mode word is "run"/"kernel"/... in $3
    local runner=$1 program=$2 mode=$3 copy=$4
    shift 4
    local a b ca cb
    a=$(count $runner $program "${@/MODE/$mode}" 240000)
    b=$(count $runner $program "${@/MODE/$mode}" 480000)
    ca=$(count $runner $program "${@/MODE/$copy}" 240000)
    cb=$(count $runner $program "${@/MODE/$copy}" 480000)
    echo "scale=1; (($b - $a) - ($cb - $ca)) / 240000" | bc
}

darcUri=http://gareus.org/oss/lv2/darc#stereo
printf '%-52s %8s %8s\n' "instructions per stereo frame" "512" "32"
for signal in 0 1; do
    name=$([ $signal = 0 ] && echo moving || echo silence)
    for what in kernel reference; do
        printf '%-52s %8s %8s\n' "arm64, $what, $name" \
            "$(perFrame "$arm" ./engine-arm64 $what copy MODE 512 $signal)" "$(perFrame "$arm" ./engine-arm64 $what copy MODE 32 $signal)"
    done
done
printf '%-52s %8s %8s\n' "arm64, x42 darc stereo, moving" \
    "$(perFrame "$arm" ./lv2-arm64 run copy "$work/x42/usr/lib/lv2/darc.lv2/darc.so" $darcUri /usr/lib/lv2/darc.lv2/ MODE 512)" \
    "$(perFrame "$arm" ./lv2-arm64 run copy "$work/x42/usr/lib/lv2/darc.lv2/darc.so" $darcUri /usr/lib/lv2/darc.lv2/ MODE 32)"
# qemu-x86_64 has AVX2 and FMA but no AVX-512: the four-lane passes; "-cpu qemu64" leaves SSE2 alone.
for cpu in max qemu64; do
    x86="qemu-x86_64 -cpu $cpu -plugin ./libinsncount.so"
    printf '%-52s %8s %8s\n' "x86-64 (-cpu $cpu), kernel, moving" \
        "$(perFrame "$x86" ./engine-x86 kernel copy MODE 512 0)" "$(perFrame "$x86" ./engine-x86 kernel copy MODE 32 0)"
done
x86="qemu-x86_64 -cpu max -plugin ./libinsncount.so"
printf '%-52s %8s %8s\n' "x86-64 (-cpu max), reference, moving" "$(perFrame "$x86" ./engine-x86 reference copy MODE 512 0)" "$(perFrame "$x86" ./engine-x86 reference copy MODE 32 0)"
printf '%-52s %8s %8s\n' "x86-64 (-cpu max), x42 darc stereo, moving" \
    "$(perFrame "$x86" ./lv2-x86 run copy /usr/lib/lv2/darc.lv2/darc.so $darcUri /usr/lib/lv2/darc.lv2/ MODE 512)" \
    "$(perFrame "$x86" ./lv2-x86 run copy /usr/lib/lv2/darc.lv2/darc.so $darcUri /usr/lib/lv2/darc.lv2/ MODE 32)"
