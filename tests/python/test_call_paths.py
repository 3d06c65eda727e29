"""The ways into a constructor and the str objects the text forms make.

Version answers a call by vectorcall, the other classes through their
Py_tp_new slot only; every way in must act as the slot does on the packs that
way hands it, for every kind of argument and every error."""

import ctypes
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


# Each way in, given the class, the positional arguments and the keyword
# mapping (None: no keyword syntax at all).
WAYS = {
    "__new__": lambda cls, args, kwargs: call(cls.__new__, (cls,) + args, kwargs),
    "call": call,
    "type.__call__": lambda cls, args, kwargs: call(type.__call__, (cls,) + args, kwargs),
    "literal": literal,
    "partial": lambda cls, args, kwargs: call(functools.partial(cls, *args), (), kwargs),
    "partial of the keywords": lambda cls, args, kwargs: functools.partial(cls, **(kwargs or {}))(*args),
    "map": lambda cls, args, kwargs: next(map(cls, args)),  # one argument, no keywords
}


def takes(way, args, kwargs):
    return way != "map" or (len(args) == 1 and kwargs is None)


# What the Py_tp_new slot of a class without a vectorcall receives when a way
# is handed an empty keyword mapping: the mapping, or none at all. Each entry
# holds from the version it names to the next. A mapping with keys always
# arrives, and no keywords always arrive as none.
EMPTY, NONE = "the empty mapping", "no mapping"
EMPTY_MAPPING_REACHES = {
    # From 3.15 __new__ takes its arguments by vectorcall, where no keyword
    # names is no mapping.
    "__new__": {(3, 9): EMPTY, (3, 15): NONE},
    "call": {(3, 9): EMPTY},
    "type.__call__": {(3, 9): EMPTY},
    "literal": {(3, 9): NONE},  # no keyword in the call
    # The class has no vectorcall, so the partial hands it the call's mapping.
    "partial": {(3, 9): EMPTY},
    "partial of the keywords": {(3, 9): NONE},  # an empty stored mapping is dropped
}


def empty_mapping_reaches(way, version=tuple(sys.version_info[:2])):
    entries = EMPTY_MAPPING_REACHES[way]
    return entries[max(since for since in entries if since <= version)]


def received(way, kwargs):
    """The keyword pack the slot gets when way is handed kwargs."""
    if kwargs == {} and empty_mapping_reaches(way) is NONE:
        return None
    return kwargs


# The slot itself, called with exactly the packs given: None is a null kwargs.
PY_TP_NEW = 65
NEWFUNC = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.py_object, ctypes.py_object)
_get_slot = ctypes.pythonapi.PyType_GetSlot
_get_slot.restype = ctypes.c_void_p
_get_slot.argtypes = [ctypes.py_object, ctypes.c_int]


def slot_new(cls, args, kwargs):
    new = NEWFUNC(_get_slot(cls, PY_TP_NEW))
    return new(cls, args, ctypes.py_object() if kwargs is None else ctypes.py_object(kwargs))


# A class made as the module makes its own, with a Py_tp_new slot only, that
# returns what reached the slot: None, or a copy of the keyword mapping.
class _Slot(ctypes.Structure):
    _fields_ = [("slot", ctypes.c_int), ("pfunc", ctypes.c_void_p)]


class _Spec(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("basicsize", ctypes.c_int),
        ("itemsize", ctypes.c_int),
        ("flags", ctypes.c_uint),
        ("slots", ctypes.POINTER(_Slot)),
    ]


def _probe_new(cls, args, kwargs):
    return None if not kwargs else dict(ctypes.cast(kwargs, ctypes.py_object).value)


_PROBE_NEW = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(_probe_new)
_PROBE_SLOTS = (_Slot * 2)(_Slot(PY_TP_NEW, ctypes.cast(_PROBE_NEW, ctypes.c_void_p)), _Slot(0, None))
# Kept for the life of the class, whose name may point into the PyType_Spec.
_PROBE_SPEC = _Spec(b"probe.Probe", 0, 0, 1 << 18, _PROBE_SLOTS)  # Py_TPFLAGS_DEFAULT
_from_spec = ctypes.pythonapi.PyType_FromSpec
_from_spec.restype = ctypes.py_object
_from_spec.argtypes = [ctypes.POINTER(_Spec)]
Probe = _from_spec(ctypes.byref(_PROBE_SPEC))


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


@pytest.mark.parametrize("way", sorted(WAYS))
def test_each_way_hands_the_slot_what_the_table_says(way):
    make = WAYS[way]
    assert make(Probe, ("1.2.3",), None) is None
    if way != "map":
        assert list(make(Probe, (), {"y": 1, "x": 2}).items()) == [("y", 1), ("x", 2)]
        assert make(Probe, ("1.2.3",), {}) == ({} if empty_mapping_reaches(way) is EMPTY else None)


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_every_way_in_acts_as_the_slot_on_what_it_hands_over(case):
    cls, args, kwargs = case
    if kwargs == {}:
        empty, none = (outcome(lambda: slot_new(cls, args, k)) for k in ({}, None))
        if cls is Version:
            # Its vectorcall gets keyword names, and no names is no mapping:
            # the slot must read an empty mapping the same way.
            assert empty == none
        else:
            # An empty mapping that reaches the slot is keywords given.
            assert empty != none
            if args:
                assert empty == ("raised", TypeError, "Constructor expects *args or **kwargs, but not both")
    for name, way in WAYS.items():
        if takes(name, args, kwargs):
            expected = outcome(lambda: slot_new(cls, args, received(name, kwargs)))
            assert outcome(lambda: way(cls, args, kwargs)) == expected, name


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
            return ("in the call", depth, e)  # str(e) here could itself recurse too deep
        try:
            return probe(depth + 1)
        except RecursionError as e:
            return ("in Python", depth, e)

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(200 + len(inspect.stack(0)))  # 200 above the frames of the test run
    try:
        where, depth, error = probe(0)
    finally:
        sys.setrecursionlimit(limit)
    return where, depth, str(error)


def test_recursion_limit_is_met_where_a_call_through_the_slot_meets_it():
    # SemVer is called through type(), which guards the slot's call; the
    # vectorcall of Version must fail at the same depth with the same text.
    through_slot = first_recursion_error(lambda: SemVer("1.2.3"))
    assert first_recursion_error(lambda: Version("1.2.3")) == through_slot
    plain = first_recursion_error(lambda: None)
    if sys.version_info < (3, 12):
        # One count covers Python frames and C calls: the guard of the call
        # meets the limit, one frame before a plain call would.
        assert through_slot == ("in the call", plain[1] - 1, plain[2] + " while calling a Python object")
    else:
        # The guard counts C calls apart (from 3.14 by the C stack), so the
        # frame of the lambda meets the limit first, as a plain call's does.
        assert through_slot == plain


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
    for made, text in [
        (str(SemVer("1.2.3")), "1.2.3"),
        (repr(Other("abc")), 'Other { value: "abc" }'),
        (str(Other("ébc")), "ébc"),
        (repr(Other("ébc")), 'Other { value: "ébc" }'),
        (str(Other(value="Ωx")), "Ωx"),
        (str(Other(value="x\U0001f600")), "x\U0001f600"),
        (str(DotSeparated(parts=["é" * 100, "b" * 200])), "é" * 100 + "." + "b" * 200),  # past the buffer
    ]:
        # Rebuilt from its characters, the text has the kind the interpreter
        # picks and no cached UTF-8 form (the literal got one when parsed).
        expected = "".join(list(text))
        assert made == expected  # a str of a wider kind is never equal
        assert made.isascii() is expected.isascii()
        # The same layout: compact, ASCII only if the text is, one unit a
        # character of the narrowest kind, and nothing cached beside it.
        assert sys.getsizeof(made) == sys.getsizeof(expected)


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
