#!/usr/bin/python3
"""Writes a benchmark workload for konvtal: a data file and a name file.

    gen_workload.py SIZE OUTDIR [--seed N]

SIZE is small, medium or large (data lines / name pairs: 2,000 / 300,
50,000 / 2,000, 200,000 / 20,000), or missing (medium's 50,000 data lines
and 2,000 name pairs, every data line's code one the name file lacks), or
names300k, names2400k, names3m or
names10m (2,000 data lines through a name file of about 300,000,
2,400,000, 3,000,000 or 10,000,000 lines, 9.2 MB, 75 MB, 94 MB or
314 MB), or names15mb or names20mb (2,000 data lines through a name file
of 15 or 20 MB).  SIZE-future and SIZE-piped are SIZE byte for byte;
measure.py dates the name file of the first an hour ahead and gives that
of the second through a pipe too.  OUTDIR receives data.asb and navne.txt.
The same size and seed always give the same bytes.

The data file looks like an ASB download from Statistikbanken: one series a
line, a SERIES header with frequency and period, the series code, a quoted
Danish description (Windows-1252) and the values, every line ended by CR LF.
The name file pairs codes with mnemonic names, with comment lines, trailing
comments, blank lines, a few odd spacings and a few repeated keys (the first
one counts).  About 5 % of the data lines carry a code the name file lacks;
the other codes are drawn evenly from the whole name file, so a scan from
its start finds a code halfway down on average.  Codes repeat in the data.
"""

import argparse
import os
import random
import sys

SIZES = {
    # size: (data lines, name pairs)
    "small": (2000, 300),
    "medium": (50000, 2000),
    "large": (200000, 20000),
    # Every code missing: a not-found report for every data line.
    "missing": (50000, 2000),
    # Comments, blanks and repeats add about 6 % lines to the pairs.
    "names300k": (2000, 283000),
    "names2400k": (2000, 2264000),
    "names3m": (2000, 2830000),
    "names10m": (2000, 9430000),
    # Just below and above the 16 MiB that a piped name file may keep in
    # memory.
    "names15mb": (2000, 461000),
    "names20mb": (2000, 615000),
}
# A variant is its base size byte for byte; only measure.py treats it apart.
VARIANTS = ("-future", "-piped")


def base_size(size):
    for suffix in VARIANTS:
        if size.endswith(suffix) and size[:-len(suffix)] in SIZES:
            return size[:-len(suffix)]
    return size


def known_sizes():
    return sorted(list(SIZES) + [s + v for s in SIZES for v in VARIANTS])

MISSING_SHARE = 0.05
# Sizes whose data lines carry another share of codes the name file lacks.
MISSING_SHARES = {"missing": 1.0}
CRLF = b"\r\n"

SUBJECTS = [
    "Beskæftigede", "Lønmodtagere", "Ledige", "Fødte", "Døde", "Indvandrere",
    "Bruttonationalprodukt", "Eksport af varer", "Import af tjenester",
    "Forbrugerprisindeks", "Huspriser", "Omsætning i detailhandlen",
    "Nybyggeri", "Overnatninger", "Skatter og afgifter", "Offentligt forbrug",
    "Årlig ændring", "Gæld", "Erhvervsindkomst", "Ældre borgere",
    "Elforbrug", "Kørte kilometer", "Mælkeproduktion", "Fiskeri",
]
QUALIFIERS = [
    "i alt", "mænd", "kvinder", "hele landet", "Region Hovedstaden",
    "Region Sjælland", "Region Syddanmark", "Region Midtjylland",
    "Region Nordjylland", "sæsonkorrigeret", "løbende priser",
    "2010-priser, kædede værdier", "faste priser", "Københavns Kommune",
    "Århus", "Ålborg", "øvrige", "under 25 år", "25-64 år", "over 65 år",
]
UNITS = ["1000 kr.", "mio. kr.", "personer", "antal", "indeks 2015=100",
         "pct.", "1000 personer", "ton", "GWh", "kr. pr. m²"]
MNEMONIC_PARTS = ["bnp", "besk", "loen", "ledig", "pris", "eksp", "imp",
                  "forb", "inv", "hus", "byg", "skat", "gaeld", "bef",
                  "foed", "doed", "indv", "el", "fisk", "maelk", "oms"]


def make_code(rng):
    # Three letters, five digits, a letter and two digits: AUS01234B05.
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return (
        "".join(rng.choice(letters) for _ in range(3))
        + "%05d" % rng.randrange(100000)
        + rng.choice(letters)
        + "%02d" % rng.randrange(100)
    ).encode("ascii")


def make_codes(rng, count, taken):
    codes = []
    while len(codes) < count:
        code = make_code(rng)
        if code not in taken:
            taken.add(code)
            codes.append(code)
    return codes


def mnemonic(rng, index):
    return ("%s_%s_%d" % (rng.choice(MNEMONIC_PARTS),
                          rng.choice(MNEMONIC_PARTS), index)).encode("ascii")


def name_line(rng, code, name):
    """One pair, mostly plain, sometimes with the spacings users write."""
    roll = rng.random()
    if roll < 0.70:
        return code + b" " + name
    if roll < 0.80:
        return code + b"   " + name
    if roll < 0.90:
        # A trailing comment; the blank before the "!" stays in the name.
        return code + b" " + name + b" ! " + rng.choice(SUBJECTS).encode("cp1252")
    if roll < 0.95:
        return b"  " + code + b" " + name
    if roll < 0.995:
        return code + b" \t" + name + b"  "
    return code + b"\t " + name  # the tab belongs to the key: never found


def write_name_file(path, rng, codes):
    with open(path, "wb") as out:
        # Written in pieces: the largest name files do not fit in memory
        # as one list of lines as well as their codes.
        lines = [b"! Navnefil til KONVTAL: ASB-serienavn og AREMOS-navn",
                 b"! Genereret til ydelsesm\xe5ling",
                 b""]
        for piece in name_lines(rng, codes):
            lines.append(piece)
            if len(lines) >= 100000:
                out.write(CRLF.join(lines) + CRLF)
                lines = []
        if lines:
            out.write(CRLF.join(lines) + CRLF)


def name_lines(rng, codes):
    repeats = []
    for index, code in enumerate(codes):
        if index % 25 == 0:
            yield (b"! --- " + rng.choice(SUBJECTS).encode("cp1252")
                   + b" ---")
        if index % 97 == 0:
            yield b""
        yield name_line(rng, code, mnemonic(rng, index))
        if rng.random() < 0.01:
            repeats.append(code)
        # A repeated key further down: the first occurrence counts.
        if repeats and rng.random() < 0.01:
            yield repeats.pop(0) + b" gentaget_" + b"%d" % index


def period(rng):
    kind = rng.random()
    if kind < 0.5:
        first = rng.randrange(2005, 2016)
        return b"Q", b"%dQ1" % first, b"2023Q4", (2024 - first) * 4
    if kind < 0.8:
        first = rng.randrange(2015, 2021)
        return b"M", b"%dM01" % first, b"2023M12", (2024 - first) * 12
    first = rng.randrange(1990, 2011)
    return b"A", b"%d" % first, b"2023", 2024 - first


def value(rng, level):
    roll = rng.random()
    if roll < 0.02:
        return b".."
    x = level * (1.0 + rng.uniform(-0.08, 0.08))
    if roll < 0.5:
        return b"%.1f" % x
    return b"%d" % int(x)


def data_line(rng, code):
    freq, first, last, count = period(rng)
    text = "%s, %s (%s)" % (rng.choice(SUBJECTS), rng.choice(QUALIFIERS),
                            rng.choice(UNITS))
    level = 10 ** rng.uniform(0, 6)
    values = b" ".join(value(rng, level) for _ in range(count))
    return (b"SERIES<FREQ " + freq + b" PER " + first + b" " + last + b"> "
            + code + b" '" + text.encode("cp1252") + b"' " + values)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("size", choices=known_sizes())
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=20240601)
    args = parser.parse_args(argv)

    size = base_size(args.size)
    data_count, name_count = SIZES[size]
    rng = random.Random("%s/%d" % (size, args.seed))
    taken = set()
    known = make_codes(rng, name_count, taken)
    missing = make_codes(rng, max(10, name_count // 20), taken)

    os.makedirs(args.outdir, exist_ok=True)
    write_name_file(os.path.join(args.outdir, "navne.txt"), rng, known)
    with open(os.path.join(args.outdir, "data.asb"), "wb") as out:
        chunk = []
        for _ in range(data_count):
            if rng.random() < MISSING_SHARES.get(size, MISSING_SHARE):
                code = rng.choice(missing)
            else:
                code = rng.choice(known)
            chunk.append(data_line(rng, code) + CRLF)
            if len(chunk) == 1000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
