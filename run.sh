#!/usr/bin/env bash
# The program's main job on its embedded default: a simulated reader on 127.0.0.1 (port 10001,
# or the one given) and the wizard in a working folder whose settings point at it, with the
# sample firmware files of data/firmware to update it from. The reader is a type 84 whose
# application controller runs 1.8.3: "rm84-acc-bl-1.9.0.ulvo.fw.xml" updates it to 1.9.0
# together with its TCP/IP bootloader.
usage() {
    cat <<'TEXT'
Usage: ./run.sh [--port PORT]
Builds the demo's programs (installing what is missing, as root), starts a simulated reader on
127.0.0.1:PORT and the wizard, pointed at it, in the working folder build/run. Without a
display: xvfb-run -a ./run.sh

  --port PORT   the simulated reader's TCP port, 1 to 65535 (default 10001); the working
                folder's settings are pointed at it
  --help        show this text and exit

Environment:
  ZV_PREFIX=DIR             run the programs installed under DIR (cmake --install build
                            --prefix DIR) instead of building them
  ZV_RUN_DIR=DIR            the working folder (default build/run)
  ZV_READER_TYPE=N          the simulated reader's type (default 84)
  ZV_READER_ACC_VERSION=V   the version its application controller runs (default 1.8.3)
TEXT
}
set -euo pipefail
port=10001
while [ $# -gt 0 ]; do
    case $1 in
        --port) [ $# -ge 2 ] || { echo "run.sh: --port needs a port number" >&2; exit 2; }
                port=$2; shift 2 ;;
        --port=*) port=${1#--port=}; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "run.sh: unknown argument: $1 (see ./run.sh --help)" >&2; exit 2 ;;
    esac
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$((10#$port))" -lt 1 ] || [ "$((10#$port))" -gt 65535 ]; then
    echo "run.sh: --port takes a number from 1 to 65535, not '$port'" >&2
    exit 2
fi
port=$((10#$port))
installed=
[ -n "${ZV_PREFIX:-}" ] && installed=$(realpath -m "$ZV_PREFIX")/bin
cd "$(dirname "$0")"
top=$(pwd)
source ./scripts_common.sh

if [ -n "$installed" ]; then
    bin=$installed
else
    zv_install_packages
    zv_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # Only what the demo runs: the simulated reader, the wizard and zv-update (the README's same
    # update from the command line), with the libraries they link and load; the tests and
    # benchmarks are test.sh's to build.
    zv_build_targets build zv-reader-sim ZorvFirmwareUpdateTool zv-update
    bin=$top/build/bin
fi

sim=$bin/zv-reader-sim
wizard=$bin/ZorvFirmwareUpdateTool
work=${ZV_RUN_DIR:-$top/build/run}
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
else
    # Settings of an earlier demo: point the port at this run's reader again, keep the rest
    # (rewritten in place, so the file keeps its mode).
    pointed=$(awk -v port="$port" '
        function put() { print "Type=TCP"; print "IPAdr=127.0.0.1"; print "IPPort=" port; done = 1 }
        /^[ \t]*\[/ { if (inport && !done) put(); inport = tolower($0) ~ /^[ \t]*\[port\]/ }
        inport && tolower($0) ~ /^[ \t]*(type|ipadr|ipport)[ \t]*=/ { if (!done) put(); next }
        { print }
        END { if (inport && !done) put(); else if (!done) { print "[Port]"; put() } }' "$ini")
    printf '%s\n' "$pointed" > "$ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display. Run the wizard in a virtual one instead:" >&2
    echo "  xvfb-run -a ./run.sh" >&2
    exit 1
fi

"$sim" --tcp "$port" --type "${ZV_READER_TYPE:-84}" --version "acc=${ZV_READER_ACC_VERSION:-1.8.3}" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
sleep 0.5
kill -0 "$sim_pid" 2>/dev/null || {
    echo "The simulated reader did not start (is port $port in use? Choose another: ./run.sh --port N)." >&2
    exit 1
}
echo "Simulated reader on 127.0.0.1:$port (pid $sim_pid); working folder $work"
cd "$work"
"$wizard"
