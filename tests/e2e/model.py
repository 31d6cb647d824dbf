"""The tables' model of a conversion, worked out from the line and name
rules: the lines of a file, the key and name of a name line, the parts of
a data line, and what a whole run gives.  Bytes in, bytes out."""
from messages import done, malformed, not_found, summary
from table import CRLF

CR, LF, SUB = 13, 10, 26
# A UTF-8 byte-order mark, which the name file may begin with and which is
# no part of its first line.
BOM = b"\xef\xbb\xbf"


def file_lines(data):
    """The lines of a file: a line ends at CR or CR LF, a lone LF is data,
    SUB ends the file; no empty line follows a last line end."""
    found = []
    at = 0
    while at < len(data) and data[at] != SUB:
        end = at
        while end < len(data) and data[end] not in (CR, SUB):
            end += 1
        found.append(data[at:end])
        at = end
        if at < len(data) and data[at] == CR:
            at += 1
            if at < len(data) and data[at] == LF:
                at += 1
    return found


def trim_leading(text):
    at = 0
    while at < len(text) and text[at] <= 32:
        at += 1
    return text[at:]


def name_pair(line):
    """Key and mnemonic name of a name line."""
    cut = line.find(b"!")
    if cut >= 0:
        line = line[:cut]
    line = trim_leading(line)
    blank = line.find(b" ")
    if blank < 0:
        return b"", line
    return line[:blank], trim_leading(line[blank:])


def split_data_line(line):
    """Head, code and tail of a data line; None when it is malformed."""
    p, q = line.find(b"> "), line.find(b" '")
    if not line:
        return b"", b"", b""
    if p < 0 or q < 0:
        return None
    return line[:p + 2], line[p + 2:q] if q > p + 2 else b"", line[q:]


def convert(data, names, output_name, data_name, names_name):
    """What a run with OVERWRITE 1 gives: the output file, the error log
    (b"" when there is none) and the console."""
    if names.startswith(BOM):
        names = names[len(BOM):]
    pairs = [name_pair(line) for line in file_lines(names)]
    output, log, missing = b"", b"", False
    upper = {name: name.upper() for name in (output_name, data_name, names_name)}
    for number, line in enumerate(file_lines(data), 1):
        parts = split_data_line(line)
        if parts is None:
            log += malformed(number, upper[data_name], line)
            return output, log, b""
        head, code, tail = parts
        name = next((n for key, n in pairs if key == code), None)
        if name is None:
            log += not_found(code, number)
            missing = True
            name = code
        output += head + name + tail + CRLF
    if missing:
        log += summary(upper[data_name], upper[names_name], upper[output_name])
    return output, log, done(upper[output_name])
