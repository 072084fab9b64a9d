#!/usr/bin/env bash
# Builds the show file reader's fuzz target with clang (libFuzzer and AddressSanitizer) in a build
# folder of its own and runs it for a bounded time on a seed corpus of console-written shows.
# Usage: run_libfuzzer.sh SOURCE_ROOT BUILD_DIR SECONDS REPLAY_PROGRAM
# Exit 77 (skipped) when clang or its libFuzzer runtime is missing.
set -euo pipefail
source_root=$1 build_dir=$2 seconds=$3 replay=$4

clangxx=$(command -v clang++ || command -v clang++-14 || true)
clangc=$(command -v clang || command -v clang-14 || true)
if [ -z "$clangxx" ] || [ -z "$clangc" ]; then
    echo "clang is not installed: the libFuzzer run is skipped" >&2
    exit 77
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        "$clangxx" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "clang has no libFuzzer runtime: the libFuzzer run is skipped" >&2
    exit 77
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source_root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" \
    -DBREVANTOR_SANITIZE=address -DBREVANTOR_SHOWFILE_FUZZ=ON >"$build_dir.configure.log" 2>&1 ||
    { cat "$build_dir.configure.log" >&2; exit 1; }
cmake --build "$build_dir" --target showfile_fuzz --parallel "$(nproc)"

corpus=$build_dir/showfile-corpus
rm -rf "$corpus" && mkdir -p "$corpus"
"$replay" --write-seeds "$corpus"
cd "$build_dir"
"$build_dir/tests/showfile_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
    -max_len=262144 -print_final_stats=1 "$corpus"
