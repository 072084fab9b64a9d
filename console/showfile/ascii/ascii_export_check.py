#!/usr/bin/env python3
"""Reads an exported light-cue file on its own, apart from the console's reader, and prints what it
holds: the line count, the cue numbers in order and, per cue, how many channels it sets and at which
levels. Exits 1 with the reason when a line does not end CR LF, a CHAN line is longer than 76
characters, or a CHAN line was started before the one above it passed 68.

    ascii_export_check.py FILE
"""
import sys


def main(path):
    data = open(path, "rb").read()
    if not data.endswith(b"\r\n"):
        return "the file does not end CR LF"
    body = data[:-2].split(b"\r\n")
    for number, line in enumerate(body, 1):
        if b"\r" in line or b"\n" in line:
            return f"line {number} holds a lone line break"
    cues, levels, current = [], {}, None
    previous = b""
    for number, line in enumerate(body, 1):
        words = line.split()
        if line.startswith(b"CHAN"):
            if len(line) > 76:
                return f"line {number}: a CHAN line of {len(line)} characters"
            if previous.startswith(b"CHAN") and len(previous) <= 68:
                return f"line {number}: a new CHAN line after one of {len(previous)} characters"
            if current is not None:
                for pair in words[1:]:
                    channel, level = pair.split(b"/")
                    assert level.startswith(b"H")
                    levels[current][int(channel)] = int(level[1:], 16)
        elif words and words[0] == b"CUE":
            current = words[1].decode()
            cues.append(current)
            levels[current] = {}
        elif words and words[0] in (b"GROUP", b"SUB", b"$MASTPAGE", b"$MASTPAGEITEM", b"$MASTCONT", b"PATCH"):
            current = None
        previous = line
    print(f"lines {len(body)}")
    for cue in cues:
        values = sorted(set(levels[cue].values()))
        print(f"cue {cue} channels {len(levels[cue])} levels {' '.join(str(v) for v in values)}")
    return None


if __name__ == "__main__":
    fault = main(sys.argv[1])
    if fault:
        print(fault)
        sys.exit(1)
