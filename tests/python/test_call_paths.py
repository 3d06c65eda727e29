"""The ways into a constructor and the str objects the text forms make.

Version answers a call by vectorcall, the other classes through their
Py_tp_new slot only; either way each must act as its __new__ does, for every
kind of argument and every error."""

import functools
import inspect
import sys

import pytest

import vorel

V = vorel.package.version
Version, SemVer, DotSeparated, Other = V.Version, V.SemVer, V.DotSeparated, V.Other


class Str(str):
    pass


class Key(str):
    """A keyword whose str() is its own: the message must use that."""

    def __str__(self):
        return "key!"


def outcome(make):
    try:
        made = make()
    except BaseException as e:  # the panic exception is no Exception
        return ("raised", type(e), str(e))
    return ("made", type(made), repr(made), str(made))


def literal(cls, args, kwargs):
    """cls(a0, a1, ..., key=...) as the source would spell it: a call with
    its keyword names in the call itself."""
    names = {"cls": cls, "kwargs": kwargs}
    spelled = []
    for i, arg in enumerate(args):
        names["a%d" % i] = arg
        spelled.append("a%d" % i)
    spelled += ["%s=kwargs[%r]" % (key, key) for key in kwargs or {}]
    return eval("cls(%s)" % ", ".join(spelled), names)


def call(cls, args, kwargs):
    return cls(*args) if kwargs is None else cls(*args, **kwargs)


# kwargs None: no keyword syntax at all; {}: an empty mapping handed over.
COMMON = [
    (("1.2.3",), None),
    (("1.2",), None),
    (("abc",), None),
    (("",), None),
    (("a b",), None),  # parse error
    (("1..2",), None),
    (("1.\ud800",), None),  # no UTF-8 form
    ((Str("1.2"),), None),
    ((SemVer("1.2.3"),), None),
    ((DotSeparated("1.2"),), None),
    ((Other("abc"),), None),
    ((Version("1.2.3"),), None),
    ((Version("1.2"),), None),
    ((Version("abc_"),), None),
    ((5,), None),
    ((None,), None),
    ((b"1.2.3",), None),
    ((), None),
    ((), {}),
    (("1.2.3",), {}),
    (("1.2.3",), {"x": 1}),
    ((), {"x": 1}),
    ((), {"y": 1, "x": 2}),
    (("1", "2"), None),
    (("1", "2"), {"x": 1}),
]
KEYWORD_FORMS = [
    ((), {"major": 1, "minor": 2, "patch": 3, "rc": ["a"]}),
    ((), {"major": 1, "minor": 2}),
    ((), {"parts": ["1", "2"]}),
    ((), {"parts": ["1"], "value": "x"}),
    ((), {"value": "abc"}),
]
CASES = [
    (cls, args, kwargs) for cls in (Version, SemVer, DotSeparated, Other) for args, kwargs in COMMON + KEYWORD_FORMS
]


def case_id(case):
    cls, args, kwargs = case
    return "%s%r%s" % (cls.__name__, args, "" if kwargs is None else " **%r" % (kwargs,))


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_every_way_in_acts_as_new(case):
    cls, args, kwargs = case
    expected = outcome(lambda: call(cls.__new__, (cls,) + args, kwargs))
    ways = {
        "call": lambda: call(cls, args, kwargs),
        "type.__call__": lambda: call(type.__call__, (cls,) + args, kwargs),
    }
    # These hand over no mapping when it is empty; that only Version treats
    # as no keywords at all.
    if cls is Version or kwargs is None or kwargs:
        ways["literal"] = lambda: literal(cls, args, kwargs)
        ways["partial"] = lambda: call(functools.partial(cls, *args), (), kwargs)
        ways["partial of the keywords"] = lambda: functools.partial(cls, **(kwargs or {}))(*args)
    if len(args) == 1 and kwargs is None:
        ways["map"] = lambda: next(map(cls, args))
    for name, way in ways.items():
        assert outcome(way) == expected, name


def test_unexpected_keyword_names_the_first_by_its_str():
    message = "Version.__new__() got an unexpected keyword argument '%s'"
    for make in [
        lambda: Version(**{Key("k"): 1}),
        lambda: Version("1", **{Key("k"): 1, "b": 2}),
        lambda: Version.__new__(Version, **{Key("k"): 1}),
    ]:
        with pytest.raises(TypeError) as info:
            make()
        assert str(info.value) == message % "key!"


def test_instances_made_by_each_way_are_independent_and_free():
    source = Version("1.2.3-rc.1")
    made = [
        Version(source),
        Version.__new__(Version, source),
        type.__call__(Version, source),
        next(map(Version, [source])),
    ]
    assert all(type(v) is Version and v == source and v is not source for v in made)
    assert len({id(v) for v in made}) == len(made)
    # Every borrow was released: a setter of the source's kind would refuse otherwise.
    s = SemVer("1.2.3")
    Version(s)
    s.major = 4
    assert str(s) == "4.2.3"


def first_recursion_error(call):
    """The depth and message of the first RecursionError met while nesting
    Python frames, each of which makes the call once."""

    def probe(depth):
        try:
            call()
        except RecursionError as e:
            return ("in the call", depth, str(e))
        try:
            return probe(depth + 1)
        except RecursionError as e:
            return ("in Python", depth, str(e))

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(200 + len(inspect.stack(0)))  # 200 above the frames of the test run
    try:
        return probe(0)
    finally:
        sys.setrecursionlimit(limit)


def test_recursion_limit_is_met_where_a_call_through_the_slot_meets_it():
    # SemVer is called through type(), which guards the slot's call; the
    # vectorcall of Version must fail at the same depth with the same text.
    through_slot = first_recursion_error(lambda: SemVer("1.2.3"))
    assert first_recursion_error(lambda: Version("1.2.3")) == through_slot


def test_new_and_init_set_from_python_are_honoured(py):
    result = py("""
        import vorel
        V = vorel.package.version
        seen = []
        V.Version.__init__ = lambda self, *args, **kwargs: seen.append((str(self), args, kwargs))
        V.Version("1.2.3")
        V.Version("1.2", **{})
        try:
            V.Version(x=1)
        except TypeError as e:
            seen.append(str(e))
        del V.Version.__init__
        V.Version("1.2.4")
        print(seen)
        V.Version.__new__ = staticmethod(lambda cls, *args, **kwargs: ("made", args, kwargs))
        print(V.Version("9", key=2))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode().splitlines() == [
        "[('1.2.3', ('1.2.3',), {}), ('1.2', ('1.2',), {}), "
        "\"Version.__new__() got an unexpected keyword argument 'x'\"]",
        "('made', ('9',), {'key': 2})",
    ]


# --- text forms --------------------------------------------------------------


def test_text_forms_give_the_interpreters_own_str():
    # One character and the empty text are the interpreter's cached objects,
    # as a str decoded from UTF-8 would be.
    assert str(DotSeparated("7")) is chr(55)
    assert str(DotSeparated("")) == ""
    assert str(Version("")) == ""
    for made in [str(SemVer("1.2.3")), repr(Other("abc")), str(Other("ébc")), repr(Other("ébc"))]:
        assert type(made) is str
        assert made == made.encode("utf-8").decode("utf-8")
    assert str(Other("ébc")) == "ébc"
    assert str(Other("ébc")).isascii() is False
    assert str(SemVer("1.2.3")).isascii() is True


@pytest.mark.parametrize(
    "parts",
    [
        ["x" * 300],
        ["a" * 7] * 40,  # past the buffer partway through
        ["é" * 100, "b" * 200],
        [str(i) for i in range(100)],
    ],
)
def test_long_text_forms(parts):
    value = DotSeparated(parts=parts)
    assert str(value) == ".".join(parts)
    assert repr(value) == "DotSeparated { parts: [%s] }" % ", ".join('"%s"' % p for p in parts)
    text = "-".join(parts)
    assert str(Other(value=text)) == text
    assert repr(Other(value=text)) == 'Other { value: "%s" }' % text
