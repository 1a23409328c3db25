#!/usr/bin/env bash
# Opens the user's manual in headless Chromium, offline, and checks what a reader would meet: the
# page renders with its contents list, every picture loads and has alt text, every link inside
# the page or to a file beside it resolves, and nothing is asked of a network. Leaves a
# screenshot of the first screen in OUTPUT_DIR and prints its path.
# Usage: browser_check.sh HTML_DIR OUTPUT_DIR   (HTML_DIR holds index.html, as tools/manual/build_html.sh makes it)
set -euo pipefail
html_dir=$(cd "${1:?usage: browser_check.sh HTML_DIR OUTPUT_DIR}" && pwd)
out_dir=$(mkdir -p "${2:?usage: browser_check.sh HTML_DIR OUTPUT_DIR}" && cd "$2" && pwd)
page=$html_dir/index.html
[ -f "$page" ] || { echo "FAIL: no $page"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A browser profile and home of its own: the run reads and writes nothing of the user's.
browser() {
    HOME=$scratch timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --user-data-dir="$scratch/profile" --host-resolver-rules="MAP * ~NOTFOUND" \
        --allow-file-access-from-files "$@" 2> "$scratch/chromium.log"
}

# The page is loaded in a frame of a probe page, whose script reads it once it has loaded and
# writes one line per finding into its own document, which --dump-dom prints.
cat > "$scratch/probe.html" << PROBE
<!DOCTYPE html><html><body><pre id="result">NO RESULT: the page did not finish loading</pre>
<iframe id="page" src="file://$page" width="1280" height="900"></iframe>
<script>
const frame = document.getElementById("page");
frame.onload = () => {
  const doc = frame.contentDocument, lines = [];
  const fail = (what) => lines.push("FAIL: " + what);
  const exists = (url) => {
    try { const r = new XMLHttpRequest(); r.open("GET", url, false); r.send(); return r.responseText.length > 0; }
    catch (e) { return false; }
  };
  if (!doc || !doc.body || doc.body.innerText.trim().length < 1000) fail("the page shows (almost) no text");
  const toc = doc.querySelectorAll("nav#TOC a");
  if (toc.length < 8) fail("the contents list has " + toc.length + " entries");
  if (doc.images.length === 0) fail("no pictures");
  for (const img of doc.images) {
    const src = img.getAttribute("src");
    if (!(img.complete && img.naturalWidth > 0)) fail("picture does not load: " + src);
    if (!img.alt || img.alt.trim().length < 20) fail("picture without a real alt text: " + src);
  }
  for (const a of doc.querySelectorAll("a[href]")) {
    const href = a.getAttribute("href");
    if (/^[a-z][a-z0-9+.-]*:/i.test(href)) { fail("link leaves the manual: " + href); continue; }
    const [file, anchor] = href.split("#");
    if (file && !exists(new URL(file, doc.baseURI).href)) fail("link to a missing file: " + href);
    if (!file && anchor && !doc.getElementById(decodeURIComponent(anchor))) fail("link to a missing anchor: " + href);
  }
  for (const el of doc.querySelectorAll("[src], link[href]")) {
    const url = el.getAttribute("src") || el.getAttribute("href");
    if (/^(https?:)?\/\//i.test(url)) fail("resource from a network: " + url);
  }
  for (const entry of frame.contentWindow.performance.getEntriesByType("resource"))
    if (!entry.name.startsWith("file:")) fail("request outside the file system: " + entry.name);
  lines.push("checked " + doc.images.length + " pictures, " + doc.querySelectorAll("a[href]").length +
             " links, " + toc.length + " contents entries");
  document.getElementById("result").textContent = lines.join("\n");
};
</script></body></html>
PROBE

report=$(browser --virtual-time-budget=10000 --dump-dom "file://$scratch/probe.html" |
    perl -0ne 'print "$1\n" if /<pre id="result">(.*?)<\/pre>/s' | sed 's/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g')
echo "$report"
if [ -z "$report" ] || grep -q '^FAIL\|^NO RESULT' <<< "$report"; then
    grep -v 'dbus\|unexpected operator' "$scratch/chromium.log" | head -n 20 || true
    exit 1
fi

screenshot=$out_dir/manual-first-screen.png
rm -f "$screenshot"
browser --window-size=1280,900 --hide-scrollbars --screenshot="$screenshot" "file://$page" > /dev/null
[ -s "$screenshot" ] || { echo "FAIL: no screenshot was written"; exit 1; }
echo "screenshot of the first screen: $screenshot"
echo "manual in the browser: renders, all pictures load, all links resolve, no network"
