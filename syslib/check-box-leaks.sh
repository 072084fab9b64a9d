#!/usr/bin/env bash
# Leak check of the message boxes under LeakSanitizer (builds with BREVANTOR_SANITIZE=address only).
# The toolkit keeps some memory for the life of the process whatever we do, so the check compares
# what is left after one box with what is left after a thousand: a box that leaked a window or a
# picture would leave hundreds of bytes per cycle.
set -euo pipefail
tests="$1"
allowed_growth=16384

leaked() {
    LSAN_OPTIONS=exitcode=0 ASAN_OPTIONS=detect_leaks=1 "$tests" --gtest_filter="$1" 2>&1 |
        sed -n 's/^SUMMARY: AddressSanitizer: \([0-9]*\) byte(s) leaked.*/\1/p' | tail -1
}

if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the box leak check needs Xvfb"
    exit 0
fi
one=$(leaked 'PanelkitTest.OneButtonBoxShowsOkWhereCancelStands')
thousand=$(leaked 'PanelkitTest.ThousandBoxesLeakNoWindowAndNoDrawingObject')
one=${one:-0}
thousand=${thousand:-0}
growth=$((thousand - one))
echo "left after one box: $one bytes; after a thousand: $thousand bytes; growth $growth bytes"
if [ "$growth" -gt "$allowed_growth" ]; then
    echo "a thousand boxes left $growth more bytes than one (allowed $allowed_growth)" >&2
    exit 1
fi
