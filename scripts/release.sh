#!/usr/bin/env bash
# Builds every artefact of a release of one commit (HEAD unless given) into dist/ (or $DIST_DIR):
# the Debian packages for amd64 and arm64, the Windows installer, the source archive vantorel-<version>.tar.gz and
# SHA256SUMS over them. The build is of the commit alone: it is exported with git archive into
# build-release/source/ (or $RELEASE_DIR/source), and built there in trees of its own, so that
# uncommitted changes, build/ and earlier builds play no part. Every time stamp is the commit's
# (SOURCE_DATE_EPOCH), so that two runs on one commit give the same bits. Prints the files made;
# the build's progress goes to standard error.
#
#   release.sh [--arch ARCH]... [COMMIT]
#
# --arch adds the Debian package of another architecture (see deb_package below); amd64 and
# arm64 are always built. Needs root the first time, for scripts/install-windows-deps.sh.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."

architectures=(amd64 arm64)
commit=HEAD
while (($#)); do
    case $1 in
        --arch)
            [[ " ${architectures[*]} " == *" ${2:?--arch needs an architecture} "* ]] || architectures+=("$2")
            shift 2 ;;
        -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "release.sh: unknown option $1"; exit 2 ;;
        *) commit=$1; shift ;;
    esac
done

# Debian packages, one per architecture (--arch asks for one). A further architecture joins here:
# a case with its build (e.g. arm64: scripts/build-arm64.sh, then scripts/package.sh on its tree)
# that prints the package's path. With "known" as second argument it only says whether there is one.
deb_package() {
    case $1 in
        amd64)
            [[ ${2:-} == known ]] || BUILD_DIR=$src/build-linux OUT_DIR=$new "$src/scripts/package.sh" ;;
        arm64)
            [[ ${2:-} == known ]] || {
                BUILD_DIR=$src/build-arm64 "$src/scripts/build-arm64.sh" > /dev/null
                BUILD_DIR=$src/build-arm64 OUT_DIR=$new "$src/scripts/package.sh" --arch arm64
            } ;;
        *)
            echo "release.sh: there is no Debian package for $1 yet"
            exit 1 ;;
    esac
}
for arch in "${architectures[@]}"; do
    deb_package "$arch" known
done

commit=$(git rev-parse --verify "$commit^{commit}")
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "release.sh: the working tree has uncommitted changes; they are not in this release of ${commit:0:12}"
fi
# Every time stamp in what is made: the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
jobs=${JOBS:-4}
export JOBS=$jobs

work=$(mkdir -p "${RELEASE_DIR:-build-release}" && cd "${RELEASE_DIR:-build-release}" && pwd)
dist=${DIST_DIR:-dist}
mkdir -p "$(dirname "$dist")"
dist=$(cd "$(dirname "$dist")" && pwd)/$(basename "$dist")
# Made beside dist/ and put in its place whole, so that a failed run leaves the last release.
new=$(mktemp -d "$dist.new-XXXXXX")
trap 'rm -rf "$new" "$dist.old"' EXIT

# The commit exported as it is stored: no user's line-ending or archive settings.
archive() { git -c core.autocrlf=false -c tar.umask=0022 archive --format=tar "$@" "$commit"; }
src=$work/source
rm -rf "$src"
mkdir -p "$src"
archive | tar -x -C "$src"
version=$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' "$src/config/Identity.cmake")
[[ -n $version ]] || { echo "release.sh: no VANTOREL_VERSION in config/Identity.cmake"; exit 1; }
echo "== Vantorel $version, commit ${commit:0:12}, time stamps $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"

# The source archive: entries in the tree's order, each with the commit's time; gzip without name or time.
archive --prefix="vantorel-$version/" | gzip -9n > "$new/vantorel-$version.tar.gz"

for arch in "${architectures[@]}"; do
    echo "== Debian package, $arch"
    deb=$(deb_package "$arch")
    [[ $deb == "$new/vantorel_${version}_$arch.deb" ]] || { echo "release.sh: unexpected package $deb"; exit 1; }
    lintian --fail-on error "$deb"
done

echo "== Windows programs and installer"
# The three programs only: the Windows test programs are the test run's.
programs=$(BUILD_DIR=$src/build-windows "$src/scripts/build-windows.sh" -DVANTOREL_BUILD_TESTS=OFF)
mapfile -t windows <<< "$programs"
OUT_DIR=$new "$src/scripts/package-windows.sh" "${windows[@]}" > /dev/null
[[ -f $new/Vantorel-$version-win64-setup.exe ]] || { echo "release.sh: no Windows installer"; exit 1; }

(cd "$new" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$new/SHA256SUMS"
# As a user checks a download: every file listed, every sum right.
(cd "$new" && sha256sum --quiet -c SHA256SUMS && [[ $(grep -c '' SHA256SUMS) -eq $(find . -type f ! -name SHA256SUMS | grep -c '') ]])
chmod 0644 "$new"/*
chmod 0755 "$new"
rm -rf "$dist.old"
[[ -e $dist ]] && mv "$dist" "$dist.old"
mv "$new" "$dist"
(cd "$dist" && LC_ALL=C ls -1 | sed "s|^|$dist/|") >&3
