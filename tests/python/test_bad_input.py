"""Hostile input, table by table: each case raises its own exception, and the
instance it touched keeps its value and stays usable."""

import re

import pytest

import vorel

V = vorel.package.version
Version, SemVer, DotSeparated, Other = V.Version, V.SemVer, V.DotSeparated, V.Other
CLASSES = [Version, SemVer, DotSeparated, Other]
MiB = 1 << 20

TERMINATORS = {
    "LF": "\n",
    "VT": "\v",
    "FF": "\f",
    "CR": "\r",
    "CRLF": "\r\n",
    "NEL": "\u0085",
    "LS": "\u2028",
    "PS": "\u2029",
}


def ids(cls):
    return cls.__name__


# --- text handed to the constructors ---------------------------------------

BAD_TEXT = [
    ("lone high surrogate", "\ud800", UnicodeEncodeError),
    ("lone low surrogate after a version", "1.2.3\udfff", UnicodeEncodeError),
    ("surrogate pair halves reversed", "\udc00\ud800", UnicodeEncodeError),
    ("NUL alone", "\x00", RuntimeError),
    ("NUL after a valid version", "1.2.3\x00", RuntimeError),
    ("NUL inside", "1.2\x003", RuntimeError),
    ("NUL before", "\x00abc_", RuntimeError),
    ("1 MiB invalid: space at the end", "a" * MiB + " ", RuntimeError),
    ("1 MiB invalid: space at the start", " " + "9" * MiB, RuntimeError),
    ("1 MiB invalid: trailing dot", "1." * (MiB // 2), RuntimeError),
    ("1 MiB invalid: multi-byte", "é" * (MiB // 2) + "\x00", RuntimeError),
] + [
    (f"{name} {where}", text, RuntimeError)
    for name, t in TERMINATORS.items()
    for where, text in (
        ("after", "1.2.3" + t),
        ("before", t + "1.2.3"),
        ("inside", "1.2" + t + "3"),
        ("alone", t),
        ("after an identifier", "_a" + t),
    )
]


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
@pytest.mark.parametrize("name, text, exc", BAD_TEXT, ids=[c[0] for c in BAD_TEXT])
def test_bad_text_raises_its_exception(report_sources, cls, name, text, exc):
    with pytest.raises(exc) as e:
        cls(text)
    assert type(e.value) is exc
    if exc is RuntimeError:
        assert str(e.value).startswith("Error: \n   ╭─[ %s:" % report_sources[cls]), str(e.value)[:200]


GOOD_BIG_TEXT = [
    ("1 MiB dotted parts", "1." * (MiB // 2 - 1) + "1", [Version, DotSeparated], "1." * (MiB // 2 - 1) + "1"),
    ("1 MiB digits", "9" * MiB, [Version, DotSeparated], "9" * MiB),
    ("1 MiB pre-release", "1.2.3-" + "a" * MiB, [Version, SemVer], "1.2.3-" + "a" * MiB),
    ("1 MiB identifier", "_" + "é" * (MiB // 2), [Version, Other], "_" + "é" * (MiB // 2)),
]


@pytest.mark.parametrize("name, text, classes, text_form", GOOD_BIG_TEXT, ids=[c[0] for c in GOOD_BIG_TEXT])
def test_big_valid_text_is_kept_whole(name, text, classes, text_form):
    for cls in classes:
        v = cls(text)
        assert str(v) == text_form
        assert cls(v) == v


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
def test_a_str_subclass_is_read_as_text_not_through_its_methods(cls):
    class Loud(str):
        def __str__(self):
            raise AssertionError("__str__ must not be called")

        def encode(self, *a, **k):
            raise AssertionError("encode must not be called")

    assert str(cls(Loud("_x1" if cls is Other else "1.2.3"))) == ("_x1" if cls is Other else "1.2.3")


# --- odd objects -------------------------------------------------------------


class Boom(Exception):
    pass


class RaisingIndex:
    def __init__(self, exc):
        self.exc = exc

    def __index__(self):
        raise self.exc


class BadIndexResult:
    def __index__(self):
        return "7"


class GoodIndex:
    def __index__(self):
        return 7


class Seq:
    """A sequence by __getitem__, with a configurable length and failures."""

    def __init__(self, items, length=None, fail_at=None, len_exc=None):
        self.items, self.length, self.fail_at, self.len_exc = items, length, fail_at, len_exc

    def __len__(self):
        if self.len_exc:
            raise self.len_exc
        return len(self.items) if self.length is None else self.length

    def __getitem__(self, i):
        if i == self.fail_at:
            raise Boom("item")
        return self.items[i]


class IterRaises(list):
    def __iter__(self):
        raise Boom("iter")


class NameRaisesMeta(type):
    def __getattribute__(cls, name):
        if name in ("__name__", "__qualname__"):
            raise Boom(name)
        return super().__getattribute__(name)


class NameNotStrMeta(type):
    def __getattribute__(cls, name):
        if name in ("__name__", "__qualname__"):
            return 42
        return super().__getattribute__(name)


class NoName(metaclass=NameRaisesMeta):
    pass


class IntName(metaclass=NameNotStrMeta):
    pass


def keep(x):
    return repr(x)


# (description, instance factory, attribute, bad value, exception, message start or None)
SETTER_CASES = [
    ("2**64", lambda: SemVer("1.2.3"), "major", 2**64, OverflowError, None),
    (
        "2**32",
        lambda: SemVer("1.2.3"),
        "minor",
        2**32,
        OverflowError,
        "out of range integral type conversion attempted",
    ),
    ("-1", lambda: SemVer("1.2.3"), "patch", -1, OverflowError, None),
    ("-2**70", lambda: SemVer("1.2.3"), "major", -(2**70), OverflowError, None),
    ("__index__ raises", lambda: SemVer("1.2.3"), "major", RaisingIndex(Boom("i")), Boom, "i"),
    (
        "__index__ raises TypeError",
        lambda: SemVer("1.2.3"),
        "major",
        RaisingIndex(TypeError("t")),
        TypeError,
        "argument 'new_major': t",
    ),
    (
        "__index__ returns a str",
        lambda: SemVer("1.2.3"),
        "minor",
        BadIndexResult(),
        TypeError,
        "argument 'new_minor': ",
    ),
    ("float", lambda: SemVer("1.2.3"), "patch", 1.0, TypeError, "argument 'new_patch': "),
    ("__iter__ raises (rc)", lambda: SemVer("1.2.3-a"), "rc", IterRaises(["x"]), Boom, "iter"),
    ("item raises (meta)", lambda: SemVer("1.2.3+a"), "meta", Seq(["x", "y"], fail_at=1), Boom, "item"),
    (
        "item not a str (rc)",
        lambda: SemVer("1.2.3-a"),
        "rc",
        ["x", 2**64],
        TypeError,
        "argument 'new_rc': 'int' object cannot be converted to 'PyString'",
    ),
    ("item lone surrogate (parts)", lambda: DotSeparated("1.2"), "parts", ["a", "\udc80"], UnicodeEncodeError, None),
    ("__iter__ raises (parts)", lambda: DotSeparated("1.2"), "parts", IterRaises(["x"]), Boom, "iter"),
    ("item raises (parts)", lambda: DotSeparated("1.2"), "parts", Seq(["x", "y", "z"], fail_at=2), Boom, "item"),
    ("str (parts)", lambda: DotSeparated("1.2"), "parts", "1.2", TypeError, "argument 'new_parts': "),
    (
        "type without a readable __qualname__ (parts)",
        lambda: DotSeparated("1.2"),
        "parts",
        NoName(),
        TypeError,
        "argument 'new_parts': '<failed to extract type name>' object cannot be converted to 'Sequence'",
    ),
    (
        "type with a non-str __qualname__ (parts)",
        lambda: DotSeparated("1.2"),
        "parts",
        IntName(),
        TypeError,
        "argument 'new_parts': '<failed to extract type name>' object cannot be converted to 'Sequence'",
    ),
    ("lone surrogate (value)", lambda: Other("abc"), "value", "a\ud800", UnicodeEncodeError, None),
    (
        "bytes (value)",
        lambda: Other("abc"),
        "value",
        b"abc",
        TypeError,
        "argument 'new_value': 'bytes' object cannot be converted to 'PyString'",
    ),
]

# A value the same setter then accepts.
GOOD_VALUE = {"major": 9, "minor": 9, "patch": 9, "rc": ["ok"], "meta": ["ok"], "parts": ["ok"], "value": "ok"}


@pytest.mark.parametrize("desc, make, attr, bad, exc, message", SETTER_CASES, ids=[c[0] for c in SETTER_CASES])
def test_failed_setter_keeps_the_field_and_the_instance_usable(desc, make, attr, bad, exc, message):
    obj = make()
    before = keep(obj)
    with pytest.raises(exc) as e:
        setattr(obj, attr, bad)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value).startswith(message)
    assert keep(obj) == before
    # Not left borrowed: a setter and a comparison still work.
    setattr(obj, attr, GOOD_VALUE[attr])
    assert getattr(obj, attr) == GOOD_VALUE[attr]
    assert obj == obj


LENIENT_SEQUENCES = [
    ("__len__ raises", Seq(["a", "b"], len_exc=Boom("len"))),
    ("__len__ raises OverflowError", Seq(["a", "b"], len_exc=OverflowError("len"))),
    ("__len__ says 2**62", Seq(["a", "b"], length=2**62)),
    ("__len__ says 0", Seq(["a", "b"], length=0)),
]


@pytest.mark.parametrize("desc, seq", LENIENT_SEQUENCES, ids=[c[0] for c in LENIENT_SEQUENCES])
def test_the_length_is_only_a_hint(desc, seq):
    # Items are taken by iteration, which ends at the IndexError.
    seq.items = ["a", "b"]
    d = DotSeparated("1")
    d.parts = seq
    assert d.parts == ["a", "b"]
    s = SemVer("1.2.3")
    s.rc = seq
    assert str(s) == "1.2.3-a.b"
    assert DotSeparated(parts=seq).parts == ["a", "b"]


# (description, class, keywords, exception, message start or None)
KEYWORD_CASES = [
    ("major 2**64", SemVer, dict(major=2**64, minor=0, patch=0), OverflowError, None),
    (
        "minor 2**32",
        SemVer,
        dict(major=0, minor=2**32, patch=0),
        OverflowError,
        "out of range integral type conversion attempted",
    ),
    ("patch -1", SemVer, dict(major=0, minor=0, patch=-1), OverflowError, None),
    ("major __index__ raises", SemVer, dict(major=RaisingIndex(Boom("i")), minor=0, patch=0), Boom, "i"),
    (
        "major __index__ raises TypeError (no prefix)",
        SemVer,
        dict(major=RaisingIndex(TypeError("t")), minor=0, patch=0),
        TypeError,
        "t",
    ),
    ("rc item raises", SemVer, dict(major=0, minor=0, patch=0, rc=Seq(["a", "b"], fail_at=0)), Boom, "item"),
    ("meta __iter__ raises", SemVer, dict(major=0, minor=0, patch=0, meta=IterRaises()), Boom, "iter"),
    (
        "rc item not a str (no prefix)",
        SemVer,
        dict(major=0, minor=0, patch=0, rc=[1]),
        TypeError,
        "'int' object cannot be converted to 'PyString'",
    ),
    ("key with a lone surrogate", SemVer, {"major": 0, "minor": 0, "patch": 0, "\udc80": 1}, UnicodeEncodeError, None),
    ("parts item raises", DotSeparated, dict(parts=Seq(["a"], fail_at=0)), Boom, "item"),
    ("parts key with a lone surrogate", DotSeparated, {"parts": [], "\ud800": 1}, UnicodeEncodeError, None),
    (
        "parts 1 MiB of items, one bad at the end",
        DotSeparated,
        dict(parts=["a"] * MiB + [None]),
        TypeError,
        "'NoneType' object cannot be converted to 'PyString'",
    ),
    ("value lone surrogate", Other, dict(value="\udfff"), UnicodeEncodeError, None),
    ("value key with a lone surrogate", Other, {"value": "x", "\udfff": 1}, UnicodeEncodeError, None),
]


@pytest.mark.parametrize("desc, cls, kwargs, exc, message", KEYWORD_CASES, ids=[c[0] for c in KEYWORD_CASES])
def test_bad_keywords_raise_their_exception(desc, cls, kwargs, exc, message):
    with pytest.raises(exc) as e:
        cls(**kwargs)
    assert type(e.value) is exc
    if message is not None:
        assert str(e.value).startswith(message)


def test_keyword_values_keep_every_character():
    odd = ["", "\x00", "a\x00b", "é", "\U0010ffff", "x" * MiB] + list(TERMINATORS.values())
    d = DotSeparated(parts=odd)
    assert d.parts == odd
    assert str(d) == ".".join(odd)
    s = SemVer(major=2**32 - 1, minor=True, patch=GoodIndex(), rc=odd, meta=tuple(odd))
    assert (s.major, s.minor, s.patch) == (2**32 - 1, 1, 7)
    assert s.rc == odd and s.meta == odd
    for text in odd:
        o = Other(value=text)
        assert o.value == text and str(o) == text
        o.value = text + "\x00"
        assert o.value == text + "\x00"


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
def test_type_name_failures_pass_through(cls):
    with pytest.raises(Boom):
        cls(NoName())


@pytest.mark.parametrize("cls", [Version, DotSeparated], ids=ids)
def test_a_type_name_that_is_no_str_is_a_type_error(cls):
    with pytest.raises(TypeError) as e:
        cls(IntName())
    assert "'PyString'" in str(e.value)


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
@pytest.mark.parametrize(
    "other",
    [2**64, -1, NoName(), IntName(), RaisingIndex(Boom()), Seq([], fail_at=0)],
    ids=["2**64", "-1", "NoName", "IntName", "RaisingIndex", "Seq"],
)
def test_comparison_with_odd_objects_never_raises_for_equality(cls, other):
    v = cls("_x" if cls is Other else "1.2.3")
    assert (v == other) is False
    assert (v != other) is True
    with pytest.raises(TypeError):
        v < other


@pytest.mark.parametrize(
    "cls, src",
    [
        (SemVer, Version("1.2")),
        (DotSeparated, Version("1.2.3")),
        (Other, Version("1.2")),
        (SemVer, DotSeparated("1")),
        (Other, SemVer("1.2.3")),
    ],
    ids=[
        "SemVer<-Version(dot)",
        "DotSeparated<-Version(semver)",
        "Other<-Version(dot)",
        "SemVer<-DotSeparated",
        "Other<-SemVer",
    ],
)
def test_a_refused_copy_leaves_the_source_free(cls, src):
    before = repr(src)
    with pytest.raises(TypeError):
        cls(src)
    assert repr(src) == before and src == src
    if not isinstance(src, Version):
        setattr(
            src, "parts" if isinstance(src, DotSeparated) else "major", ["9"] if isinstance(src, DotSeparated) else 9
        )
    assert Version(src) == Version(src)


def plain(text):
    return re.sub(r"\x1b\[[0-9;]*m", "", text)


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
@pytest.mark.parametrize("text", ["a\x00b c", "\x00", "1.2.3\x00+x", "_\x00"], ids=["inside", "alone", "after", "tail"])
def test_a_report_keeps_everything_after_a_nul(cls, text):
    with pytest.raises(RuntimeError) as e:
        cls(text)
    message = plain(str(e.value))
    assert " 1 │ " + text.rstrip() in message
    assert message.endswith("╯\n")


@pytest.mark.parametrize(
    "make",
    [
        lambda x: Version(x),
        lambda x: SemVer(x),
        lambda x: setattr(DotSeparated("1"), "parts", x),
        lambda x: setattr(SemVer("1.2.3"), "rc", x),
        lambda x: vorel.test_function(x),
    ],
    ids=["Version", "SemVer", "parts", "rc", "test_function"],
)
def test_type_names_with_nul_stay_whole(make):
    class NulNameMeta(type):
        def __getattribute__(cls, name):
            if name in ("__name__", "__qualname__"):
                return "Na\x00me"
            return super().__getattribute__(name)

    class Odd(metaclass=NulNameMeta):
        pass

    with pytest.raises(TypeError) as e:
        make(Odd())
    assert "'Na\x00me'" in str(e.value)


class NamedMeta(type):
    def __getattribute__(cls, name):
        if name in ("__name__", "__qualname__"):
            return type.__getattribute__(cls, "shown_name")
        return super().__getattribute__(name)


def named(name):
    return NamedMeta("Named", (), {"shown_name": name})()


# Messages of every character width, short and long: each is the very str
# that Python makes of its text, so that it compares and hashes alike.
@pytest.mark.parametrize(
    "make, piece",
    [
        (lambda: Version(), "Version() requires arguments"),  # ASCII
        (lambda: SemVer(named("Caf\xe9")), "Caf\xe9"),  # Latin-1
        (lambda: SemVer(named("\u0100" * 3000)), "\u0100" * 3000),  # two bytes, long
        (lambda: Version("1 \u65e5"), "\u65e5"),  # a report: two bytes
        # the bounds of the three-byte forms, around the leads E0 and ED
        (lambda: Version("1 \u0800\u0fff\u1000\ud7ff\ue000\uffff"), "\u0800\u0fff\u1000\ud7ff\ue000\uffff"),
        (lambda: Version("1 \U0001d11e"), "\U0001d11e"),  # four bytes
        (lambda: Version("\xe9 " + "x" * 3000), "\xe9 " + "x" * 3000),  # long report
        (lambda: Version("1\x00 \x7f\u0085"), "1\x00 \x7f"),  # NUL and controls
    ],
    ids=["ascii", "latin-1", "two-byte-long", "report", "three-byte-bounds", "astral", "long-report", "controls"],
)
def test_messages_are_canonical_strs(make, piece):
    with pytest.raises(Exception) as e:
        make()
    message = str(e.value)
    assert piece in message
    again = message.encode("utf-8").decode("utf-8")
    assert message == again and hash(message) == hash(again)
    assert max(map(ord, message)) == max(map(ord, again))
