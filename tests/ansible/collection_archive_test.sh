#!/usr/bin/env bash
# collection_archive_test.sh BUILD
# The collection's archive as the build makes it (ansible-galaxy collection build): it holds the
# modules, their documentation, the licence and the program's version, not the tests; and
# `ansible-galaxy collection install` takes it, after which ansible-doc shows both modules.
set -uo pipefail
build=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
archives=("$build"/ansible/zorv-readers-*.tar.gz)
if [ ${#archives[@]} -ne 1 ] || [ ! -f "${archives[0]}" ]; then
    echo "FAIL: no single collection archive in $build/ansible: ${archives[*]}"
    exit 1
fi
archive=${archives[0]}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

version=$(sed -n 's/^version: *//p' "$source_dir/ansible/ansible_collections/zorv/readers/galaxy.yml")
[ "$(basename "$archive")" = "zorv-readers-$version.tar.gz" ] || fail "the archive is $(basename "$archive")"
listing=$(tar tzf "$archive")
for f in MANIFEST.json FILES.json COPYING README.md meta/runtime.yml plugins/modules/firmware_update.py \
    plugins/modules/reader_info.py plugins/module_utils/zv_update.py plugins/doc_fragments/readers.py; do
    grep -qxF "$f" <<<"$listing" || fail "the archive lacks $f"
done
grep -q "^tests/" <<<"$listing" && fail "the archive holds the tests"
tar xzf "$archive" -O MANIFEST.json | grep -q "\"version\": \"$version\"" || fail "MANIFEST.json does not say $version"

printf '[defaults]\n' >"$tmp/ansible.cfg"
export ANSIBLE_HOME="$tmp/home" ANSIBLE_LOCAL_TEMP="$tmp/home/tmp" ANSIBLE_CONFIG="$tmp/ansible.cfg"
unset ANSIBLE_COLLECTIONS_PATH ANSIBLE_COLLECTIONS_PATHS
out=$(ansible-galaxy collection install --offline -p "$tmp/collections" "$archive" 2>&1) ||
    fail "ansible-galaxy collection install: $out"
for module in firmware_update reader_info; do
    out=$(ANSIBLE_COLLECTIONS_PATH="$tmp/collections" ansible-doc "zorv.readers.$module" 2>&1) ||
        fail "ansible-doc zorv.readers.$module from the installed archive: $out"
    grep -q "$tmp/collections/ansible_collections/zorv/readers/plugins/modules/$module.py" <<<"$out" ||
        fail "ansible-doc $module did not read the installed archive: $(head -3 <<<"$out")"
done
[ "$failures" -eq 0 ] || exit 1
echo "collection archive: $(basename "$archive") installs and documents both modules"
