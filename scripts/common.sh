# Shared by the project's scripts: install what is missing, configure, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# install_packages [LIST]: the packages of LIST (default scripts/packages.txt) not yet there.
install_packages() {
    local list="${1:-$ROOT/scripts/packages.txt}"
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done <"$list"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
    fi
}

configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# Starts the album site simulator in the background: start_site_sim LOG PROGRAM [ARGS...].
# Sets SITE_PID, and SITE_HOST (127.0.0.1:<port>) once it listens; false when it did not
# start within 30 seconds.
start_site_sim() {
    local log="$1"
    shift
    "$@" >"$log" 2>&1 &
    SITE_PID=$!
    for _ in $(seq 300); do
        grep -q "listening on" "$log" && break
        sleep 0.1
    done
    SITE_HOST="$(sed -n 's/^listening on \(.*\)$/\1/p' "$log" | head -1)"
    [[ -n "$SITE_HOST" ]]
}
