#!/usr/bin/env bash
# Shared set-up for ./play and ./test: installs missing Debian packages, then
# configures a build directory. Sourced, not run.
set -euo pipefail

# What building and running the game needs.
MAZEWING_PACKAGES=(
    build-essential cmake pkg-config
    libsdl2-dev libepoxy-dev libbullet-dev libopenal-dev libsqlite3-dev
    libglm-dev nlohmann-json3-dev libtbb-dev libmd-dev libcli11-dev libbox2d-dev
    fonts-dejavu-core fontconfig
    libegl-dev libegl-mesa0 libgl1-mesa-dri libgles-dev libfreetype-dev zlib1g-dev
)

# What only the tests and benchmarks need (./test).
MAZEWING_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool
)

# The one line a user without root runs to install `missing`: through sudo when it
# is there and the user may use it, through su (root's password) otherwise.
mazewing_install_line() {
    local list="$*"
    if command -v sudo >/dev/null 2>&1 &&
        { id -nG 2>/dev/null | grep -qwE 'sudo|wheel|admin' || sudo -n true 2>/dev/null; }; then
        echo "sudo apt-get update && sudo apt-get install -y --no-install-recommends $list"
        echo "(sudo asks for your password)"
    else
        echo "su -c 'apt-get update && apt-get install -y --no-install-recommends $list'"
        echo "(su asks for root's password)"
    fi
}

# Installs the packages of the given lists that are missing: as root at once,
# otherwise it prints the line to run and what to run next, and exits 1.
mazewing_install_deps() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing missing packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages: ${missing[*]}"
        local line why
        { read -r line; read -r why; } < <(mazewing_install_line "${missing[@]}")
        echo "Install them with this one line $why:"
        echo
        echo "    $line"
        echo
        echo "then run $(mazewing_command) again."
        exit 1
    fi
}

# How the user started us: ./play or ./test, with the arguments they gave.
mazewing_command() {
    local cmd="./$(basename -- "$0")"
    if [ "${#MAZEWING_ARGS[@]}" -gt 0 ]; then
        cmd+=" ${MAZEWING_ARGS[*]}"
    fi
    echo "$cmd"
}
MAZEWING_ARGS=()

# Configures build/ from a preset; extra arguments are cache settings (-D...).
mazewing_configure() {
    local preset="$1"
    shift
    cmake --preset "$preset" "$@" >/dev/null
}

mazewing_jobs() {
    nproc 2>/dev/null || echo 2
}
