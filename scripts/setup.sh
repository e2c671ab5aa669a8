#!/usr/bin/env bash
# Shared set-up for ./play and ./test: installs missing Debian packages, then
# configures a build directory. Sourced, not run.
set -euo pipefail

MAZEWING_PACKAGES=(
    build-essential cmake pkg-config
    libsdl2-dev libepoxy-dev libbullet-dev libopenal-dev libsqlite3-dev
    libglm-dev nlohmann-json3-dev libtbb-dev libmd-dev libbox2d-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core xvfb xdotool
    libegl-dev libegl-mesa0 libgl1-mesa-dri libgles-dev libfreetype-dev zlib1g-dev
)

mazewing_install_deps() {
    local missing=()
    local p
    for p in "${MAZEWING_PACKAGES[@]}"; do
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
        echo "Missing packages. Install them with:"
        echo "sudo apt-get install ${missing[*]}"
        exit 1
    fi
}

mazewing_configure() {
    local preset="$1"
    cmake --preset "$preset" >/dev/null
}

mazewing_jobs() {
    nproc 2>/dev/null || echo 2
}
