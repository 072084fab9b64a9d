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

# How long each stage took, printed once the test run ends (also when a stage failed).
stages=()
timed() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    stages+=("$name $((SECONDS - start)) s")
    return $status
}
print_stages() {
    local line="stage times:" stage
    for stage in "${stages[@]}"; do
        line+=" $stage;"
    done
    echo "${line%;}"
}

case "$mode" in
    test)
        timed packages install_packages
        timed build build
        export BREVANTOR_TEST_MODE=1
        # Everything the tests start inherits this mark; the leftover check finds what still runs by it.
        export BREVANTOR_TEST_RUN="$(uname -n)-$$-$(date +%s%N)"
        stamp=$(mktemp "${TMPDIR:-/tmp}/brevantor-test-run.XXXXXX")
        tsan_build_log="$stamp.tsan-build"
        trap 'rm -f "$stamp" "$stamp.tsan" "$tsan_build_log" "$stamp.asan-build"' EXIT
        ./scripts/test-leftovers start "$stamp"
        status=0
        # The thread check's build runs beside the plain tests, which mostly wait on their windows
        # and peers; its log is shown when it fails.
        BREVANTOR_STAGE_TIMES="$stamp.tsan" ./scripts/sanitizer-check thread --build-only >"$tsan_build_log" 2>&1 &
        tsan_build=$!
        # So does the address check's, smaller: the readers of damaged files.
        asan_build_log="$stamp.asan-build"
        ./scripts/sanitizer-check address --build-only >"$asan_build_log" 2>&1 &
        asan_build=$!
        # own-display waits for its X server to end before it returns: xvfb-run only signals it.
        timed CTest ./scripts/own-display \
            ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
        if ! wait "$tsan_build"; then
            cat "$tsan_build_log"
            echo "the thread check's build failed" >&2
            status=1
        fi
        if ! wait "$asan_build"; then
            cat "$asan_build_log"
            echo "the address check's build failed" >&2
            status=1
        fi
        # A test skips only where the machine lacks its peer: each one skipped is named with why.
        ./scripts/skipped-tests "$build" || status=$?
        # The threaded parts again, built with ThreadSanitizer: any report fails the run. It times
        # its own build and tests.
        BREVANTOR_STAGE_TIMES="$stamp.tsan" ./scripts/sanitizer-check thread || status=$?
        # The readers of damaged files again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
        timed "ASan tests" ./scripts/sanitizer-check address || status=$?
        [ -s "$stamp.tsan" ] && mapfile -t -O "${#stages[@]}" stages <"$stamp.tsan"
        ./scripts/test-leftovers check "$stamp" "$BREVANTOR_TEST_RUN" || status=$?
        print_stages
        exit $status
        ;;
    run)
        install_packages
        build
        exec ./scripts/run-console
        ;;
    *)
        echo "usage: $0 run|test" >&2; exit 64 ;;
esac
