"""The API description records stored in the built module, read from the file
by tools/print_api_records.py without importing the module."""

import importlib.util
import json
import struct
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "print_api_records.py"

CLASSES = ["Version", "SemVer", "DotSeparated", "Other"]

SELF = ("self", "positional_only", None)
CLS = ("cls", "positional_only", None)
ARGS = ("args", "var_positional", None)
KWARGS = ("kwargs", "var_keyword", None)


def param(name, annotation):
    return (name, "positional_or_keyword", annotation)


# parent, getter name, getter result, setter parameter, setter annotation
PROPERTIES = [
    ("SemVer", "major", "int", "new_major", "int"),
    ("SemVer", "minor", "int", "new_minor", "int"),
    ("SemVer", "patch", "int", "new_patch", "int"),
    ("SemVer", "rc", "typing.Any", "new_rc", "typing.Any | None"),
    ("SemVer", "meta", "typing.Any", "new_meta", "typing.Any | None"),
    ("DotSeparated", "parts", "typing.Any", "new_parts", "typing.Any"),
    ("Other", "value", "str", "new_value", "str"),
]

NEW_PARAMETERS = {
    "Version": (CLS, ARGS),
    "SemVer": (CLS, ARGS, KWARGS),
    "DotSeparated": (CLS, ARGS, KWARGS),
    "Other": (CLS, ARGS, KWARGS),
}

COMPARISONS = ["__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"]


def expected_members():
    """(kind, parent, name, decorators) -> (parameters, result)."""
    table = {}
    for cls in CLASSES:
        table[("method", cls, "__new__", ())] = (NEW_PARAMETERS[cls], "None")
        table[("method", cls, "__repr__", ())] = ((SELF,), "str")
        table[("method", cls, "__str__", ())] = ((SELF,), "str")
        for op in COMPARISONS:
            table[("method", cls, op, ())] = ((SELF, param("other", cls)), "bool")
    for cls, name, result, new_name, annotation in PROPERTIES:
        table[("method", cls, name, ("property",))] = ((SELF,), result)
        table[("method", cls, name, (name + ".setter",))] = ((SELF, param(new_name, annotation)), "None")
    table[("function", None, "test_function", ())] = ((param("version", "Version"),), "None")
    table[("function", None, "init_tracing", ())] = ((), "typing.Any")
    return table


EXPECTED = expected_members()


def member_key(record):
    return (record["kind"], record.get("parent"), record["name"], tuple(record["decorators"]))


def parameters_of(record):
    return tuple((p["name"], p["kind"], p.get("annotation")) for p in record["parameters"])


def module_path():
    spec = importlib.util.find_spec("vorel")
    assert spec is not None and spec.origin, "the vorel module must be findable"
    return spec.origin


def run_script(*args):
    done = subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout


def parse_pretty(text):
    """The default output: indented JSON texts one after another."""
    decoder = json.JSONDecoder()
    records, at = [], 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return records
        record, at = decoder.raw_decode(text, at)
        records.append(record)


@pytest.fixture(scope="module")
def records():
    lines = run_script("--lines", module_path()).splitlines()
    return [json.loads(line) for line in lines]


def test_every_output_form_gives_the_same_records(records):
    assert records
    assert parse_pretty(run_script(module_path())) == records
    # With no path the script finds the installed module itself.
    assert [json.loads(line) for line in run_script("--lines").splitlines()] == records


def test_class_records(records):
    classes = [r for r in records if r["kind"] == "class"]
    assert classes == [{"kind": "class", "name": c, "module": "vorel.package.version"} for c in CLASSES]


@pytest.mark.parametrize("key", sorted(EXPECTED, key=repr), ids=lambda k: "-".join(filter(None, k[1:3] + k[3])))
def test_member_record(records, key):
    matching = [r for r in records if r["kind"] != "class" and member_key(r) == key]
    assert len(matching) == 1, "expected exactly one record for %r" % (key,)
    parameters, result = EXPECTED[key]
    assert parameters_of(matching[0]) == parameters
    assert matching[0]["returns"] == result


def test_no_record_beyond_the_table(records):
    members = [member_key(r) for r in records if r["kind"] != "class"]
    assert sorted(members, key=repr) == sorted(EXPECTED, key=repr)


def test_record_shapes(records):
    class_names = {r["name"] for r in records if r["kind"] == "class"}
    for r in records:
        if r["kind"] == "class":
            assert set(r) == {"kind", "name", "module"}
            continue
        assert r["kind"] in ("method", "function")
        common = {"kind", "name", "parameters", "returns", "decorators"}
        if r["kind"] == "method":
            assert set(r) == common | {"parent"}
            assert r["parent"] in class_names, r
        else:
            assert set(r) == common | {"module"}
            assert r["module"] == "vorel"
        for p in r["parameters"]:
            assert set(p) <= {"name", "kind", "annotation"}, p
    # A member comes after the class record it points to.
    seen = set()
    for r in records:
        if r["kind"] == "class":
            seen.add(r["name"])
        elif r["kind"] == "method":
            assert r["parent"] in seen, r


# The reader must handle the target's 32-bit ELF as well as the build machine's:
# a hand-made file with a null section, the name table and the records section.

def make_elf(elf_class, order, blob, section_name=b".vorel_api"):
    names = b"\0.data\0" + section_name + b"\0.shstrtab\0"
    data_name, api_name = 1, 7
    shstrtab_name = api_name + len(section_name) + 1
    if elf_class == 1:
        ehsize, shentsize, shdr = 52, 40, order + "IIIIIIIIII"
        ehdr = order + "HHIIIIIHHHHHH"
    else:
        ehsize, shentsize, shdr = 64, 64, order + "IIQQQQIIQQ"
        ehdr = order + "HHIQQQIHHHHHH"
    names_at = ehsize
    blob_at = names_at + len(names)
    shoff = blob_at + len(blob)
    # name, type, flags, addr, offset, size, link, info, align, entsize
    sections = [
        (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        (data_name, 1, 3, 0, blob_at, 0, 0, 0, 1, 0),
        (api_name, 1, 2, 0, blob_at, len(blob), 0, 0, 1, 0),
        (shstrtab_name, 3, 0, 0, names_at, len(names), 0, 0, 1, 0),
    ]
    ident = b"\x7fELF" + bytes([elf_class, 1 if order == "<" else 2, 1]) + bytes(9)
    # type ET_DYN, machine, version, entry, phoff, shoff, flags, ehsize, phentsize, phnum, shentsize, shnum, shstrndx
    header = ident + struct.pack(ehdr, 3, 40, 1, 0, 0, shoff, 0, ehsize, 0, 0, shentsize, len(sections), 3)
    assert len(header) == ehsize
    return header + names + blob + b"".join(struct.pack(shdr, *s) for s in sections)


@pytest.mark.parametrize("elf_class", [1, 2], ids=["elf32", "elf64"])
@pytest.mark.parametrize("order", ["<", ">"], ids=["little", "big"])
def test_reader_on_hand_made_elf(tmp_path, elf_class, order):
    # Padding between records and after the last one is skipped.
    blob = b'{"kind": "class", "name": "A", "module": "m"}\0\0\0\0{"kind": "x", "name": "\xc3\xa9"}\0\0'
    path = tmp_path / "mod.so"
    path.write_bytes(make_elf(elf_class, order, blob))
    out = run_script("--lines", str(path)).splitlines()
    assert [json.loads(line) for line in out] == [
        {"kind": "class", "name": "A", "module": "m"},
        {"kind": "x", "name": "\u00e9"},
    ]


@pytest.mark.parametrize(
    "content",
    [
        b"",
        b"not an ELF file",
        make_elf(2, "<", b"{}\0", section_name=b".vorel_apx"),  # no records section
        make_elf(1, "<", b"{not json\0"),
        make_elf(1, "<", b"{}\0")[:60],  # cut off inside the header table
    ],
    ids=["empty", "text", "no-section", "bad-json", "truncated"],
)
def test_reader_refuses_files_without_valid_records(tmp_path, content):
    path = tmp_path / "mod.so"
    path.write_bytes(content)
    done = subprocess.run([sys.executable, str(SCRIPT), str(path)], capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr.startswith("print_api_records: "), done.stderr
