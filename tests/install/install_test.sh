#!/usr/bin/env bash
# install_test.sh BUILD PROBE "PROGRAMS"
# Installs BUILD into a temporary prefix whose name holds a blank, checks what lies there,
# moves the whole prefix elsewhere and checks that the copy still runs from its new place:
# --help and --version answer without a display, no installed file has an unresolved
# library or takes one of the project's from outside the prefix, and the serial, USB and
# TCP libraries are bound by name from the prefix's lib folder.
set -uo pipefail
: "${ZV_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
build=$1
probe=$2
read -r -a programs <<<"$3"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/first place"

entry_in_build() { stat -c '%i %Y %s' "$build/ZorvFirmwareUpdateTool.desktop" 2>/dev/null || echo none; }
build_entry=$(entry_in_build)
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# -- What is installed: the programs, their shared libraries, the desktop entry and its icon;
# nothing that only the tests need (test programs, benchmarks, static libraries, headers).
desktop=share/applications/ZorvFirmwareUpdateTool.desktop
icon=share/icons/hicolor/scalable/apps/ZorvFirmwareUpdateTool.svg
manual=share/man/man1/zv-update.1
# Each program a user runs has its manual page.
manuals=()
for p in ZorvFirmwareUpdateTool zv-update zv-reader-sim; do
    [[ " ${programs[*]} " == *" $p "* ]] && manuals+=("share/man/man1/$p.1")
done
required=("$desktop" "$icon" "${manuals[@]}")
for p in "${programs[@]}"; do required+=("bin/$p"); done
for l in zvrlx zvcom zvusb zvtcp zvfu; do required+=("lib/lib$l.so"); done
for f in "${required[@]}"; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "not executable: bin/$p"
done
while IFS= read -r f; do
    case "$f" in
        "$desktop" | "$icon") ;;
        share/man/man1/*.1)
            [[ " ${manuals[*]} " == *" $f "* ]] || fail "installed but not wanted: $f"
            ;;
        lib/lib*.so) ;;
        bin/*)
            name=${f#bin/}
            [[ " ${programs[*]} " == *" $name "* ]] || fail "installed but not a program of the user's: $f"
            ;;
        *) fail "installed but not wanted: $f" ;;
    esac
done < <(cd "$prefix" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort)

# -- The desktop entry starts the installed program by its full path (quoted: the prefix has
# a blank) and passes the validator where that is installed.
expected_exec="Exec=\"$prefix/bin/ZorvFirmwareUpdateTool\""
grep -qxF "$expected_exec" "$prefix/$desktop" || fail "desktop entry: no line $expected_exec in: $(cat "$prefix/$desktop")"
grep -qx "Icon=ZorvFirmwareUpdateTool" "$prefix/$desktop" || fail "desktop entry: icon name"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$prefix/$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate says: $out"
else
    echo "note: desktop-file-validate is not installed; the entry was not validated"
fi

# -- The entry is made in the install, not in the build tree (two installs of one build would
# share that file), also when two installs run at once: each entry names its own prefix, one
# with a '%' and a blank too. The entry that names a '%' passes the validator, and a desktop's
# launcher (GLib's, where it is installed) starts the program it names.
[ "$(entry_in_build)" = "$build_entry" ] || fail "the install wrote a desktop entry into the build tree"
odd=("$tmp/100% sure" "$tmp/per%cent")
for p in "${odd[@]}"; do
    cmake --install "$build" --prefix "$p" --component desktop >"$p.log" 2>&1 &
done
wait
for p in "${odd[@]}"; do
    entry="$p/$desktop"
    [ -f "$entry" ] || { fail "no desktop entry under $p: $(cat "$p.log")"; continue; }
    name=${p##*/}
    grep -qF "/${name//%/%%}/bin/ZorvFirmwareUpdateTool\"" "$entry" || fail "the entry under $p names another program: $(grep ^Exec= "$entry")"
    grep -q "%[^%]" <<<"$(grep ^Exec= "$entry" | sed 's/%%//g')" && fail "a lone '%' in: $(grep ^Exec= "$entry")"
    if command -v desktop-file-validate >/dev/null; then
        out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate ($p): $out"
        [ -z "$out" ] || fail "desktop-file-validate says ($p): $out"
    fi
    if command -v gio >/dev/null; then
        # A stand-in program that tells where it was started from.
        mkdir -p "$p/bin"
        printf '#!/bin/sh\nprintf "%%s" "$0" > "%s"\n' "$tmp/started" >"$p/bin/ZorvFirmwareUpdateTool"
        chmod +x "$p/bin/ZorvFirmwareUpdateTool"
        rm -f "$tmp/started"
        gio launch "$entry" >"$tmp/gio.log" 2>&1 || fail "gio launch refuses the entry under $p: $(cat "$tmp/gio.log")"
        for _ in $(seq 50); do [ -s "$tmp/started" ] && break; sleep 0.1; done
        [ "$(cat "$tmp/started" 2>/dev/null)" = "$p/bin/ZorvFirmwareUpdateTool" ] ||
            fail "the entry under $p started: '$(cat "$tmp/started" 2>/dev/null)'"
    else
        echo "note: gio is not installed; the entries were not launched"
    fi
done

# -- The copy is moved: nothing in it may depend on where it was installed.
moved="$tmp/moved elsewhere"
mv "$prefix" "$moved"
prefix=$moved

# A program of the project run as a user would: from an empty folder, no display, none of
# the variables that would lead the loader or Qt elsewhere.
work="$tmp/work"
mkdir -p "$work"
run_plain() {
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$@")
}

# -- Every library resolved, the project's own from the prefix's lib folder. (One ldd per file,
# side by side: each one loads the whole tree of Qt's libraries.)
mkdir -p "$tmp/ldd"
files=()
while IFS= read -r f; do files+=("$f"); done < <(cd "$prefix" && find bin lib -type f | sort)
for i in "${!files[@]}"; do
    env -u LD_LIBRARY_PATH ldd "$prefix/${files[$i]}" >"$tmp/ldd/$i" 2>&1 &
done
wait
for i in "${!files[@]}"; do
    f=${files[$i]}
    if grep -q "not found" "$tmp/ldd/$i"; then
        fail "$f: unresolved libraries: $(grep "not found" "$tmp/ldd/$i" | tr -s ' \t' ' ')"
    fi
    # "\tlibzvos.so => /path/to/libzvos.so (0x...)"; the path may hold blanks. The loader names
    # the folder as the RPATH made it: <prefix>/lib for a library, <prefix>/bin/../lib for a program.
    while IFS=$'\t' read -r name path; do
        [ "$path" = "$prefix/lib/$name" ] || [ "$path" = "$prefix/bin/../lib/$name" ] ||
            fail "$f: $name is taken from $path, not from the installed lib folder"
    done < <(sed -nE 's/^\s*(libzv[a-z_]*\.so) => (.*) \(0x[0-9a-f]+\)$/\1\t\2/p' "$tmp/ldd/$i")
done

# -- --version and --help answer on stdout with exit 0, without a display and without Qt
# (a Qt start without a display aborts); they write nothing into the start folder.
wizard="$prefix/bin/ZorvFirmwareUpdateTool"
version_text=$(sed -n 's/.*kUpdateToolVersionText = "\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)".*/\1 \2 \3/p' \
    "$ZV_SOURCE_DIR/update/fwupd_module.h")
read -r major minor patch <<<"$version_text"
expected_version="ZorvFirmwareUpdateTool $((10#$major)).$((10#$minor)).$((10#$patch))"
# check_answer WHAT EXPECTED_CODE STDOUT STDERR ARGS...: STDOUT and STDERR are Perl patterns
# over the whole output, or "" for no output at all.
check_answer() {
    local what=$1 code=$2 out_pattern=$3 err_pattern=$4
    shift 4
    local rc=0 stream pattern
    run_plain timeout 20 "$wizard" "$@" >"$tmp/out" 2>"$tmp/err" || rc=$?
    [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code (stderr: $(head -c 300 "$tmp/err"))"
    for stream in out err; do
        [ "$stream" = out ] && pattern=$out_pattern || pattern=$err_pattern
        if [ -z "$pattern" ]; then
            [ ! -s "$tmp/$stream" ] || fail "$what: std$stream is not empty: $(head -c 600 "$tmp/$stream")"
        elif ! grep -qzP "$pattern" "$tmp/$stream"; then
            fail "$what: std$stream does not match '$pattern': $(head -c 600 "$tmp/$stream")"
        fi
    done
}
check_answer "--version" 0 "\\A\\Q$expected_version\\E\\n\\z" "" --version
check_answer "--help" 0 '(?s)\AUsage: ZorvFirmwareUpdateTool \[--help \| --version\]\n.*ZorvFirmwareUpdateTool\.ini.*--version' "" --help
check_answer "--help --version" 0 '\AUsage: ' "" --help --version
# A mistake is named on stderr with the way to help, exit 2, and nothing is started.
check_answer "unknown option" 2 "" "(?s)\\AZorvFirmwareUpdateTool: unknown option '--bogus'\\n.*--help" --bogus
check_answer "unknown option after --version" 2 "" "(?s)unknown option '-x'.*--help" --version -x
check_answer "an argument" 2 "" "(?s)unexpected argument 'file\\.xml'.*--help" file.xml
[ -z "$(ls -A "$work")" ] || fail "the start folder holds files after --help/--version: $(ls -A "$work")"

# -- The serial, USB and TCP libraries are bound by name from the prefix's lib folder, the way
# the reader binds them: a probe placed beside the installed programs.
cp "$probe" "$prefix/bin/install_probe"
if out=$(run_plain "$prefix/bin/install_probe" 2>&1); then
    expected=$(printf '%s\n' "$prefix/lib" "libzvcom.so $prefix/lib/libzvcom.so" \
        "libzvusb.so $prefix/lib/libzvusb.so" "libzvtcp.so $prefix/lib/libzvtcp.so")
    [ "$out" = "$expected" ] || fail "transport libraries bound from elsewhere: $out"
else
    fail "transport libraries not bound: $out"
fi
rm -f "$prefix/bin/install_probe"

# -- The manual pages read as such, without a complaint of man's.
# (man-db is among the packages ./test.sh installs.)
command -v man >/dev/null || fail "man is missing: install man-db to read the manual pages"
for page in "${manuals[@]}"; do
    name=$(basename "$page" .1)
    run_plain man --warnings -l "$prefix/$page" 2>"$tmp/err" >"$tmp/out"
    if ! grep -q "^SYNOPSIS" "$tmp/out" || ! grep -q "^ *$name" "$tmp/out"; then
        fail "$name(1) does not read: $(head -c 300 "$tmp/out")"
    fi
    [ ! -s "$tmp/err" ] || fail "$name(1): man says: $(head -c 300 "$tmp/err")"
done
if [ -f "$prefix/$manual" ]; then
    run_plain man -l "$prefix/$manual" 2>/dev/null | grep -q "EXIT STATUS" || fail "zv-update(1) has no EXIT STATUS"
fi

# -- The other installed programs start and answer their --help.
for p in "${programs[@]}"; do
    [ "$p" = ZorvFirmwareUpdateTool ] && continue
    run_plain timeout 20 "$prefix/bin/$p" --help >"$tmp/out" 2>&1 || fail "$p --help: exit code $? ($(head -c 300 "$tmp/out"))"
    grep -qi "^usage: " "$tmp/out" || fail "$p --help: no usage text: $(head -c 300 "$tmp/out")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed copy checked: ${#programs[@]} programs, $(find "$prefix/lib" -name '*.so' | wc -l) libraries"
