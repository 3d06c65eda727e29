"""The Version class: construction paths, comparison, text forms."""

import pytest

import vorel

V = vorel.package.version
Version = V.Version


@pytest.mark.parametrize(
    "text, kind, text_form",
    [
        ("1.2.3", "SemVer", "1.2.3"),
        ("v1.2.3", "SemVer", "1.2.3"),
        ("1.2.3-rc.1+b.5", "SemVer", "1.2.3-rc.1+b.5"),
        ("1.2", "DotSeparated", "1.2"),
        ("latest", "DotSeparated", "latest"),
        ("", "DotSeparated", ""),
        ("1.2.3x", "DotSeparated", "1.2.3x"),
        ("a_b", "Other", "a_b"),
        ("ébc", "Other", "ébc"),
        ("4294967295.0.0", "SemVer", "4294967295.0.0"),
        ("4294967296.0.0", "DotSeparated", "4294967296.0.0"),
    ],
)
def test_parse_picks_the_kind(text, kind, text_form):
    v = Version(text)
    assert repr(v).startswith("Version::" + kind + " { ")
    assert str(v) == text_form


def test_repr_is_the_debug_form():
    assert repr(Version("1.2.3")) == "Version::SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }"
    assert repr(Version("")) == "Version::DotSeparated { parts: [] }"
    assert repr(Version("a_\u0301")) == 'Version::Other { value: "a_\\u{301}" }'


def test_failed_parse_raises_the_report(a_b_report):
    with pytest.raises(RuntimeError) as e:
        Version("a b")
    assert str(e.value) == a_b_report
    assert e.value.__cause__ is None


# Reports with characters of other widths in the input line and the
# message; one above U+FFFF, which the report takes by another way.
@pytest.mark.parametrize(
    "make, text, report",
    [
        (
            Version,
            "1 \u65e5x",
            "   ╭─[ vorel::package::version::Version:1:2 ]\n"
            "   │\n"
            " 1 │ 1 \u65e5x\n"
            "   │  ┬   \n"
            "   │  ╰─── found ' ' expected digit, '.', alphanumeric or '-', or end of input\n",
        ),
        (
            Version,
            "1 \U0001d11e",
            "   ╭─[ vorel::package::version::Version:1:2 ]\n"
            "   │\n"
            " 1 │ 1 \U0001d11e\n"
            "   │  ┬  \n"
            "   │  ╰── found ' ' expected digit, '.', alphanumeric or '-', or end of input\n",
        ),
        (
            V.SemVer,
            "\xe91.2",
            "   ╭─[ vorel::package::version::semver::SemVer:1:1 ]\n"
            "   │\n"
            " 1 │ \xe91.2\n"
            "   │ ┬  \n"
            "   │ ╰── found '\xe9' expected 'v', or integer\n",
        ),
    ],
    ids=["wide", "astral", "latin-1"],
)
def test_failed_parse_reports_of_every_width(make, text, report):
    with pytest.raises(RuntimeError) as e:
        make(text)
    assert str(e.value) == "Error: \n" + report + "───╯\n"


@pytest.mark.parametrize(
    "args, kwargs, exc, message",
    [
        ((), {}, ValueError, "Version() requires arguments"),
        (("1", "2"), {}, ValueError, "Version() requires arguments"),
        ((), {"x": 1}, TypeError, "Version.__new__() got an unexpected keyword argument 'x'"),
        (("1.2.3",), {"x": 1}, TypeError, "Version.__new__() got an unexpected keyword argument 'x'"),
        ((5,), {}, TypeError, "Cannot construct Version from type 'int'"),
        ((None,), {}, TypeError, "Cannot construct Version from type 'NoneType'"),
        ((b"1.2.3",), {}, TypeError, "Cannot construct Version from type 'bytes'"),
        ((1.5,), {}, TypeError, "Cannot construct Version from type 'float'"),
    ],
)
def test_constructor_errors(args, kwargs, exc, message):
    with pytest.raises(exc) as e:
        Version(*args, **kwargs)
    assert type(e.value) is exc
    assert str(e.value) == message


def test_lone_surrogate_raises_the_interpreters_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        Version("1.\ud800")


def test_str_subclass_is_parsed():
    class S(str):
        pass

    assert str(Version(S("1.2"))) == "1.2"


@pytest.mark.parametrize(
    "make",
    [
        lambda: V.SemVer("1.2.3-rc.1+b"),
        lambda: V.DotSeparated("1.2"),
        lambda: V.Other("_x"),
        lambda: Version("1.2.3"),
    ],
)
def test_construct_from_instances(make):
    source = make()
    v = Version(source)
    assert str(v) == str(source)
    # Of the source's kind, with every field: another kind can print the same text.
    assert repr(v) == ("" if type(source) is Version else "Version::") + repr(source)
    if type(source) is Version:
        assert v == source and v is not source


def test_copy_from_semver_is_independent():
    s = V.SemVer("1.2.3")
    v = Version(s)
    s.major = 9
    assert str(v) == "1.2.3"
    assert v == Version("1.2.3")


@pytest.mark.parametrize(
    "a, b",
    [
        ("1.2.3", "1.2"),  # SemVer kind before DotSeparated kind
        ("999.0.0", "0"),
        ("0", "a_b"),  # DotSeparated kind before Other kind
        ("1.2.3-rc.1", "1.2.3"),
        ("1.2.3-rc.10", "1.2.3-rc.9"),  # parts compare as bytes
        ("1.10", "1.9"),
        ("1.2", "1.2.0.0"),
        ("", "0"),
        ("B_", "a_"),
    ],
)
def test_order(a, b):
    x, y = Version(a), Version(b)
    assert x < y and x <= y and y > x and y >= x and x != y
    assert not (x == y) and not (x > y) and not (y < x)


def test_meta_is_ignored():
    assert Version("1.2.3") == Version("1.2.3+build.5")
    assert not Version("1.2.3+a") != Version("1.2.3+b")


@pytest.mark.parametrize("text", ["1.2.3", "1.2", "a_b", ""])
def test_reflexive(text):
    v = Version(text)
    assert v == v and v <= v and v >= v and not v < v and not v != v


@pytest.mark.parametrize("make_other", [lambda: V.SemVer("1.2.3"), lambda: 5, lambda: "1.2.3", lambda: None])
def test_other_classes_are_not_comparable(make_other):
    other = make_other()
    v = Version("1.2.3")
    assert (v == other) is False
    assert (v != other) is True
    with pytest.raises(TypeError):
        v < other
    with pytest.raises(TypeError):
        other >= v


def test_sorting():
    texts = ["1.10", "a_b", "1.2.3", "1.2.3-rc.1", "1.9", "0.0.1"]
    assert [str(v) for v in sorted(Version(t) for t in texts)] == [
        "0.0.1",
        "1.2.3-rc.1",
        "1.2.3",
        "1.10",
        "1.9",
        "a_b",
    ]
