# Shared by test.sh and run.sh: install what the project needs, configure and build.
# shellcheck shell=bash

zv_jobs() { nproc 2>/dev/null || echo 2; }

# Install the Debian packages the project builds with, and those given, when any is missing.
zv_install_packages() {
    local pkgs=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
                libtinyxml2-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev xvfb xauth srecord binutils
                desktop-file-utils libglib2.0-bin man-db libsqlite3-dev libsodium-dev minisign "$@")
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them (as root: apt-get install ${missing[*]}) and run again." >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# zv_configure DIR [cmake options...]
zv_configure() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# zv_build DIR [cmake options...]: configures DIR and builds everything in it.
zv_build() {
    zv_configure "$@"
    cmake --build "$1" -j "$(zv_jobs)"
}

# zv_build_targets DIR TARGET...: builds the named targets of a configured DIR (and what they
# need), leaving out any the configuration has not made (such as the wizard without Qt).
zv_build_targets() {
    local dir=$1; shift
    local known wanted=()
    known=$(cmake --build "$dir" --target help)
    for t in "$@"; do
        grep -qx "$t: phony" <<<"$known" && wanted+=("$t")
    done
    [ ${#wanted[@]} -eq 0 ] || cmake --build "$dir" -j "$(zv_jobs)" --target "${wanted[@]}"
}
