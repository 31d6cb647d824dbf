#!/usr/bin/python3
"""The script a user would write instead of konvtal: a dict of names.

    peer.py OUTPUTFIL INPUTDATA INPUTNAVN

Writes the same output file as `konvtal OUTPUTFIL INPUTDATA INPUTNAVN 1`:
the name file is read once into a dict (the first line of a key wins) and
every data line has its code, between the first "> " and the first " '",
replaced by its name.  Lines end at CR or CR LF (a lone LF is data), byte 26
ends a file, and output lines end in CR LF.  It writes no error log; at a
malformed line it stops, as konvtal does.  Bytes in, bytes out.
"""

import re
import sys

LINE_END = re.compile(b"\r\n?")
SUB = b"\x1a"
LOW_BYTES = bytes(range(33))


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    sub = data.find(SUB)
    if sub >= 0:
        data = data[:sub]
    if not data:
        return []
    lines = LINE_END.split(data)
    if lines[-1] == b"":
        lines.pop()  # the last line end adds no line
    return lines


def read_names(path):
    names = {}
    for line in read_lines(path):
        bang = line.find(b"!")
        if bang >= 0:
            line = line[:bang]
        line = line.lstrip(LOW_BYTES)
        blank = line.find(b" ")
        if blank < 0:
            key, name = b"", line
        else:
            key, name = line[:blank], line[blank:].lstrip(LOW_BYTES)
        if key not in names:
            names[key] = name
    return names


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: peer.py OUTPUTFIL INPUTDATA INPUTNAVN\n")
        return 2
    out_path, data_path, name_path = argv
    names = read_names(name_path)
    with open(out_path, "wb") as out:
        convert(read_lines(data_path), names, out)
    return 0


def convert(lines, names, out):
    for line in lines:
        p = line.find(b"> ")
        q = line.find(b" '")
        if line and (p < 0 or q < 0):
            break  # malformed: konvtal stops here
        if not line:
            head = code = tail = b""
        else:
            # 0-based p and q; the head runs through the "> ", the tail
            # from the blank of the " '".
            head = line[:p + 2]
            code = line[p + 2:q] if q > p + 2 else b""
            tail = line[q:]
        out.write(head + names.get(code, code) + tail + b"\r\n")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
