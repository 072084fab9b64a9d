#!/usr/bin/env bash
# Set up a fresh Debian 12 machine (as root), build Brevantor, then run it or test it.
#   ./bootstrap.sh run    install, build, start the console on the virtual interface
#   ./bootstrap.sh test   install, build, run every test (GUI tests under Xvfb), then the threaded
#                         parts' tests again under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
# The build folder (BREVANTOR_BUILD, default build); scripts/run-console runs from the same one.
build=${BREVANTOR_BUILD:-build}
export BREVANTOR_BUILD=$build

install_packages() {
    local wanted missing=()
    wanted=$(grep -v -E '^\s*(#|$)' packages.txt)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        apt-get update
        # jackd2 must come in the same transaction as librtmidi-dev, or apt removes the latter.
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $wanted
    fi
}

build() {
    local gen=()
    command -v ninja >/dev/null && gen=(-G Ninja)
    cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --parallel "$(nproc)"
}

install_packages
build
case "$mode" in
    test)
        export BREVANTOR_TEST_MODE=1
        xvfb-run -a -s '-screen 0 1280x800x24' \
            ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
        # A test skips only where the machine lacks its peer: each one skipped is named with why.
        ./scripts/skipped-tests "$build"
        # The threaded parts again, built with ThreadSanitizer: any report fails the run.
        exec ./scripts/sanitizer-check thread
        ;;
    run)
        exec ./scripts/run-console
        ;;
    *)
        echo "usage: $0 run|test" >&2; exit 64 ;;
esac
