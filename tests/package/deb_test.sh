#!/usr/bin/env bash
# deb_test.sh BUILD
# The Debian packages as a site gets them: made by CPack from BUILD (its `package` target),
# checked by lintian (an error or a warning fails), installed with apt-get on this machine and
# used from their installed files. First the command-line package alone, as a headless host
# takes it: nothing of Qt in its dependencies or in what its programs load, zv-update
# --version, the manual pages, the collection found by ansible-doc where Ansible looks, the
# README's demo update against the installed simulated reader (and the host's one history of
# installs, written by another user of its group and read by root), and the collection's playbooks
# with the installed zv-update and collection. Then the wizard's package over it. Both are
# removed again at the end, leaving nothing behind.
# It installs into /usr, so it needs root; otherwise it is skipped.
set -uo pipefail
build=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cli=zorv-firmware-update-cli
wizard=zorv-firmware-update-tool
private=/usr/lib/zorv-firmware-update-tool
collection=/usr/share/ansible/collections/ansible_collections/zorv/readers
export DEBIAN_FRONTEND=noninteractive

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the package test installs the packages into /usr, which needs root"
    exit 0
fi
for p in "$cli" "$wizard"; do
    case "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" in
    "" | "un"*) ;;
    "rc"*)
        echo "FAIL: $p was removed but not purged; the test installs and purges it (dpkg --purge $p first)"
        exit 1
        ;;
    *)
        echo "FAIL: $p is installed already; the test installs and removes it (apt-get remove $p first)"
        exit 1
        ;;
    esac
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
# zv-update's history of installs is the test's own, never the host's /var/lib/zv-update.
export ZV_HISTORY_DB="$tmp/history.sqlite"
sim_pid=
playbooks_pid=
installed=()
history_aside=
group_made=
user_made=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    [ -n "$playbooks_pid" ] && kill "$playbooks_pid" 2>/dev/null && wait "$playbooks_pid" 2>/dev/null
    [ ${#installed[@]} -gt 0 ] && dpkg --purge "${installed[@]}" >/dev/null 2>&1
    if [ -n "$history_aside" ]; then
        rm -rf /var/lib/zv-update
        mv "$tmp/host-history" /var/lib/zv-update
    fi
    [ -n "$user_made" ] && userdel "$user_made" 2>/dev/null
    [ -n "$group_made" ] && groupdel zv-update 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
# The package makes the host's history of installs (and its group): a history this host had
# before is put aside meanwhile and back afterwards, and a group the test made goes again.
[ -e /var/lib/zv-update ] && mv /var/lib/zv-update "$tmp/host-history" && history_aside=1
getent group zv-update >/dev/null || group_made=1

# -- Made from the build, checked by lintian.
rm -f "$build/${cli}"_*.deb "$build/${wizard}"_*.deb
if ! cmake --build "$build" --target package >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: the package target"
    exit 1
fi
version=$(sed -n 's/.*kUpdateToolVersionText = "\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)".*/\1 \2 \3/p' \
    "$source_dir/update/fwupd_module.h")
read -r major minor patch <<<"$version"
version="$((10#$major)).$((10#$minor)).$((10#$patch))"
declare -A deb
for p in "$cli" "$wizard"; do
    debs=("$build/${p}_"*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        cat "$tmp/cpack.log"
        echo "FAIL: no package $p in $build"
        exit 1
    fi
    deb[$p]=${debs[0]}
    echo "package: ${deb[$p]}"
    dpkg-deb --field "${deb[$p]}" Package Version Depends Suggests Installed-Size
    [ "$(dpkg-deb --field "${deb[$p]}" Version)" = "$version" ] ||
        fail "$p: version $(dpkg-deb --field "${deb[$p]}" Version), the program's is $version"
    lintian_out=$(lintian --fail-on error,warning "${deb[$p]}" 2>&1)
    lintian_rc=$?
    # (lintian also says that it runs as root, which is how CI runs it.)
    grep -v "running with root privileges is not recommended" <<<"$lintian_out"
    [ "$lintian_rc" -eq 0 ] || fail "lintian reports an error or a warning in $p"
done
grep -q "^version: $version\$" "$source_dir/ansible/ansible_collections/zorv/readers/galaxy.yml" ||
    fail "the collection's galaxy.yml does not say version: $version"
# What a headless host takes: the package's dependencies, and theirs, without Qt or a display.
depends=$(dpkg-deb --field "${deb[$cli]}" Depends)
if grep -qiE "qt|libx11|libgl|libxcb|wayland" <<<"$depends"; then fail "$cli depends on a desktop library: $depends"; fi
grep -q "$cli (= $version)" <<<"$(dpkg-deb --field "${deb[$wizard]}" Depends)" ||
    fail "$wizard does not depend on $cli (= $version)"
dpkg-deb --contents "${deb[$cli]}" | grep -q "ZorvFirmwareUpdateTool" && fail "$cli holds the wizard"

# -- The command-line package alone, installed as a site installs it.
install_deb() {
    if ! (cd "$(dirname "$1")" && apt-get install -y -qq "./$(basename "$1")") >"$tmp/apt.log" 2>&1; then
        cat "$tmp/apt.log"
        echo "FAIL: apt-get install ./$(basename "$1")"
        exit 1
    fi
}
install_deb "${deb[$cli]}"
installed+=("$cli")
installed_depends=$(dpkg -s "$cli" | sed -n 's/^Depends: //p')
[ -n "$installed_depends" ] || fail "dpkg -s $cli shows no Depends"
if grep -qiE "qt|libx11|libgl|libxcb|wayland" <<<"$installed_depends"; then
    fail "$cli as installed depends on a desktop library: $installed_depends"
fi
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$cli" 2>/dev/null | grep -v "^ " | sort -u)
if grep -iE "^(libqt|qt6|libx11|libgl|libxcb|libwayland|mesa|libllvm)" <<<"$closure"; then
    fail "$cli pulls in desktop packages (above)"
fi
# Nothing the command line's programs load is Qt's.
while IFS= read -r f; do
    if [ "$(head -c 4 "$f" | tr -d '\0')" = $'\x7fELF' ] && ldd "$f" 2>&1 | grep -qiE "libQt|not found"; then
        fail "$f loads: $(ldd "$f" | grep -iE "libQt|not found" | head -3)"
    fi
done < <(dpkg -L "$cli" | grep "^$private/" | while read -r f; do [ -f "$f" ] && echo "$f"; done)

# The host's history: root's and the group zv-update's, the database made for the group.
out=$(stat -c '%U:%G %a' /var/lib/zv-update /var/lib/zv-update/history.sqlite 2>&1 | tr '\n' ' ')
[ "$out" = "root:zv-update 2770 root:zv-update 660 " ] || fail "the host's history after the install: $out"

export PATH=/usr/bin:$PATH
out=$(zv-update --version 2>&1) || fail "zv-update --version: exit status $?"
[ "$out" = "zv-update $version" ] || fail "zv-update --version says: $out"
[ "$(command -v zv-update)" = /usr/bin/zv-update ] || fail "zv-update on the PATH is $(command -v zv-update)"
for page in zv-update zv-reader-sim; do
    out=$(man -w "$page" 2>&1)
    [ "$out" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page: $out"
done
man zv-update 2>/dev/null | grep -q "EXIT STATUS" || fail "man zv-update does not read"
# The collection where Ansible looks by default: no ANSIBLE_COLLECTIONS_PATH.
printf '[defaults]\n' >"$tmp/ansible.cfg"
ansible_env=(env -u ANSIBLE_COLLECTIONS_PATH -u ANSIBLE_COLLECTIONS_PATHS ANSIBLE_HOME="$tmp/ansible-home"
             ANSIBLE_LOCAL_TEMP="$tmp/ansible-home/tmp" ANSIBLE_CONFIG="$tmp/ansible.cfg")
for module in firmware_update reader_info; do
    out=$("${ansible_env[@]}" ansible-doc "zorv.readers.$module" 2>&1) ||
        fail "ansible-doc zorv.readers.$module after the install: $out"
    grep -q "$collection/plugins/modules/$module.py" <<<"$out" || fail "ansible-doc $module: $(head -3 <<<"$out")"
done
out=$("${ansible_env[@]}" ansible-galaxy collection list zorv.readers 2>&1)
grep -qE "^zorv\.readers +$version\b" <<<"$out" || fail "ansible-galaxy collection list: $out"

# -- The collection's playbooks with the installed programs and collection, while the demo
# runs beside them.
playbooks_python=$(sed -n '1s/^#! *//p' "$(command -v ansible-playbook)")
$playbooks_python "$source_dir/ansible/tests/playbooks.py" --installed-collection >"$tmp/playbooks.log" 2>&1 &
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
    zv-update --tcp "127.0.0.1:$port" "/usr/share/$wizard/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml" >"$tmp/demo.out" 2>&1 ||
        fail "the demo update: exit status $?: $(tail -n 20 "$tmp/demo.out")"
    zv-update --info --tcp "127.0.0.1:$port" >"$tmp/info.out" 2>&1 || fail "zv-update --info: $(cat "$tmp/info.out")"
    grep -A1 "^Firmware Version of Application Communication Controller:" "$tmp/info.out" | grep -q "01\.09\.00" ||
        fail "after the demo the reader's ACC does not run 1.9.0: $(cat "$tmp/info.out")"
    # One history for the host: a user of the group zv-update writes the reader's bootloader again
    # (--force) into the host's history, and root's check then judges it by that user's rows.
    if useradd --system --no-create-home --shell /usr/sbin/nologin --groups zv-update zv-update-test; then
        user_made=zv-update-test
        chmod 0711 "$tmp" && mkdir "$tmp/user" && chown zv-update-test "$tmp/user"
        (cd "$tmp/user" && env -u ZV_HISTORY_DB runuser -u zv-update-test -- zv-update --force --tcp "127.0.0.1:$port" \
            "/usr/share/$wizard/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml") >"$tmp/user.out" 2>&1 ||
            fail "the update as a user of the group zv-update: exit status $?: $(tail -n 20 "$tmp/user.out")"
        out=$(env -u ZV_HISTORY_DB zv-update --check --tcp "127.0.0.1:$port" \
            "/usr/share/$wizard/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml" 2>&1)
        grep -q "BL ? -> 1.3.0 (now ?): up-to-date by this host's history" <<<"$out" ||
            fail "root's check does not judge the bootloader by the other user's write: $out"
    else
        fail "useradd zv-update-test failed"
    fi
fi
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
sim_pid=
cd "$source_dir" || exit 1

wait "$playbooks_pid" || fail "the playbooks with the installed zv-update and collection: $(cat "$tmp/playbooks.log")"
playbooks_pid=
tail -n 1 "$tmp/playbooks.log"

# -- The wizard's package over it.
install_deb "${deb[$wizard]}"
installed+=("$wizard")
out=$(env -u DISPLAY -u WAYLAND_DISPLAY ZorvFirmwareUpdateTool --version 2>&1)
[ "$out" = "ZorvFirmwareUpdateTool $version" ] || fail "ZorvFirmwareUpdateTool --version: $out"
out=$(man -w ZorvFirmwareUpdateTool 2>&1)
[ "$out" = "/usr/share/man/man1/ZorvFirmwareUpdateTool.1.gz" ] || fail "man -w ZorvFirmwareUpdateTool: $out"
entry=/usr/share/applications/ZorvFirmwareUpdateTool.desktop
grep -qx 'Exec="/usr/bin/ZorvFirmwareUpdateTool"' "$entry" || fail "desktop entry: $(grep Exec "$entry")"
if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then fail "desktop-file-validate: $out"; fi

# -- Removed again: the host's history stays with a remove and goes with a purge, and nothing
# else is left behind.
out=$(env -u ZV_HISTORY_DB zv-update --history 2>&1)
[ "$(grep -c " updated .* zv-update-test$" <<<"$out")" -eq 2 ] ||
    fail "zv-update --history does not list the other user's two rows: $out"
apt-get remove -y -qq "$wizard" "$cli" >"$tmp/apt.log" 2>&1 || fail "apt-get remove: $(cat "$tmp/apt.log")"
[ -f /var/lib/zv-update/history.sqlite ] || fail "the host's history is gone after a remove"
# apt no longer knows a package installed from a file once it is removed with nothing left of
# it (the wizard's), so the purge goes to dpkg, which takes the removed and the gone alike.
dpkg --purge "$wizard" "$cli" >"$tmp/apt.log" 2>&1 || fail "dpkg --purge: $(cat "$tmp/apt.log")"
installed=()
[ -e /var/lib/zv-update ] && fail "left after the purge: /var/lib/zv-update"
for path in /usr/bin/zv-update /usr/bin/ZorvFirmwareUpdateTool /usr/bin/zv-reader-sim $private \
    /usr/share/$wizard /usr/share/doc/$wizard /usr/share/doc/$cli $entry /usr/share/man/man1/zv-update.1.gz \
    /usr/share/man/man1/ZorvFirmwareUpdateTool.1.gz /usr/share/man/man1/zv-reader-sim.1.gz \
    /usr/share/ansible/collections/ansible_collections/zorv; do
    [ ! -e "$path" ] || fail "left after removal: $path"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the packages failed"
    exit 1
fi
echo "packages checked: lintian, the command line alone without Qt, the collection, demo, playbooks, the wizard over it, removed"
