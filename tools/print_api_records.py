#!/usr/bin/env python3
"""Print the API description records stored in a built vorel module.

The records live in the ELF section ".vorel_api" as JSON texts, each ending
in a NUL byte; empty pieces between them are padding. The module is read as a
file and never imported, so this works for a module built for another
machine (e.g. 32-bit ARM) as well.

Usage: print_api_records.py [--lines] [MODULE]
Without MODULE the installed vorel extension is located with importlib.
"""

import argparse
import importlib.util
import json
import struct
import sys

SECTION = ".vorel_api"

SHT_NOBITS = 8
SHN_UNDEF = 0
SHN_XINDEX = 0xFFFF


class ElfError(Exception):
    pass


def _section_headers(data):
    """Yields (name offset, type, file offset, size, link) for each section header."""
    if data[:4] != b"\x7fELF":
        raise ElfError("not an ELF file")
    ei_class, ei_data = data[4], data[5]
    if ei_data == 1:
        order = "<"
    elif ei_data == 2:
        order = ">"
    else:
        raise ElfError("unknown ELF byte order %d" % ei_data)
    if ei_class == 1:
        # e_shoff at 32; e_shentsize, e_shnum, e_shstrndx at 46
        (shoff,) = struct.unpack_from(order + "I", data, 32)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 46)
        # name, type, flags, addr, offset, size, link
        fmt = order + "IIIIIII"
    elif ei_class == 2:
        (shoff,) = struct.unpack_from(order + "Q", data, 40)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 58)
        fmt = order + "IIQQQQI"
    else:
        raise ElfError("unknown ELF class %d" % ei_class)
    if shoff == 0:
        raise ElfError("no section header table")
    if shentsize < struct.calcsize(fmt):
        raise ElfError("section header entries too small")

    def header(index):
        at = shoff + index * shentsize
        if at + struct.calcsize(fmt) > len(data):
            raise ElfError("section header %d lies outside the file" % index)
        name, sh_type, _flags, _addr, offset, size, link = struct.unpack_from(fmt, data, at)
        return name, sh_type, offset, size, link

    # Many sections: the real count and string-table index sit in header 0.
    first = header(0)
    if shnum == 0:
        shnum = first[3]
    if shstrndx == SHN_XINDEX:
        shstrndx = first[4]
    return [header(i) for i in range(shnum)], shstrndx


def _contents(data, hdr):
    _name, sh_type, offset, size, _link = hdr
    if sh_type == SHT_NOBITS:
        return b""
    if offset + size > len(data):
        raise ElfError("section lies outside the file")
    return data[offset : offset + size]


def read_section(data, wanted):
    """Returns the contents of the section named wanted, or None when absent."""
    headers, shstrndx = _section_headers(data)
    if shstrndx == SHN_UNDEF or shstrndx >= len(headers):
        raise ElfError("no section name table")
    names = _contents(data, headers[shstrndx])
    for hdr in headers:
        start = hdr[0]
        end = names.find(b"\0", start)
        if end < 0:
            raise ElfError("section name runs past its table")
        if names[start:end] == wanted.encode("ascii"):
            return _contents(data, hdr)
    return None


def records_from_section(blob):
    """Splits the section into records, each parsed as JSON."""
    return [json.loads(piece.decode("utf-8")) for piece in blob.split(b"\0") if piece]


def load_records(path):
    with open(path, "rb") as f:
        data = f.read()
    blob = read_section(data, SECTION)
    if blob is None:
        raise ElfError("%s has no %s section" % (path, SECTION))
    return records_from_section(blob)


def installed_module_path():
    spec = importlib.util.find_spec("vorel")
    if spec is None or not spec.origin or not spec.has_location:
        raise ElfError("the vorel module is not installed")
    return spec.origin


def main(argv=None):
    parser = argparse.ArgumentParser(description="Print the API description records of a built vorel module.")
    parser.add_argument("module", nargs="?", help="path of the built module (default: the installed vorel)")
    parser.add_argument("--lines", action="store_true", help="one compact JSON text per line")
    args = parser.parse_args(argv)
    try:
        path = args.module or installed_module_path()
        records = load_records(path)
    except (OSError, ElfError, ValueError, struct.error) as e:
        print("print_api_records: %s" % e, file=sys.stderr)
        return 1
    for record in records:
        if args.lines:
            print(json.dumps(record, ensure_ascii=False))
        else:
            print(json.dumps(record, ensure_ascii=False, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
