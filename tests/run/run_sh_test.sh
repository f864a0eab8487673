#!/usr/bin/env bash
# run_sh_test.sh: the demo script's arguments and the settings it leaves for the wizard.
# run.sh is started on a prefix of stand-in programs (ZV_PREFIX, so nothing is built) and
# without a display, so it stops after it has prepared its working folder and before it starts
# anything: what it accepts, what it refuses (and that a refused argument reaches no command),
# and that the settings file points at the port asked for while keeping what else it holds.
set -uo pipefail
: "${ZV_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
run_sh=$ZV_SOURCE_DIR/run.sh

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/prefix/bin"
for p in zv-reader-sim ZorvFirmwareUpdateTool; do
    printf '#!/bin/sh\necho "%s must not start" >&2\nexit 99\n' "$p" >"$tmp/prefix/bin/$p"
    chmod +x "$tmp/prefix/bin/$p"
done

# run_demo DIR ARGS...: run.sh in working folder DIR, no display; output in $tmp/out.
run_demo() {
    local dir=$1
    shift
    (cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZV_PREFIX="$tmp/prefix" \
        ZV_RUN_DIR="$dir" bash "$run_sh" "$@") >"$tmp/out" 2>&1
}

# -- Arguments: exit status, a text the output holds, and whether a working folder is made
# (only an accepted port goes on to prepare one).
#   arguments          status  text                                      folder
cases=(
    "--help            0       Usage: ./run.sh [--port PORT]             no"
    "-h                0       --port PORT                               no"
    "--port            2       --port needs a port number                no"
    "--port 0          2       from 1 to 65535, not '0'                  no"
    "--port 65536      2       from 1 to 65535, not '65536'              no"
    "--port 123456     2       from 1 to 65535, not '123456'             no"
    "--port -1         2       from 1 to 65535, not '-1'                 no"
    "--port 10x        2       from 1 to 65535, not '10x'                no"
    "--port=           2       from 1 to 65535, not ''                   no"
    "--bogus           2       unknown argument: --bogus                 no"
    "--port 1          1       No display                                yes"
    "--port=65535      1       No display                                yes"
)
n=0
for row in "${cases[@]}"; do
    n=$((n + 1))
    args=$(awk -F'  +' '{print $1}' <<<"$row")
    status=$(awk -F'  +' '{print $2}' <<<"$row")
    text=$(awk -F'  +' '{print $3}' <<<"$row")
    folder=$(awk -F'  +' '{print $4}' <<<"$row")
    read -r -a argv <<<"$args"
    run_demo "$tmp/work-$n" "${argv[@]}"
    got=$?
    [ "$got" = "$status" ] || fail "run.sh $args: exit status $got, not $status: $(head -c 300 "$tmp/out")"
    grep -qF -- "$text" "$tmp/out" || fail "run.sh $args: no \"$text\" in: $(head -c 300 "$tmp/out")"
    grep -q "must not start" "$tmp/out" && fail "run.sh $args started a program without a display"
    if [ "$folder" = yes ]; then
        [ -f "$tmp/work-$n/ZorvFirmwareUpdateTool.ini" ] || fail "run.sh $args: no settings file"
    else
        [ ! -e "$tmp/work-$n" ] || fail "run.sh $args: a working folder was made"
    fi
done

# A port that is not a number reaches no command: what it would run is not run.
run_demo "$tmp/work-shell" --port '1$(touch pwned)'
[ $? = 2 ] || fail "run.sh --port with a command in it was not refused"
run_demo "$tmp/work-shell" --port '1;touch pwned'
[ $? = 2 ] || fail "run.sh --port with a ; in it was not refused"
[ ! -e "$tmp/pwned" ] || fail "a --port argument ran a command"

# -- The settings file: made new, or an earlier demo's pointed at this run's port with the
# rest kept (its other port keys, its other sections, its mode).
ini() { cat "$1/ZorvFirmwareUpdateTool.ini"; }
value() { awk -F= -v key="$2" '$1 == key { print $2 }' "$1/ZorvFirmwareUpdateTool.ini"; }

run_demo "$tmp/fresh"
[ "$(value "$tmp/fresh" IPPort)" = 10001 ] || fail "a new settings file without --port: $(ini "$tmp/fresh")"
run_demo "$tmp/fresh" --port 08080
[ "$(value "$tmp/fresh" IPPort)" = 8080 ] || fail "--port 08080 again: $(ini "$tmp/fresh")"
[ "$(grep -c '^IPPort=' "$tmp/fresh/ZorvFirmwareUpdateTool.ini")" = 1 ] || fail "IPPort twice: $(ini "$tmp/fresh")"

mkdir -p "$tmp/earlier"
printf '[Port]\nType=COM\nCOM=3\nBusAdr=7\nIPAdr=10.0.0.1\nIPPort=10001\n\n[LastPath]\nPath=/srv/firmware\n' \
    >"$tmp/earlier/ZorvFirmwareUpdateTool.ini"
chmod 640 "$tmp/earlier/ZorvFirmwareUpdateTool.ini"
run_demo "$tmp/earlier" --port 23456
for kv in Type=TCP IPAdr=127.0.0.1 IPPort=23456 COM=3 BusAdr=7 Path=/srv/firmware; do
    [ "$(value "$tmp/earlier" "${kv%%=*}")" = "${kv#*=}" ] || fail "an earlier demo's settings: no $kv in: $(ini "$tmp/earlier")"
done
[ "$(grep -c '^\[LastPath\]' "$tmp/earlier/ZorvFirmwareUpdateTool.ini")" = 1 ] || fail "sections: $(ini "$tmp/earlier")"
[ "$(stat -c %a "$tmp/earlier/ZorvFirmwareUpdateTool.ini")" = 640 ] || fail "the settings file's mode changed"

mkdir -p "$tmp/noport"
printf '[LastPath]\nPath=/srv/firmware\n' >"$tmp/noport/ZorvFirmwareUpdateTool.ini"
run_demo "$tmp/noport" --port 4242
[ "$(value "$tmp/noport" IPPort)" = 4242 ] && [ "$(value "$tmp/noport" Path)" = /srv/firmware ] &&
    grep -q '^\[Port\]' "$tmp/noport/ZorvFirmwareUpdateTool.ini" ||
    fail "settings without a [Port] section: $(ini "$tmp/noport")"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "run.sh: arguments and settings as expected"
