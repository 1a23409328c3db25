#!/usr/bin/env bash
# The README's renderer commands, taken from README.md and run as written on material made here,
# with the built renderer first in PATH; what the README says of each must hold:
#   the first levels one file with a factory program (a FLAC file in, a levelled FLAC file out);
#   the second renders a batch of takes into a folder as 16-bit FLAC with one setting changed;
#   the third brings every episode to -16 LUFS under the -1 dBTP ceiling, as ffmpeg's meter reads it;
#   outputs keep the input's sample format and tags; `--help` lists every option; a state saved
#   with `--save-state` is a binary file that `--load-state` takes back.
#
#   renderer_examples.sh RENDERER README
set -uo pipefail
render=$(realpath "$1") readme=$(realpath "$2")
source_dir=$(dirname "$readme")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in sox ffmpeg ffprobe espeak-ng; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (Debian packages sox, ffmpeg, espeak-ng)"; exit 1; }
done

mkdir "$work/bin" "$work/run"
ln -s "$render" "$work/bin/vantorel-render"
export PATH="$work/bin:$PATH"
cd "$work/run" || exit 1

# The commands: the first sh block of the section "The offline renderer".
section=$(awk '$0 == "## The offline renderer" { on = 1; next } /^## / { on = 0 } on' "$readme")
commands=$(awk '/^```sh$/ { on = 1; next } /^```/ { if (on) exit } on' <<<"$section")
mapfile -t lines <<<"$commands"
[ "${#lines[@]}" -eq 3 ] || { echo "FAIL: the README's renderer block holds ${#lines[@]} commands, not the three it describes: $commands"; exit 1; }
for line in "${lines[@]}"; do
    [[ $line == "vantorel-render "* ]] || fail "the README's renderer block has a line that is not a vantorel-render command: $line"
done
grep -q "^The first levels one file with a factory program, the second a batch of takes into a folder with$" <<<"$section" \
    && grep -q "^one setting changed, the third brings every episode to an integrated loudness of −16 LUFS\.$" <<<"$section" \
    || fail "the README no longer says what its three renderer commands do; change this test with it"

# The value of an option in a command as written ("-o levelled/" gives levelled/).
option_of() {
    local -a words
    read -ra words <<<"$1"
    for ((k = 0; k < ${#words[@]} - 1; k++)); do
        [ "${words[k]}" = "$2" ] && { echo "${words[k + 1]}"; return 0; }
    done
    return 1
}
# ffmpeg's EBU R 128 meter, run as a user would: "integrated-LUFS true-peak-dBTP loudness-range-LU".
meter() {
    ffmpeg -nostdin -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 \
        | awk '/Summary:/ { s = 1 } s && $1 == "I:" { i = $2 } s && $1 == "LRA:" { l = $2 } s && $1 == "Peak:" { p = $2 } END { print i, p, l }'
}
stream_of() { ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_fmt,bits_per_raw_sample,channels -of csv=p=0 "$1"; }
title_of() { ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$1"; }
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && -d <= t) }'; }
rms_db() { sox "$1" -n stats 2>&1 | awk '$1 == "RMS" && $2 == "lev" { print $4 }'; }

# Passages of five seconds, loud and quiet in turn, 14 dB apart: a 440 Hz tone whose steady levels
# the static curve maps, both above the -24 dB where VocalLeveler's flat pins begin.
sox -n -r 48000 -c 2 -b 24 loud.wav synth 5 sine 440 gain -6 \
    && sox loud.wav quiet.wav gain -14 \
    && sox quiet.wav loud.wav quiet.wav loud.wav quiet.wav loud.wav -b 24 --comment "Title=Vocal take" vocal.flac \
    || fail "sox making vocal.flac"
for k in 1 2 3; do
    sox -R -n -r 44100 -c 2 -b 16 "take$k.wav" synth 4 pinknoise tremolo 0.$((k + 2)) 60 gain "-$((10 + 3 * k))" || fail "sox making take$k.wav"
done
espeak-ng -w speech.wav "Welcome back to the show. Today we talk about loudness, and the long road to a podcast that sounds right on every phone." \
    && sox speech.wav -r 48000 -c 2 -b 16 episode1.wav gain -n -6 \
    && sox -R -n -r 48000 -c 1 -b 16 phrase.wav synth 1.2 pinknoise bandpass 1000 1.5 tremolo 6 90 gain -n -12 pad 0 0.5 \
    && sox phrase.wav phrase-loud.wav gain 9 && sox phrase.wav phrase-loud.wav phrase.wav phrase-loud.wav episode2.wav \
    || fail "making the episodes"

# The first: one file levelled with a factory program.
first=${lines[0]}
(eval "$first") > first.txt 2>&1 || fail "$first: $(cat first.txt)"
input=$(awk '{ print $2 }' <<<"$first") output=$(option_of "$first" -o)
if [ -s "$output" ]; then
    [[ $output == *.flac && $input == *.flac ]] || fail "the README's first command is no longer FLAC in, FLAC out: $first"
    [ "$(stream_of "$output")" = "$(stream_of "$input")" ] || fail "$first: $output is '$(stream_of "$output")', its input '$(stream_of "$input")'"
    [ "$(title_of "$output")" = "Vocal take" ] || fail "$first: $output lost its input's title tag: '$(title_of "$output")'"
    read -r _ _ lra_in <<<"$(meter "$input")"
    read -r _ _ lra_out <<<"$(meter "$output")"
    # Levelled: the loudness range at most half of what it was.
    awk -v a="$lra_out" -v b="$lra_in" 'BEGIN { exit !(a != "" && b > 6 && a <= b / 2) }' \
        || fail "$first: not levelled: loudness range $lra_in LU in, $lra_out LU out"
else
    fail "$first: no $output"
fi

# The second: a batch of takes into a folder, FLAC at 16 bits, with one setting changed.
second=${lines[1]}
folder=$(option_of "$second" -o) setting=$(option_of "$second" --set)
[[ $folder == */ ]] || fail "the README's second command no longer renders into a folder: $second"
[ -n "$setting" ] || fail "the README's second command no longer changes a setting: $second"
(eval "$second") > second.txt 2>&1 || fail "$second: $(cat second.txt)"
# The same command without its setting, into another folder: the one setting is the difference.
reference=${second/ --set $setting/}
reference=${reference/ -o $folder/ -o reference\/}
(eval "$reference") > reference.txt 2>&1 || fail "the second command without --set $setting: $(cat reference.txt)"
# OUTPUT is a gain after everything else: the outputs differ by what the setting changes it by.
[[ ${setting%%=*} == dbOutput ]] || fail "the README's second command sets ${setting%%=*}; this test knows what dbOutput does"
output_db() { vantorel-render --show-settings "$@" | awk '$1 == "dbOutput" { print $3 }'; }
wanted_db=$(awk -v a="$(output_db --set "$setting")" -v b="$(output_db)" 'BEGIN { print a - b }')
made=0
for take in take*.wav; do
    out=$folder${take%.wav}.flac
    [ -s "$out" ] || { fail "$second: no $out"; continue; }
    made=$((made + 1))
    [ "$(stream_of "$out")" = "flac,s16,2,16" ] || fail "$second: $out is '$(stream_of "$out")', not 16-bit stereo FLAC"
    difference=$(awk -v a="$(rms_db "$out")" -v b="$(rms_db "reference/${take%.wav}.flac")" 'BEGIN { print a - b }')
    within "$difference" "$wanted_db" 0.05 || fail "$second: $out is $difference dB from the render without --set $setting, not $wanted_db"
done
[ "$made" -eq 3 ] && [ "$(ls "$folder" | wc -l)" -eq 3 ] || fail "$second: $folder holds $(ls "$folder" | tr '\n' ' ') for three takes"

# The third: every episode at -16 LUFS (within 0.2 LU), its true peak under -1 dBTP (within the
# 0.1 dB by which two true-peak meters' interpolators may differ).
third=${lines[2]}
folder=$(option_of "$third" -o)
[ "$(option_of "$third" --target-lufs)" = -16 ] || fail "the README's third command no longer asks for -16 LUFS: $third"
(eval "$third") > third.txt 2>&1 || fail "$third: $(cat third.txt)"
for episode in episode*.wav; do
    out=$folder$episode
    [ -s "$out" ] || { fail "$third: no $out"; continue; }
    [ "$(stream_of "$out")" = "$(stream_of "$episode")" ] || fail "$third: $out is '$(stream_of "$out")', its input '$(stream_of "$episode")'"
    read -r lufs peak _ <<<"$(meter "$out")"
    within "$lufs" -16 0.2 && awk -v p="$peak" 'BEGIN { exit !(p != "" && p <= -0.9) }' \
        || fail "$third: ffmpeg reads $out at '$lufs' LUFS, true peak '$peak' dBTP"
done

# "`--album` ... (it costs about what a target for each file costs, measured in [performance](...))":
# the link leads to a section whose table times an album beside a target for each file.
link=$(tr '\n' ' ' <<<"$section" | grep -o -- '`--album`[^`]*(docs/performance.md#[a-z0-9-]*)' | grep -o 'docs/performance.md#[a-z0-9-]*')
anchor=${link#*#}
figures=$(awk -v a="$anchor" '/^## / { h = tolower(substr($0, 4)); gsub(/ /, "-", h); on = (h == a); next } on' "$source_dir/docs/performance.md")
[ -n "$anchor" ] && grep -q -- '^| `vantorel-render .*--target-lufs [^|]*--album` |' <<<"$figures" \
    && grep -q -- '^| `vantorel-render .*--target-lufs [^|]*[0-9]` |' <<<"$figures" \
    || fail "the README's link on what --album costs ('$link') leads to no table of an album beside a target for each file"

# "`vantorel-render --help` lists every option": every option the renderer takes.
help=$(vantorel-render --help) || fail "vantorel-render --help"
options=$(grep -oE 'arg == "-[-a-z0-9]+"' "$source_dir/tools/render/RenderOptions.cpp" | grep -oE -- '-[-a-z0-9]+' | sort -u)
[ "$(wc -w <<<"$options")" -ge 20 ] || fail "found only $(wc -w <<<"$options") options in RenderOptions.cpp's parser; change this test with it"
for option in $options; do
    grep -qE -- "(^|[ ,])$option([ ,]|\$)" <<<"$help" || fail "vantorel-render --help does not list $option"
done

# "render with `--save-state settings.bin` (a binary file)": the file it names, read back.
state=$(grep -o -- '--save-state [^`]*' "$readme" | head -n 1 | awk '{ print $2 }')
[ -n "$state" ] || fail "the README no longer names a --save-state file"
if [ -n "$state" ]; then
    # Float outputs, so that the files' names, which seed the dither, do not part them.
    vantorel-render --quiet take1.wav -o saved.wav --bit-depth 32f --program Gate --set dbInput=+4dB --save-state "$state" || fail "--save-state $state"
    vantorel-render --quiet take1.wav -o loaded.wav --bit-depth 32f --load-state "$state" || fail "--load-state $state"
    cmp -s saved.wav loaded.wav || fail "--load-state $state does not reproduce the render that saved it"
    grep -q "(a binary file)" <<<"$(grep -- "--save-state $state" "$readme")" || fail "the README no longer says what $state is"
    [[ $state != *.xml && $state != *.txt ]] || fail "the README names the binary state file $state, a text file's name"
    [ "$(head -c 5 "$state")" != "<?xml" ] && LC_ALL=C grep -q -P '[\x00-\x08]' "$state" || fail "$state is text, not the binary file the README says"
fi

[ "$failures" -eq 0 ] && echo "README renderer commands: all checks passed"
[ "$failures" -eq 0 ]
