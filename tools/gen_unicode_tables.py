#!/usr/bin/env python3
"""Generate src/unicode/tables.inc from the Unicode Character Database files.

Usage:
    tools/gen_unicode_tables.py           rewrite src/unicode/tables.inc
    tools/gen_unicode_tables.py --check   exit 1 if the committed file is stale

Python 3.9+, standard library only.
"""

import argparse
import os
import sys

UCD_VERSION = "16.0.0"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UCD_REL = "data/ucd/" + UCD_VERSION
UCD_DIR = os.path.join(ROOT, UCD_REL)
OUT_REL = "src/unicode/tables.inc"
OUT_PATH = os.path.join(ROOT, OUT_REL)

MAX_CP = 0x10FFFF
UNPRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
ZERO_WIDTH_CATEGORIES = {"Mn", "Me", "Cf"}
PAIRS_PER_LINE = 4
TRIPLES_PER_LINE = 3


def parse_ucd(name):
    """Yields (first, last, value) for every data line of a UCD file."""
    path = os.path.join(UCD_DIR, name)
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if len(fields) < 2 or not fields[1]:
                raise SystemExit(f"{path}:{lineno}: malformed line: {raw.rstrip()}")
            cps = fields[0].split("..")
            try:
                first = int(cps[0], 16)
                last = int(cps[-1], 16)
            except ValueError:
                raise SystemExit(f"{path}:{lineno}: bad code point: {raw.rstrip()}") from None
            if len(cps) > 2 or first > last or last > MAX_CP:
                raise SystemExit(f"{path}:{lineno}: bad range: {raw.rstrip()}")
            yield first, last, fields[1]


def merge(ranges):
    """Sorts (first, last) pairs and merges overlapping or adjacent ones."""
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1][1] = max(out[-1][1], last)
        else:
            out.append([first, last])
    return [tuple(r) for r in out]


def property_ranges(name, prop):
    return merge((a, b) for a, b, v in parse_ucd(name) if v == prop)


def general_categories():
    """Returns a per-code-point list of General_Category values; fails on gaps."""
    cat = [None] * (MAX_CP + 1)
    for first, last, value in parse_ucd("DerivedGeneralCategory.txt"):
        for cp in range(first, last + 1):
            cat[cp] = value
    missing = [cp for cp in range(MAX_CP + 1) if cat[cp] is None]
    if missing:
        raise SystemExit(f"DerivedGeneralCategory.txt leaves U+{missing[0]:04X} without a category")
    return cat


def ranges_from_flags(flags):
    out = []
    start = None
    for cp, on in enumerate(flags):
        if on and start is None:
            start = cp
        elif not on and start is not None:
            out.append((start, cp - 1))
            start = None
    if start is not None:
        out.append((start, len(flags) - 1))
    return out


def width_ranges(cat):
    """Returns (first, last, width) for every run whose width is not 1."""
    wide = [False] * (MAX_CP + 1)
    for first, last, value in parse_ucd("EastAsianWidth.txt"):
        if value in ("W", "F"):
            for cp in range(first, last + 1):
                wide[cp] = True
    ignorable = [False] * (MAX_CP + 1)
    for first, last in property_ranges("DerivedCoreProperties.txt", "Default_Ignorable_Code_Point"):
        for cp in range(first, last + 1):
            ignorable[cp] = True

    def width(cp):
        if cp <= 0x1F or 0x7F <= cp <= 0x9F:
            return 1
        if cp == 0xAD:
            return 1
        if cat[cp] in ZERO_WIDTH_CATEGORIES or ignorable[cp] or 0x1160 <= cp <= 0x11FF or 0xD7B0 <= cp <= 0xD7FF:
            return 0
        if wide[cp]:
            return 2
        return 1

    out = []
    for cp in range(MAX_CP + 1):
        w = width(cp)
        if w == 1:
            continue
        if out and out[-1][2] == w and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp, w])
    return [tuple(r) for r in out]


def emit_pairs(name, ranges, doc):
    lines = [f"// {doc}", f"inline constexpr Range {name}[] = {{"]
    for i in range(0, len(ranges), PAIRS_PER_LINE):
        chunk = ranges[i : i + PAIRS_PER_LINE]
        lines.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in chunk))
    lines.append("};")
    return lines


def emit_triples(name, ranges, doc):
    lines = [f"// {doc}", f"inline constexpr WidthRange {name}[] = {{"]
    for i in range(0, len(ranges), TRIPLES_PER_LINE):
        chunk = ranges[i : i + TRIPLES_PER_LINE]
        lines.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}, {w}}}," for a, b, w in chunk))
    lines.append("};")
    return lines


def generate():
    cat = general_categories()
    unprintable = ranges_from_flags([c in UNPRINTABLE_CATEGORIES for c in cat])
    core = "DerivedCoreProperties.txt"
    tables = [
        ("UNPRINTABLE", unprintable, "General_Category Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs."),
        ("GRAPHEME_EXTEND", property_ranges(core, "Grapheme_Extend"), "Grapheme_Extend."),
        ("XID_START", property_ranges(core, "XID_Start"), "XID_Start."),
        ("XID_CONTINUE", property_ranges(core, "XID_Continue"), "XID_Continue."),
        ("WHITE_SPACE", property_ranges("PropList.txt", "White_Space"), "White_Space."),
    ]
    for name, ranges, _ in tables:
        if not ranges:
            raise SystemExit(f"{name}: no ranges found; is the data complete?")
    widths = width_ranges(cat)

    lines = [
        f"// Generated by tools/gen_unicode_tables.py from {UCD_REL}.",
        "// Do not edit by hand: change the generator or the data and run it again.",
        "// Sorted, disjoint, non-adjacent inclusive ranges of code points.",
        "// Included by unicode.cpp, which defines Range and WidthRange.",
        "",
    ]
    for name, ranges, doc in tables:
        lines += emit_pairs(name, ranges, doc)
        lines.append("")
    lines += emit_triples("WIDTH", widths, "Display width of the code points whose width is not 1; sorted, disjoint.")
    return "\n".join(lines) + "\n", [(n, len(r)) for n, r, _ in tables] + [("WIDTH", len(widths))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed file instead of writing it")
    args = parser.parse_args()
    text, sizes = generate()
    if args.check:
        try:
            with open(OUT_PATH, encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current != text:
            if current is None:
                detail = "it is missing"
            else:
                old_lines, new_lines = current.splitlines(), text.splitlines()
                n = next(
                    (i for i, (a, b) in enumerate(zip(old_lines, new_lines)) if a != b),
                    min(len(old_lines), len(new_lines)),
                )
                detail = f"first difference at line {n + 1}"
            print(
                f"error: {OUT_REL} does not match what the generator makes from {UCD_REL} "
                f"({detail}); run tools/gen_unicode_tables.py and commit the result",
                file=sys.stderr,
            )
            return 1
        print(f"{OUT_REL} is up to date")
        return 0
    with open(OUT_PATH, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    for name, n in sizes:
        print(f"{name}: {n} ranges")
    return 0


if __name__ == "__main__":
    sys.exit(main())
