"""SemVer, DotSeparated and Other: construction, properties, comparison and
text forms. The three share one construction protocol, so most tables run
over all three classes."""

import sys

import pytest

import vorel

V = vorel.package.version
SemVer, DotSeparated, Other, Version = V.SemVer, V.DotSeparated, V.Other, V.Version

# Per class: a text that parses, a Version text of the same kind, one of
# another kind and a property with a valid new value.
KINDS = {
    SemVer: dict(
        text="1.2.3-rc.1+b.5",
        version="1.2.3",
        foreign="1.2",
        prop="rc",
        new=["x"],
    ),
    DotSeparated: dict(
        text="1.2",
        version="1.2",
        foreign="1.2.3",
        prop="parts",
        new=["9"],
    ),
    Other: dict(
        text="abc",
        version="_abc",
        foreign="abc",
        prop="value",
        new="xyz",
    ),
}
ALL = list(KINDS)
ids = lambda cls: cls.__name__  # noqa: E731
# Each class with each other one: (made, given) is made(given instance).
CROSS = [(made, given) for made in ALL for given in ALL if made is not given]
cross_ids = ["%s-from-%s" % (made.__name__, given.__name__) for made, given in CROSS]


def raises(exc, message, call):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
    return info.value


# --- construction -----------------------------------------------------------


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_constructor_precedence_and_messages(cls):
    name = cls.__name__
    both = "Constructor expects *args or **kwargs, but not both"
    # Keywords with positionals wins over everything, even an empty mapping
    # and an argument count that would otherwise panic.
    raises(TypeError, both, lambda: cls(KINDS[cls]["text"], x=1))
    raises(TypeError, both, lambda: cls(KINDS[cls]["text"], **{}))
    raises(TypeError, both, lambda: cls(1, 2, x=3))
    raises(ValueError, name + "() requires arguments", lambda: cls())
    for arg, type_name in [(None, "NoneType"), (5, "int"), (b"1.2.3", "bytes"), (1.5, "float")]:
        raises(TypeError, "Cannot construct %s from type '%s'" % (name, type_name), lambda: cls(arg))


@pytest.mark.parametrize("cls,source", CROSS, ids=cross_ids)
def test_instance_of_another_class_names_its_type(cls, source):
    arg = source(KINDS[source]["text"])
    raises(TypeError, "Cannot construct %s from type '%s'" % (cls.__name__, source.__name__), lambda: cls(arg))


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_version_of_another_kind(cls):
    version = Version(KINDS[cls]["foreign"])
    raises(TypeError, "Expected %s; found %r" % (cls.__name__, version), lambda: cls(version))
    assert repr(version).startswith("Version::")


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_text_that_does_not_parse(report_sources, cls):
    bad = {SemVer: "1.2", DotSeparated: "1..2", Other: "a b"}[cls]
    with pytest.raises(RuntimeError) as info:
        cls(bad)
    # The report names the parser of this class, so the right one ran.
    assert report_sources[cls] in str(info.value)
    assert str(info.value).startswith("Error")


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_text_without_utf8_form(cls):
    with pytest.raises(UnicodeEncodeError):
        cls("\ud800")


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_str_subclass_is_parsed(cls):
    class Text(str):
        pass

    assert cls(Text(KINDS[cls]["text"])) == cls(KINDS[cls]["text"])


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_copies_are_independent(cls):
    kind = KINDS[cls]
    prop, new = kind["prop"], kind["new"]

    source = cls(kind["text"])
    copy = cls(source)
    assert copy is not source and copy == source
    setattr(copy, prop, new)
    assert getattr(source, prop) == getattr(cls(kind["text"]), prop)

    version = Version(kind["version"])
    from_version = cls(version)
    assert from_version == cls(kind["version"])
    setattr(from_version, prop, new)
    assert str(version) == kind["version"]


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_two_positional_arguments_panic(cls, panic_type):
    assert not issubclass(panic_type, Exception)
    # No argument is looked at, not even ones no case would take.
    for args in [("1", "2"), (object(), object(), object())]:
        try:
            try:
                cls(*args)
            except Exception:  # noqa: BLE001 - must not catch it
                pytest.fail("the panic exception was caught as an Exception")
        except panic_type as e:
            assert str(e) == "not yet implemented"
        else:
            pytest.fail("no panic")


def test_panic_report_goes_to_stderr(py):
    result = py("""
        import vorel
        V = vorel.package.version
        for cls in (V.SemVer, V.DotSeparated, V.Other):
            try:
                try:
                    cls("1", "2")
                except Exception:
                    print("caught as Exception")
            except BaseException as e:
                print(type(e).__bases__[0].__name__, e)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode().splitlines() == ["BaseException not yet implemented"] * 3
    assert result.stderr.decode().count("not yet implemented") >= 3


# --- keyword forms ------------------------------------------------------------


class Index:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n


OK_KEYWORDS = [
    (SemVer, dict(major=1, minor=2, patch=3), "1.2.3", "SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }"),
    (
        SemVer,
        dict(major=1, minor=2, patch=3, rc=[]),
        "1.2.3-",
        "SemVer { major: 1, minor: 2, patch: 3, rc: Some([]), meta: None }",
    ),
    (SemVer, dict(major=1, minor=2, patch=3, rc=["a.b", ""]), "1.2.3-a.b.", None),
    (SemVer, dict(meta=("x", "y"), rc=None, patch=0, minor=0, major=4294967295), "4294967295.0.0+x.y", None),
    (SemVer, dict(major=True, minor=2, patch=3), "1.2.3", None),
    (SemVer, dict(major=Index(7), minor=2, patch=3), "7.2.3", None),
    (DotSeparated, dict(parts=["a.b", ""]), "a.b.", 'DotSeparated { parts: ["a.b", ""] }'),
    (DotSeparated, dict(parts=("1", "2")), "1.2", None),
    (DotSeparated, dict(parts=[]), "", "DotSeparated { parts: [] }"),
    (Other, dict(value="1.2.3"), "1.2.3", 'Other { value: "1.2.3" }'),
    (Other, dict(value=""), "", 'Other { value: "" }'),
    (Other, dict(value="a b"), "a b", None),
]


@pytest.mark.parametrize("cls,kwargs,text,debug", OK_KEYWORDS)
def test_keyword_form_takes_values_unchecked(cls, kwargs, text, debug):
    made = cls(**kwargs)
    assert str(made) == text
    if debug is not None:
        assert repr(made) == debug


NUMS = dict(major=1, minor=2, patch=3)
FAILING_KEYWORDS = [
    # missing field wins over an unknown key
    (SemVer, {}, TypeError, "Missing required keyword argument 'major'"),
    (SemVer, dict(foo=1), TypeError, "Missing required keyword argument 'major'"),
    (SemVer, dict(major=1, minor=2, foo=1), TypeError, "Missing required keyword argument 'patch'"),
    (SemVer, dict(NUMS, foo=1), ValueError, "'foo' is an invalid keyword argument for SemVer()"),
    (SemVer, dict(NUMS, Major=1), ValueError, "'Major' is an invalid keyword argument for SemVer()"),
    # conversions carry no argument prefix here and win over an unknown key
    (SemVer, dict(NUMS, major=None, foo=1), TypeError, None),
    (SemVer, dict(NUMS, patch=4294967296), OverflowError, "out of range integral type conversion attempted"),
    (SemVer, dict(NUMS, rc="abc", foo=1), TypeError, None),
    (SemVer, dict(NUMS, meta=[1]), TypeError, "'int' object cannot be converted to 'PyString'"),
    (DotSeparated, {}, ValueError, "invalid input to argument 'parts'"),
    (DotSeparated, dict(x=1), ValueError, "invalid input to argument 'parts'"),
    (DotSeparated, dict(parts=["1"], x=1), ValueError, "'x' is an invalid keyword argument for DotSeparated()"),
    (DotSeparated, dict(parts="1.2"), TypeError, None),
    (DotSeparated, dict(parts=None), TypeError, "'NoneType' object cannot be converted to 'Sequence'"),
    (DotSeparated, dict(parts=["1", 2], x=1), TypeError, "'int' object cannot be converted to 'PyString'"),
    (Other, {}, ValueError, "invalid input to argument 'value'"),
    (Other, dict(val="x"), ValueError, "invalid input to argument 'value'"),
    (Other, dict(value="x", extra=1), ValueError, "'extra' is an invalid keyword argument for Other()"),
    (Other, dict(value=1, extra=2), TypeError, "'int' object cannot be converted to 'PyString'"),
]


@pytest.mark.parametrize("cls,kwargs,exc,message", FAILING_KEYWORDS)
def test_keyword_form_failures(cls, kwargs, exc, message):
    with pytest.raises(exc) as info:
        cls(**kwargs)
    assert type(info.value) is exc
    assert not str(info.value).startswith("argument ")
    if message is not None:
        assert str(info.value) == message


# --- properties ---------------------------------------------------------------


@pytest.mark.parametrize(
    "cls,text,prop,expected",
    [
        (SemVer, "1.2.3-rc.1+b.5", "major", 1),
        (SemVer, "1.2.3-rc.1+b.5", "minor", 2),
        (SemVer, "1.2.3-rc.1+b.5", "patch", 3),
        (SemVer, "1.2.3-rc.1+b.5", "rc", ["rc", "1"]),
        (SemVer, "1.2.3-rc.1+b.5", "meta", ["b", "5"]),
        (SemVer, "1.2.3", "rc", None),
        (SemVer, "1.2.3", "meta", None),
        (DotSeparated, "1.2", "parts", ["1", "2"]),
        (DotSeparated, "", "parts", []),
        (Other, "abc", "value", "abc"),
    ],
)
def test_getters(cls, text, prop, expected):
    assert getattr(cls(text), prop) == expected


@pytest.mark.parametrize(
    "cls,text,prop",
    [
        (SemVer, "1.2.3-rc.1+b.5", "rc"),
        (SemVer, "1.2.3-rc.1+b.5", "meta"),
        (DotSeparated, "1.2", "parts"),
    ],
)
def test_list_getters_return_fresh_lists(cls, text, prop):
    made = cls(text)
    first = getattr(made, prop)
    first.append("extra")
    first[0] = "changed"
    second = getattr(made, prop)
    assert second is not first
    assert second == getattr(cls(text), prop)
    assert str(made) == text


@pytest.mark.parametrize(
    "parts",
    [
        [],
        [""],
        ["", ""],
        ["a"],
        ["1", "10", "x-y"],
        ["a.b", "c"],
        ["\u00e9", "x"],
        ["\x00", "\U0010ffff", ""],
        ["a-part-longer-than-any-small-string-buffer" * 3],
    ],
    ids=repr,
)
def test_list_getters_give_back_the_stored_strings(parts):
    assert DotSeparated(parts=parts).parts == parts
    made = SemVer(major=1, minor=2, patch=3, rc=parts, meta=tuple(parts))
    assert made.rc == parts
    assert made.meta == parts
    assert all(type(p) is str for p in made.rc)


@pytest.mark.parametrize(
    "cls,text,prop,new,expected_text",
    [
        (SemVer, "1.2.3", "major", 4294967295, "4294967295.2.3"),
        (SemVer, "1.2.3", "minor", 0, "1.0.3"),
        (SemVer, "1.2.3", "patch", True, "1.2.1"),
        (SemVer, "1.2.3-rc", "rc", None, "1.2.3"),
        (SemVer, "1.2.3", "rc", ("a.b", ""), "1.2.3-a.b."),
        (SemVer, "1.2.3", "meta", [], "1.2.3+"),
        (SemVer, "1.2.3+x", "meta", None, "1.2.3"),
        (DotSeparated, "1.2", "parts", [], ""),
        (DotSeparated, "1.2", "parts", ("", "x y"), ".x y"),
        (Other, "abc", "value", "x y", "x y"),
    ],
)
def test_setters_replace_the_field(cls, text, prop, new, expected_text):
    made = cls(text)
    setattr(made, prop, new)
    assert str(made) == expected_text


class RaisingIndex:
    def __index__(self):
        raise ValueError("no index")


GOOD = {"major": 7, "minor": 7, "patch": 7, "rc": ["x"], "meta": ["x"], "parts": ["9"], "value": "xyz"}

SETTER_FAILURES = [
    # TypeErrors get the parameter name; other exceptions pass unchanged
    (SemVer, "major", "1", TypeError, "argument 'new_major': 'str' object cannot be interpreted as an integer"),
    (SemVer, "minor", None, TypeError, "argument 'new_minor': 'NoneType' object cannot be interpreted as an integer"),
    (SemVer, "patch", 4294967296, OverflowError, "out of range integral type conversion attempted"),
    (SemVer, "major", Index(4294967296), OverflowError, "out of range integral type conversion attempted"),
    (SemVer, "major", -1, OverflowError, None),
    (SemVer, "major", 2**64, OverflowError, None),
    (SemVer, "major", RaisingIndex(), ValueError, "no index"),
    (SemVer, "rc", "abc", TypeError, None),
    (SemVer, "meta", {"a"}, TypeError, "argument 'new_meta': 'set' object cannot be converted to 'Sequence'"),
    (DotSeparated, "parts", 5, TypeError, "argument 'new_parts': 'int' object cannot be converted to 'Sequence'"),
    (
        DotSeparated,
        "parts",
        ["1", 2],
        TypeError,
        "argument 'new_parts': 'int' object cannot be converted to 'PyString'",
    ),
    (DotSeparated, "parts", ["\ud800"], UnicodeEncodeError, None),
    (Other, "value", 1, TypeError, "argument 'new_value': 'int' object cannot be converted to 'PyString'"),
    (Other, "value", "\ud800", UnicodeEncodeError, None),
]


@pytest.mark.parametrize("cls,prop,bad,exc,message", SETTER_FAILURES)
def test_failed_setter_leaves_the_instance_usable(cls, prop, bad, exc, message):
    made = cls(KINDS[cls]["text"])
    before = getattr(made, prop)
    with pytest.raises(exc) as info:
        setattr(made, prop, bad)
    assert type(info.value) is exc
    if message is not None:
        assert str(info.value) == message
    if exc is TypeError:
        assert str(info.value).startswith("argument 'new_%s': " % prop)
        assert info.value.__cause__ is None
    else:
        assert not str(info.value).startswith("argument ")
    assert getattr(made, prop) == before
    # The borrow is free again: a setter and a self-comparison still work.
    setattr(made, prop, GOOD[prop])
    assert getattr(made, prop) == GOOD[prop]
    assert made == made


def test_number_setter_takes_index_objects():
    made = SemVer("1.2.3")
    made.major = Index(7)
    assert made.major == 7


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_delete_property(cls):
    made = cls(KINDS[cls]["text"])
    prop = KINDS[cls]["prop"]
    raises(AttributeError, "can't delete attribute", lambda: delattr(made, prop))
    assert str(made) == KINDS[cls]["text"]


class ReadsWhileConverting(list):
    """A sequence whose conversion reads the instance being assigned to."""

    def __init__(self, target, items):
        super().__init__(items)
        self.target = target

    def __iter__(self):
        self.seen = str(self.target)
        return super().__iter__()


class IndexReadsTarget:
    def __init__(self, target, n):
        self.target, self.n = target, n

    def __index__(self):
        self.seen = str(self.target)
        return self.n


@pytest.mark.parametrize(
    "cls,prop,make,expected",
    [
        (SemVer, "major", lambda t: IndexReadsTarget(t, 9), "9.2.3"),
        (SemVer, "rc", lambda t: ReadsWhileConverting(t, ["x"]), "1.2.3-x"),
        (DotSeparated, "parts", lambda t: ReadsWhileConverting(t, ["x"]), "x"),
    ],
)
def test_setter_converts_before_taking_the_instance(cls, prop, make, expected):
    made = cls({SemVer: "1.2.3", DotSeparated: "1.2"}[cls])
    value = make(made)
    setattr(made, prop, value)
    assert value.seen == {SemVer: "1.2.3", DotSeparated: "1.2"}[cls]
    assert str(made) == expected


@pytest.mark.parametrize(
    "cls,names",
    [
        (SemVer, {"major", "minor", "patch", "rc", "meta"}),
        (DotSeparated, {"parts"}),
        (Other, {"value"}),
    ],
)
def test_property_descriptors(cls, names):
    found = {n for n, d in vars(cls).items() if type(d).__name__ == "getset_descriptor" and not n.startswith("__")}
    assert found == names
    assert all(vars(cls)[n].__doc__ == "" for n in names)


# --- comparison ---------------------------------------------------------------

ORDERED = [
    # (class, lower, higher): a strict order, checked with all six operators
    (SemVer, "1.2.3-rc", "1.2.3"),
    (SemVer, "1.2.3-10", "1.2.3-9"),  # parts compare as bytes
    (SemVer, "1.2.3", "1.2.4"),
    (SemVer, "1.9.9", "2.0.0"),
    (DotSeparated, "1.10", "1.9"),
    (DotSeparated, "1.2", "1.2.0"),
    (DotSeparated, "", "0"),
    (Other, "B", "a"),
    (Other, "ab", "abc"),
    (Other, "z", "é"),
]


@pytest.mark.parametrize("cls,low,high", ORDERED)
def test_order(cls, low, high):
    a, b = cls(low), cls(high)
    assert (a < b, a <= b, a == b, a != b, a > b, a >= b) == (True, True, False, True, False, False)
    assert (b < a, b <= a, b == a, b != a, b > a, b >= a) == (False, False, False, True, True, True)


@pytest.mark.parametrize(
    "a,b",
    [
        (SemVer("1.2.3"), SemVer("1.2.3+build")),  # meta takes no part
        (SemVer("1.2.3-a.b"), SemVer(major=1, minor=2, patch=3, rc=["a", "b"], meta=["m"])),
        (DotSeparated("1.2"), DotSeparated(parts=["1", "2"])),
        (Other("abc"), Other(value="abc")),
    ],
)
def test_equal_values(a, b):
    assert (a == b, a != b, a < b, a <= b, a > b, a >= b) == (True, False, False, True, False, True)


def test_present_empty_rc_is_below_absent_rc():
    assert SemVer(major=1, minor=2, patch=3, rc=[]) < SemVer("1.2.3")


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_instance_compared_with_itself(cls):
    x = cls(KINDS[cls]["text"])
    assert (x == x, x != x, x < x, x <= x, x > x, x >= x) == (True, False, False, True, False, True)
    # Both shared borrows were released: a setter still succeeds.
    setattr(x, KINDS[cls]["prop"], KINDS[cls]["new"])


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_other_operands_are_not_compared(cls):
    kind = KINDS[cls]
    x = cls(kind["version"])
    others = [Version(kind["version"]), kind["version"], 5, None]
    others += [c(KINDS[c]["text"]) for c in ALL if c is not cls]
    for other in others:
        assert (x == other, x != other, other == x) == (False, True, False)
        for op in ("<", "<=", ">", ">="):
            with pytest.raises(TypeError):
                eval("x %s other" % op)


# --- text forms and the class -------------------------------------------------


@pytest.mark.parametrize(
    "cls,text,debug",
    [
        (SemVer, "1.2.3", "SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }"),
        (
            SemVer,
            "v1.2.3-rc.1+b.5",
            'SemVer { major: 1, minor: 2, patch: 3, rc: Some(["rc", "1"]), meta: Some(["b", "5"]) }',
        ),
        (DotSeparated, "1.2", 'DotSeparated { parts: ["1", "2"] }'),
        (DotSeparated, "", "DotSeparated { parts: [] }"),
        (Other, "abc", 'Other { value: "abc" }'),
        (Other, "été", 'Other { value: "été" }'),
    ],
)
def test_text_forms(cls, text, debug):
    made = cls(text)
    assert repr(made) == debug
    assert str(made) == text.lstrip("v")


def test_debug_form_quotes_strings_given_by_python():
    assert repr(Other(value='a"b')) == 'Other { value: "a\\"b" }'
    assert repr(DotSeparated(parts=["\n"])) == 'DotSeparated { parts: ["\\n"] }'


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_failed_copy_from_version_releases_it(cls):
    version = Version(KINDS[cls]["foreign"])
    with pytest.raises(TypeError):
        cls(version)
    assert version == version
    assert Version(version) == version


@pytest.mark.parametrize("target,cls", CROSS, ids=cross_ids)
def test_failed_copy_leaves_source_usable(cls, target):
    source = cls(KINDS[cls]["text"])
    with pytest.raises(TypeError):
        target(source)
    setattr(source, KINDS[cls]["prop"], KINDS[cls]["new"])
    assert source == source


@pytest.mark.parametrize("cls", ALL, ids=ids)
def test_instances_are_unhashable(cls):
    with pytest.raises(TypeError):
        hash(cls(KINDS[cls]["text"]))


@pytest.mark.parametrize(
    "cls,value_bytes",
    [(Version, 40), (SemVer, 32), (DotSeparated, 16), (Other, 40)],
    ids=lambda x: getattr(x, "__name__", str(x)),
)
def test_instances_stay_small(cls, value_bytes):
    # Every value pays for its record: on 64-bit builds the value and the
    # borrow flag take at most this much beyond the object header.
    if sys.maxsize < 2**32:
        pytest.skip("sizes are for 64-bit builds")
    assert cls.__basicsize__ - object.__basicsize__ <= value_bytes
