#!/usr/bin/env bash
# The application at a terminal without a desktop (an SSH login, a server, a console): --help and
# --version answer on stdout and open nothing; a start without a usable display says so in one
# line naming the renderer and exits 1; an unknown option is refused in one line. Never a crash,
# and never JACK's connection errors.
#
#   app_cli_test.sh PROGRAM VERSION
set -uo pipefail
program=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program with the given DISPLAY ("-" for none) and arguments, with a home of its own
# and a JACK server name nobody runs, so that the audio probe would find none wherever this runs.
run() {
    local display=$1
    shift
    local env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" JACK_DEFAULT_SERVER="vantorel-test-$$")
    [ "$display" != - ] && env+=(DISPLAY="$display")
    timeout 60 "${env[@]}" "$program" "$@" > "$work/out" 2> "$work/err"
    code=$?
}
lines() { grep -c '' "$1"; }
no_jack_noise() {
    ! grep -qiE 'Cannot connect to server|jack server|JackShm' "$work/err" || fail "$1: JACK's probing reached stderr: $(head -n 3 "$work/err")"
}
# Nothing of a session left behind: no settings written, as no window opened.
nothing_written() {
    [ -z "$(find "$work" -mindepth 1 -not -name out -not -name err)" ] || fail "$1: wrote files: $(find "$work" -mindepth 1)"
}

for help in --help -h; do
    run - "$help"
    [ "$code" -eq 0 ] || fail "$help without a display: exit $code"
    head -n 1 "$work/out" | grep -q '^Usage: vantorel' || fail "$help: no usage on stdout: $(head -n 1 "$work/out")"
    grep -q 'vantorel-render' "$work/out" || fail "$help does not name the renderer for files"
    [ ! -s "$work/err" ] || fail "$help wrote to stderr: $(head -n 3 "$work/err")"
    nothing_written "$help"
done

run - --version
[ "$code" -eq 0 ] || fail "--version without a display: exit $code"
[ "$(cat "$work/out")" = "vantorel $version" ] || fail "--version printed '$(cat "$work/out")', the build's version is $version"
[ ! -s "$work/err" ] || fail "--version wrote to stderr: $(head -n 3 "$work/err")"
# Both asked: help, which names --version too.
run - --version --help
[ "$code" -eq 0 ] && grep -q -- '--version' "$work/out" || fail "--version --help: exit $code, $(head -n 1 "$work/out")"

# No usable display: unset, empty, a display no server answers, a value that is no display name.
# One line on stderr, nothing on stdout, exit 1.
for display in - "" ":59999" "$(printf 'x\033]0;title\007')" "$(head -c 5000 /dev/zero | tr '\0' a):0"; do
    what="DISPLAY=$(printf '%q' "$display" | head -c 40)"
    [ "$display" = - ] && what="DISPLAY unset"
    run "$display"
    [ "$code" -eq 1 ] || fail "$what: exit $code (139 is a crash)"
    [ "$(lines "$work/err")" -eq 1 ] || fail "$what: stderr is not one line: $(head -n 5 "$work/err")"
    grep -q 'needs a desktop session' "$work/err" && grep -q 'vantorel-render' "$work/err" ||
        fail "$what: does not say it needs a desktop session and name vantorel-render: $(cat "$work/err")"
    ! grep -q "$(printf '\033')" "$work/err" || fail "$what: control characters from DISPLAY reached the terminal"
    [ ! -s "$work/out" ] || fail "$what: wrote to stdout"
    no_jack_noise "$what"
    nothing_written "$what"
done

# Unknown options, also with a desktop named: refused before anything opens, the option shown
# without its control characters and cut short.
for arg in --bogus "" "-$(printf 'x\033[2J')" "--$(head -c 3000 /dev/zero | tr '\0' y)"; do
    what="option $(printf '%q' "$arg" | head -c 40)"
    run :59999 "$arg"
    [ "$code" -eq 2 ] || fail "$what: exit $code"
    [ "$(lines "$work/err")" -eq 1 ] && grep -q 'unknown option' "$work/err" || fail "$what: not one line naming it: $(head -c 300 "$work/err")"
    [ "$(wc -c < "$work/err")" -lt 200 ] || fail "$what: the refusal is $(wc -c < "$work/err") bytes long"
    ! grep -q "$(printf '\033')" "$work/err" || fail "$what: control characters reached the terminal"
done

[ "$failures" -eq 0 ] && echo "application command line: all checks passed"
[ "$failures" -eq 0 ]
