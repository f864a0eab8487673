#!/usr/bin/env bash
# The program's main job on its embedded default: a simulated reader on 127.0.0.1:10001
# and the wizard in a working folder whose settings point at it, with the sample firmware
# files of data/firmware to update it from. The reader is a type 84 whose application
# controller runs 1.8.3: "rm84-acc-bl-1.9.0.ulvo.fw.xml" updates it to 1.9.0 together with
# its TCP/IP bootloader (reader type and version: ZV_READER_TYPE, ZV_READER_ACC_VERSION).
# ZV_PREFIX=DIR runs the programs installed under DIR (cmake --install build --prefix DIR)
# instead of building them.
set -euo pipefail
installed=
[ -n "${ZV_PREFIX:-}" ] && installed=$(realpath -m "$ZV_PREFIX")/bin
cd "$(dirname "$0")"
top=$(pwd)
source ./scripts_common.sh

if [ -n "$installed" ]; then
    bin=$installed
else
    zv_install_packages
    zv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    bin=$top/build/bin
fi

sim=$bin/zv-reader-sim
wizard=$bin/ZorvFirmwareUpdateTool
work=${ZV_RUN_DIR:-$top/build/run}
port=10001
missing=()
[ -x "$sim" ] || missing+=("the simulated reader ($sim)")
[ -x "$wizard" ] || missing+=("the wizard ($wizard)")
if [ ${#missing[@]} -gt 0 ]; then
    if [ -n "$installed" ]; then
        printf 'Not installed under %s:\n' "$ZV_PREFIX" >&2
        printf '  - %s\n' "${missing[@]}" >&2
        exit 1
    fi
    echo "Built. Not part of this build yet, so nothing can be started:"
    printf '  - %s\n' "${missing[@]}"
    exit 0
fi

# Working folder: settings file pointing at the simulated reader, the sample master
# database, and a folder of sample firmware files.
mkdir -p "$work/firmware"
cp -r "$top/data/xml-database" "$work/" 2>/dev/null || true
[ -d "$top/data/firmware" ] && cp -r "$top/data/firmware/." "$work/firmware/"
ini=$work/ZorvFirmwareUpdateTool.ini
if [ ! -f "$ini" ]; then
    printf '[Port]\nType=TCP\nCOM=1\nRTS=OFF\nDTR=OFF\nBusAdr=255\nIPAdr=127.0.0.1\nIPPort=%s\n\n[LastPath]\nPath=%s\n' \
        "$port" "$work/firmware" > "$ini"
fi

"$sim" --tcp "$port" --type "${ZV_READER_TYPE:-84}" --version "acc=${ZV_READER_ACC_VERSION:-1.8.3}" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
sleep 0.5
kill -0 "$sim_pid" 2>/dev/null || { echo "The simulated reader did not start (is port $port in use?)." >&2; exit 1; }
echo "Simulated reader on 127.0.0.1:$port (pid $sim_pid); working folder $work"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display. Run the wizard in a virtual one instead:" >&2
    echo "  xvfb-run -a ./run.sh" >&2
    exit 1
fi
cd "$work"
"$wizard"
