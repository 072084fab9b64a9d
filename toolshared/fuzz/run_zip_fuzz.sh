#!/usr/bin/env bash
# Builds the ZIP extraction layer's fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time on seed archives made here by
# python3's zipfile and Info-ZIP zip.
# Usage: run_zip_fuzz.sh SOURCE_ROOT WORK_DIR SECONDS
# Exit 77 (skipped) when clang or its libFuzzer runtime is missing.
set -euo pipefail
source_root=$1 work=$(realpath -m "$2") seconds=$3

clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
    echo "clang is not installed: the libFuzzer run is skipped" >&2
    exit 77
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        "$clangxx" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "clang has no libFuzzer runtime: the libFuzzer run is skipped" >&2
    exit 77
fi

mkdir -p "$work"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevantor-zip-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$source_root" $(pkg-config --cflags minizip) \
    "$source_root/toolshared/fuzz/ZipExtractFuzz.cpp" "$source_root/toolshared/ZipExtract.cpp" \
    "$source_root/toolshared/ZipEntryCheck.cpp" \
    "$source_root/platform/TextCodec.cpp" "$source_root/platform/AtomicFile.cpp" \
    "$source_root/platform/LastError.cpp" "$source_root/platform/FileDescriptor.cpp" "$source_root/platform/TemporaryFile.cpp" \
    "$source_root/platform/RuntimeFolder.cpp" \
    $(pkg-config --libs minizip) -lz -o "$work/zip_extract_fuzz"

corpus=$scratch/corpus
mkdir -p "$corpus" "$scratch/in/dir"
python3 - "$corpus" <<'PY'
import struct, sys, zipfile
out = sys.argv[1]
def make(name, items, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(f"{out}/{name}.zip", "w", compression) as z:
        for info, data in items:
            z.writestr(info, data)
ut = zipfile.ZipInfo("stamped.txt", date_time=(2020, 1, 2, 3, 4, 6))
ut.extra = b"\x99\x99" + struct.pack("<H", 300) + bytes(300) + b"UT" + struct.pack("<HBi", 5, 1, 1234567890)
folder = zipfile.ZipInfo("dir/")
folder.external_attr = (0o40755 << 16) | 0x10
link = zipfile.ZipInfo("link")
link.create_system = 3
link.external_attr = 0o120777 << 16
make("names", [("../x.txt", "a"), ("a\\..\\y.txt", "b"), ("C:\\z.txt", "c"), ("/dir/w.txt", "d")])
make("stamped", [(ut, "x"), (folder, ""), ("dir/in.txt", "y" * 100)])
make("stored", [("s.txt", "stored text"), (link, "../target")], zipfile.ZIP_STORED)
PY
printf 'show' >"$scratch/in/dir/cue.txt"
(cd "$scratch/in" && zip -qr "$corpus/infozip.zip" dir)

mkdir -p "$scratch/root"
cd "$work"
# libFuzzer's own exit code for a finding is 77, the test's skip code: a finding must fail.
ZIP_FUZZ_ROOT="$scratch/root" "$work/zip_extract_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
    -max_len=65536 -print_final_stats=1 -error_exitcode=66 -timeout_exitcode=67 "$corpus"
