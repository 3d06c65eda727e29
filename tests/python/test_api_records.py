"""The API description records stored in the built module, read from the file
by tools/print_api_records.py without importing the module."""

import importlib.util
import inspect
import json
import re
import struct
import subprocess
import sys
import types
from pathlib import Path

import pytest

import vorel

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "print_api_records.py"

# The expected records are read off the live module: its classes and
# functions (through each module's __all__), their members (vars(cls), the
# properties in getset order), text signatures and setter parameter names.
# Only what the module cannot tell is written down here.

# A property's getter result and its setter's annotation.
PROPERTY_ANNOTATIONS = {
    ("SemVer", "major"): ("int", "int"),
    ("SemVer", "minor"): ("int", "int"),
    ("SemVer", "patch"): ("int", "int"),
    ("SemVer", "rc"): ("typing.Any", "typing.Any | None"),
    ("SemVer", "meta"): ("typing.Any", "typing.Any | None"),
    ("DotSeparated", "parts"): ("typing.Any", "typing.Any"),
    ("Other", "value"): ("str", "str"),
}
# A function's parameter annotations and its result.
FUNCTION_ANNOTATIONS = {
    "test_function": ({"version": "Version"}, "None"),
    "init_tracing": ({}, "typing.Any"),
}
# An instance to call each setter on, for its parameter name.
SAMPLE_TEXT = {"SemVer": "1.2.3", "DotSeparated": "1.2", "Other": "abc"}

COMPARISONS = ["__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"]

SELF = ("self", "positional_only", None)
CLS = ("cls", "positional_only", None)

KIND_NAMES = {
    inspect.Parameter.POSITIONAL_ONLY: "positional_only",
    inspect.Parameter.POSITIONAL_OR_KEYWORD: "positional_or_keyword",
    inspect.Parameter.VAR_POSITIONAL: "var_positional",
    inspect.Parameter.VAR_KEYWORD: "var_keyword",
}


def param(name, annotation):
    return (name, "positional_or_keyword", annotation)


def signature_parameters(text_signature, annotations=None):
    """The parameters of a text signature such as "(*args, **kwargs)"."""
    namespace = {}
    exec("def f%s: pass" % text_signature, namespace)
    annotations = annotations or {}
    return tuple(
        (p.name, KIND_NAMES[p.kind], annotations.get(p.name))
        for p in inspect.signature(namespace["f"]).parameters.values()
    )


def live_modules(module=vorel, path="vorel"):
    """(import path, module) of vorel and each submodule it exports."""
    yield path, module
    for name in module.__all__:
        child = getattr(module, name)
        if isinstance(child, types.ModuleType):
            yield from live_modules(child, path + "." + name)


def live_exports(kind):
    """(module path, name, object) of every exported class or function."""
    return [
        (path, name, getattr(module, name))
        for path, module in live_modules()
        for name in module.__all__
        if isinstance(getattr(module, name), kind)
    ]


LIVE_CLASSES = live_exports(type)
LIVE_FUNCTIONS = live_exports(types.BuiltinFunctionType)


def properties_of(cls):
    """The property names of a class, in getset order."""
    return [name for name, member in vars(cls).items() if isinstance(member, types.GetSetDescriptorType)]


def setter_parameter(cls, name):
    """The setter's parameter name, as its argument errors give it."""
    instance = cls(SAMPLE_TEXT[cls.__name__])
    try:
        setattr(instance, name, object())
    except TypeError as e:
        found = re.match(r"argument '(\w+)': ", str(e))
        if found:
            return found.group(1)
    raise AssertionError("setting %s.%s to an object() must fail naming its argument" % (cls.__name__, name))


def class_members(cls):
    """(kind, parent, name, decorators) -> (parameters, result) for one class."""
    owner = cls.__name__
    table = {}
    for name, member in vars(cls).items():
        if isinstance(member, types.GetSetDescriptorType):
            result, annotation = PROPERTY_ANNOTATIONS[(owner, name)]
            table[("method", owner, name, ("property",))] = ((SELF,), result)
            setter = param(setter_parameter(cls, name), annotation)
            table[("method", owner, name, (name + ".setter",))] = ((SELF, setter), "None")
        elif name == "__new__":
            table[("method", owner, name, ())] = ((CLS,) + signature_parameters(cls.__text_signature__), "None")
        elif name in ("__repr__", "__str__"):
            table[("method", owner, name, ())] = ((SELF,), "str")
        elif name in COMPARISONS:
            table[("method", owner, name, ())] = ((SELF, param("other", owner)), "bool")
        elif callable(member) or hasattr(type(member), "__get__"):
            raise AssertionError("no record form for %s.%s" % (owner, name))
        # Anything else is data (__doc__, __module__, __hash__ = None).
    return table


def expected_members():
    """(kind, parent, name, decorators) -> (parameters, result)."""
    table = {}
    for _path, _name, cls in LIVE_CLASSES:
        table.update(class_members(cls))
    for _path, name, fn in LIVE_FUNCTIONS:
        annotations, result = FUNCTION_ANNOTATIONS[name]
        table[("function", None, name, ())] = (signature_parameters(fn.__text_signature__, annotations), result)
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
    assert classes == [{"kind": "class", "name": name, "module": path} for path, name, _cls in LIVE_CLASSES]


def test_function_records_name_their_module(records):
    functions = [(r["module"], r["name"]) for r in records if r["kind"] == "function"]
    assert functions == [(path, name) for path, name, _fn in LIVE_FUNCTIONS]


def test_annotation_tables_cover_the_live_members_only():
    properties = {(cls.__name__, name) for _path, _name, cls in LIVE_CLASSES for name in properties_of(cls)}
    assert set(PROPERTY_ANNOTATIONS) == properties
    assert set(FUNCTION_ANNOTATIONS) == {name for _path, name, _fn in LIVE_FUNCTIONS}


@pytest.mark.parametrize("cls", [cls for _path, _name, cls in LIVE_CLASSES], ids=lambda cls: cls.__name__)
def test_property_records_come_in_getset_order(records, cls):
    getters = [
        r["name"]
        for r in records
        if r["kind"] == "method" and r["parent"] == cls.__name__ and r["decorators"] == ["property"]
    ]
    assert getters == properties_of(cls)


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
