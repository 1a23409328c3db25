#!/usr/bin/env bash
# Makes the user's manual as one HTML page with its pictures and style sheet, from
# docs/manual/manual.md and the committed pictures in docs/manual/images/, into OUT_DIR
# (index.html, manual.css, images/*.png). Nothing in it is fetched from a network.
# Usage: build_html.sh OUT_DIR
set -euo pipefail
out=${1:?usage: build_html.sh OUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/../../docs/manual

# Made beside the target and moved into place whole, so a failed run leaves the last page.
mkdir -p "$(dirname "$out")"
stage=$(mktemp -d "$(dirname "$out")/.manual-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/images"
# Only the pictures the page shows: the plots' data and the bare panel stay in the source tree.
for picture in $(grep -o '](images/[^)]*\.png)' "$docs/manual.md" | sed 's/^](images\///; s/)$//' | sort -u); do
    cp "$docs/images/$picture" "$stage/images/"
done
cp "$here/manual.css" "$stage/"
# --toc gives the contents list; pictures stay plain images with their alt text, not captions.
pandoc "$docs/manual.md" --from markdown-implicit_figures --to html5 --standalone --toc --toc-depth=2 \
    --metadata toc-title=Contents --css manual.css --output "$stage/index.html"
chmod 0755 "$stage"
rm -rf "$out"
mv "$stage" "$out"
