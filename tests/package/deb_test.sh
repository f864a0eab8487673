#!/usr/bin/env bash
# deb_test.sh BUILD
# The Debian package as a site gets it: made by CPack from BUILD (its `package` target),
# checked by lintian (an error fails), installed with apt-get on this machine and used from
# its installed files: zv-update --version, the manual pages, the desktop entry, the README's
# demo update against the installed simulated reader, and the Ansible collection's playbooks
# with the installed zv-update on the PATH. The package is removed again at the end.
# It installs into /usr, so it needs root; otherwise it is skipped.
set -uo pipefail
build=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
name=zorv-firmware-update-tool
export DEBIAN_FRONTEND=noninteractive

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the package test installs the package into /usr, which needs root"
    exit 0
fi
if dpkg -s "$name" >/dev/null 2>&1; then
    echo "FAIL: $name is installed already; the test installs and removes it (apt-get remove $name first)"
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
sim_pid=
playbooks_pid=
installed=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    [ -n "$playbooks_pid" ] && kill "$playbooks_pid" 2>/dev/null && wait "$playbooks_pid" 2>/dev/null
    [ -n "$installed" ] && apt-get remove -y -qq --purge "$name" >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT

# -- Made from the build, checked by lintian.
rm -f "$build/${name}"_*.deb
if ! cmake --build "$build" --target package >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: the package target"
    exit 1
fi
debs=("$build/${name}"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    cat "$tmp/cpack.log"
    echo "FAIL: no package in $build"
    exit 1
fi
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends
lintian_out=$(lintian --fail-on error "$deb" 2>&1)
lintian_rc=$?
# (lintian also says that it runs as root, which is how CI runs it.)
grep -v "running with root privileges is not recommended" <<<"$lintian_out"
[ "$lintian_rc" -eq 0 ] || fail "lintian reports an error"

# -- Installed as a site installs it.
if ! (cd "$(dirname "$deb")" && apt-get install -y -qq "./$(basename "$deb")") >"$tmp/apt.log" 2>&1; then
    cat "$tmp/apt.log"
    echo "FAIL: apt-get install ./$(basename "$deb")"
    exit 1
fi
installed=1

export PATH=/usr/bin:$PATH
version_text=$(sed -n 's/.*kUpdateToolVersionText = "\([0-9.]*\)".*/\1/p' "$source_dir/update/fwupd_module.h")
out=$(zv-update --version 2>&1) || fail "zv-update --version: exit status $?"
[ "$out" = "zv-update $version_text" ] || fail "zv-update --version says: $out"
[ "$(command -v zv-update)" = /usr/bin/zv-update ] || fail "zv-update on the PATH is $(command -v zv-update)"
for page in zv-update ZorvFirmwareUpdateTool zv-reader-sim; do
    out=$(man -w "$page" 2>&1)
    [ "$out" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page: $out"
done
man zv-update 2>/dev/null | grep -q "EXIT STATUS" || fail "man zv-update does not read"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY ZorvFirmwareUpdateTool --version 2>&1) ||
    fail "ZorvFirmwareUpdateTool --version: $out"
entry=/usr/share/applications/ZorvFirmwareUpdateTool.desktop
grep -qx 'Exec="/usr/bin/ZorvFirmwareUpdateTool"' "$entry" || fail "desktop entry: $(grep Exec "$entry")"
if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then fail "desktop-file-validate: $out"; fi

# -- The collection's playbooks with the installed programs, while the demo runs beside them.
playbooks_python=$(sed -n '1s/^#! *//p' "$(command -v ansible-playbook)")
$playbooks_python "$source_dir/ansible/tests/playbooks.py" >"$tmp/playbooks.log" 2>&1 &
playbooks_pid=$!

# -- The README's demo, from the installed files: a type-84 reader whose ACC runs 1.8.3, updated
# to 1.9.0 with the sample file (on a free port rather than 10001, which may be taken).
mkdir -p "$tmp/demo"
cd "$tmp/demo" || exit 1
zv-reader-sim --tcp 0 --type 84 --version acc=1.8.3 >"$tmp/sim.out" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    fail "the installed simulated reader did not start: $(cat "$tmp/sim.out")"
else
    zv-update --tcp "127.0.0.1:$port" "/usr/share/$name/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml" >"$tmp/demo.out" 2>&1 ||
        fail "the demo update: exit status $?: $(tail -n 20 "$tmp/demo.out")"
    zv-update --info --tcp "127.0.0.1:$port" >"$tmp/info.out" 2>&1 || fail "zv-update --info: $(cat "$tmp/info.out")"
    grep -A1 "^Firmware Version of Application Communication Controller:" "$tmp/info.out" | grep -q "01\.09\.00" ||
        fail "after the demo the reader's ACC does not run 1.9.0: $(cat "$tmp/info.out")"
fi
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
sim_pid=
cd "$source_dir" || exit 1

wait "$playbooks_pid" || fail "the playbooks with the installed zv-update: $(cat "$tmp/playbooks.log")"
playbooks_pid=
tail -n 1 "$tmp/playbooks.log"

# -- Removed again, leaving nothing behind.
apt-get remove -y -qq --purge "$name" >"$tmp/apt.log" 2>&1 || fail "apt-get remove: $(cat "$tmp/apt.log")"
installed=
for path in /usr/bin/zv-update /usr/bin/ZorvFirmwareUpdateTool /usr/bin/zv-reader-sim /usr/lib/$name \
    /usr/share/$name /usr/share/doc/$name $entry /usr/share/man/man1/zv-update.1.gz \
    /usr/share/man/man1/ZorvFirmwareUpdateTool.1.gz /usr/share/man/man1/zv-reader-sim.1.gz; do
    [ ! -e "$path" ] || fail "left after removal: $path"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the package failed"
    exit 1
fi
echo "package checked: lintian, installed, demo, playbooks, removed"
