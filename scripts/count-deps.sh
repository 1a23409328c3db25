#!/usr/bin/env bash
# Counts the packages each list of scripts/install-deps.sh brings into a bare Debian 12: a minimal
# root made by debootstrap, with the sources a Debian 12 installation has (the release, its
# updates and its security archive), asked by `apt-get install --no-install-recommends -s`, which
# installs nothing. Run as root; needs debootstrap and Debian's archive.
#
#   count-deps.sh [--check] [ROOT]
#
# ROOT (default /var/tmp/vantorel-count/root) is made when missing and reused, with its package
# lists brought up to date. With --check, exits 1 unless docs/building.md states the counts found.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false root=/var/tmp/vantorel-count/root
for arg in "$@"; do
    case $arg in
        --check) check=true ;;
        -*) echo "count-deps.sh: unknown option '${arg//[^[:print:]]/?}' (--check)" >&2; exit 2 ;;
        *) root=$arg ;;
    esac
done
[[ $root == /* && $root != / ]] || { echo "count-deps.sh: ROOT must be an absolute path other than /" >&2; exit 2; }
command -v debootstrap > /dev/null || { echo "count-deps.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

mirror=http://deb.debian.org/debian
if [ ! -x "$root/usr/bin/apt-get" ]; then
    echo "count-deps.sh: making a bare Debian 12 in $root" >&2
    debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
        { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
fi
cat > "$root/etc/apt/sources.list" << EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
chroot "$root" apt-get update -qq

# How many packages a simulated install of these would add to the root: apt's own "newly
# installed" figure (the root's packages that the security archive updates on the way are not new).
count() {
    chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get install --no-install-recommends -s "$@" |
        sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p'
}
mapfile -t build < <(scripts/install-deps.sh --list)
mapfile -t all < <(scripts/install-deps.sh --list --tests)
quick=$(count "${build[@]}")
total=$(count "${all[@]}")
framework=$(count juce-modules-source)
echo "quick start (install-deps.sh): $quick packages, $framework of them for juce-modules-source alone"
echo "test run (install-deps.sh --tests): $total packages in all, $((total - quick)) on top of the quick start's"

if $check; then
    stated="the quick start installs $quick packages ($framework of them come with the framework's source package, juce-modules-source), and the test run $total in all"
    # The sentence may be wrapped anywhere: lines are joined before it is looked for.
    tr '\n' ' ' < docs/building.md | tr -s ' ' | grep -qF "$stated" || { echo "count-deps.sh: docs/building.md does not say \"$stated\"" >&2; exit 1; }
fi
