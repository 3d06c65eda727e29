"""The module tree, its names, and the entry's once-per-process rules."""

import importlib
import sys
import textwrap

import pytest

import vorel

V = vorel.package.version


def test_tree_and_all():
    assert vorel.__all__ == ["package", "test_function", "init_tracing"]
    assert vorel.package.__all__ == ["version"]
    assert V.__all__ == ["Version", "SemVer", "DotSeparated", "Other"]
    assert vorel.package.__name__ == "package"
    assert V.__name__ == "version"
    assert vorel.__doc__


def test_star_import_binds_all():
    ns = {}
    exec("from vorel import *", ns)
    assert {"package", "test_function", "init_tracing"} <= set(ns)
    from vorel import package

    assert package is vorel.package


@pytest.mark.parametrize("name", ["vorel.package", "vorel.package.version"])
def test_submodules_are_not_importable(name):
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module(name)


@pytest.mark.parametrize("fn, signature", [(vorel.test_function, "(version)"), (vorel.init_tracing, "()")])
def test_functions_are_bound_to_the_top_module(fn, signature):
    assert fn.__module__ == "vorel"
    assert fn.__self__ is vorel
    assert fn.__text_signature__ == signature
    assert fn.__doc__ is None


def test_reimport_gives_the_same_module():
    first = sys.modules.pop("vorel")
    try:
        again = importlib.import_module("vorel")
        assert again is first
        assert again.package is first.package
        assert again.package.version.Version is first.package.version.Version
    finally:
        sys.modules["vorel"] = first


# A child's first lines: exits 77 or 78 where this interpreter cannot start
# sub-interpreters for a test, so the test skips instead of passing unchecked.
SUBINTERP_PRELUDE = """
import sys
try:
    import _testcapi
except ImportError:
    raise SystemExit(77)
if not hasattr(_testcapi, "run_in_subinterp"):
    raise SystemExit(78)
"""

SUBINTERP_SKIPS = {
    77: "no _testcapi in this interpreter",
    78: "_testcapi has no run_in_subinterp in this interpreter",
}


def run_with_subinterp(py, code):
    r = py(SUBINTERP_PRELUDE + textwrap.dedent(code))
    if r.returncode in SUBINTERP_SKIPS:
        pytest.skip(SUBINTERP_SKIPS[r.returncode])
    return r


def test_sub_interpreter_is_refused(py):
    r = run_with_subinterp(
        py,
        """
        import vorel
        code = (
            "import sys\\n"
            "try:\\n"
            "    import vorel\\n"
            "except ImportError as e:\\n"
            "    sys.stderr.write('refused: ' + str(e))\\n"
            "else:\\n"
            "    sys.stderr.write('imported')\\n"
        )
        _testcapi.run_in_subinterp(code)
        print(vorel.package.version.Version("1.2.3"))
        """,
    )
    assert r.returncode == 0, r.stderr
    assert b"refused: " in r.stderr and b"sub-interpreters" in r.stderr
    assert r.stdout == b"1.2.3\n"


def test_sub_interpreter_that_imports_first(py):
    # The first interpreter whose import reaches the module keeps it, and it
    # stays claimed after that interpreter ended. Before 3.13 that is the
    # sub-interpreter, so the main one is refused; from 3.13 CPython gives a
    # sub-interpreter's first import to the main interpreter, so the
    # sub-interpreter is refused and the main one imports.
    r = run_with_subinterp(
        py,
        """
        code = (
            "import os\\n"
            "try:\\n"
            "    import vorel\\n"
            "except ImportError as e:\\n"
            "    os.write(2, b'refused: ' + str(e).encode())\\n"
            "else:\\n"
            "    os.write(2, b'imported: ' + str(vorel.package.version.Version('1.2.3')).encode())\\n"
        )
        assert _testcapi.run_in_subinterp(code) == 0
        for attempt in range(2):
            try:
                import vorel
            except ImportError as e:
                print("refused:", e)
            else:
                print("imported:", vorel.package.version.Version("1.2.3"))
        """,
    )
    assert r.returncode == 0, r.stderr
    refused = "refused: vorel does not support sub-interpreters: it can be imported by one interpreter per process only"
    imported = "imported: 1.2.3"
    main_keeps = sys.version_info >= (3, 13)
    assert r.stderr.decode() == (refused if main_keeps else imported)
    assert r.stdout.decode().splitlines() == [imported if main_keeps else refused] * 2


CLASSES = [
    ("Version", "(*args)", "Python wrapper around a [`Version`]"),
    ("SemVer", "(*args, **kwargs)", "Python wrapper type for [`SemVer`]"),
    ("DotSeparated", "(*args, **kwargs)", "Python wrapper around [`DotSeparated`]"),
    ("Other", "(*args, **kwargs)", "Python wrapper around the [`Other`] version type"),
]


@pytest.mark.parametrize("name, signature, doc", CLASSES)
def test_class_names_and_docs(name, signature, doc):
    cls = getattr(V, name)
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__module__ == "builtins"
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == doc


@pytest.mark.parametrize("name", [c[0] for c in CLASSES])
def test_classes_are_final_and_unhashable(name):
    cls = getattr(V, name)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert cls.__hash__ is None
    cls.some_new_attribute = 1  # class objects stay writable
    del cls.some_new_attribute


@pytest.mark.parametrize(
    "make",
    [
        lambda: V.Version("1.2.3"),
        lambda: V.SemVer("1.2.3"),
        lambda: V.DotSeparated("1.2"),
        lambda: V.Other("abc"),
    ],
)
def test_instances_take_no_attributes_hashes_or_weakrefs(make):
    import weakref

    obj = make()
    with pytest.raises(TypeError):
        hash(obj)
    with pytest.raises(AttributeError):
        obj.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(obj)
