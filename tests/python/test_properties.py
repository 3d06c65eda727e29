"""Properties over generated input: constructors raise only their documented
exceptions, the orders are total and agree with == (checked against a small
reference model of the byte orders), and copies are equal and independent."""

import itertools

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import vorel

V = vorel.package.version
CLASSES = [V.Version, V.SemVer, V.DotSeparated, V.Other]

# Local to this file: the suite runs twice in CI, so counts stay moderate.
moderate = settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])

# Any code point, lone surrogates included.
any_char = st.characters(blacklist_categories=())
any_text = st.text(any_char, max_size=40)
# Text near the grammar, so that all kinds and many near misses come up.
lone_surrogate = st.characters(min_codepoint=0xD800, max_codepoint=0xDFFF)
near_version = st.text(st.sampled_from("0123456789.-+vV_aZzé \x00\n\u0301"), max_size=16)
# Valid UTF-8 strings for fields (no surrogates).
field_text = st.text(st.characters(blacklist_categories=("Cs",)), max_size=8)
part_list = st.lists(st.sampled_from(["", "0", "1", "10", "9", "a", "B", "rc", "é", "a.b"]) | field_text, max_size=4)
u32 = st.integers(0, 2**32 - 1) | st.sampled_from([0, 1, 2**31 - 1, 2**31, 2**32 - 1])


def has_surrogate(s):
    return any(0xD800 <= ord(c) <= 0xDFFF for c in s)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@moderate
@given(text=any_text | near_version | st.tuples(near_version, lone_surrogate, near_version).map("".join))
def test_construction_raises_only_documented_errors(report_sources, cls, text):
    try:
        v = cls(text)
    except UnicodeEncodeError:
        assert has_surrogate(text)
        return
    except RuntimeError as e:
        assert not has_surrogate(text)
        assert type(e) is RuntimeError
        assert str(e).startswith("Error: \n   ╭─[ %s:" % report_sources[cls]), str(e)
        assert e.__cause__ is None
        return
    assert not has_surrogate(text)
    # A parsed value prints back to a text that parses to an equal value.
    assert cls(str(v)) == v
    assert repr(v) == repr(cls(str(v)))


@moderate
@given(text=near_version)
def test_version_takes_the_first_kind_that_parses(text):
    results = {}
    for cls in (V.SemVer, V.DotSeparated, V.Other):
        try:
            results[cls.__name__] = cls(text)
        except RuntimeError:
            pass
    try:
        v = V.Version(text)
    except RuntimeError:
        assert not results
        return
    first = next(name for name in ("SemVer", "DotSeparated", "Other") if name in results)
    assert repr(v) == "Version::" + repr(results[first])
    assert V.Version(results[first]) == v


# --- reference model of the orders ----------------------------------------


def b(s):
    return s.encode("utf-8")


def semver_key(s):
    rc = (1,) if s.rc is None else (0, [b(p) for p in s.rc])
    return (s.major, s.minor, s.patch, rc)


def dot_key(d):
    return [b(p) for p in d.parts]


def other_key(o):
    return b(o.value)


semvers = st.builds(
    lambda major, minor, patch, rc, meta: V.SemVer(major=major, minor=minor, patch=patch, rc=rc, meta=meta),
    st.sampled_from([0, 1, 2**32 - 1]) | u32,
    st.sampled_from([0, 1]),
    st.sampled_from([0, 1]),
    st.none() | part_list,
    st.none() | part_list,
)
dots = st.builds(lambda parts: V.DotSeparated(parts=parts), part_list)
others = st.builds(lambda value: V.Other(value=value), st.sampled_from(["", "a", "B", "é", "a-"]) | field_text)

KINDS = [
    (V.SemVer, semvers, semver_key),
    (V.DotSeparated, dots, dot_key),
    (V.Other, others, other_key),
]


def version_key(v, source):
    for index, (cls, _, key) in enumerate(KINDS):
        if isinstance(source, cls):
            return (index, key(source))
    raise AssertionError(source)


versions = st.one_of(*(s for _, s, _ in KINDS)).map(lambda src: (V.Version(src), src))


def sign(x, y):
    return (x > y) - (x < y)


def check_against_model(a, b_, ka, kb):
    expected = sign(ka, kb)
    assert (a == b_) is (expected == 0)
    assert (a != b_) is (expected != 0)
    assert (a < b_) is (expected < 0)
    assert (a <= b_) is (expected <= 0)
    assert (a > b_) is (expected > 0)
    assert (a >= b_) is (expected >= 0)


@pytest.mark.parametrize("cls, values, key", KINDS, ids=lambda k: getattr(k, "__name__", ""))
@moderate
@given(data=st.data())
def test_class_order_matches_the_model(cls, values, key, data):
    x, y = data.draw(values), data.draw(values)
    check_against_model(x, y, key(x), key(y))
    check_against_model(x, x, key(x), key(x))


@moderate
@given(x=versions, y=versions)
def test_version_order_matches_the_model(x, y):
    (a, sa), (b_, sb) = x, y
    check_against_model(a, b_, version_key(a, sa), version_key(b_, sb))


def check_order_laws(items):
    for x, y in itertools.product(items, repeat=2):
        # Total and antisymmetric: exactly one of <, ==, >.
        assert [x < y, x == y, x > y].count(True) == 1
        assert (x <= y and y <= x) is (x == y)
        assert (x < y) is (y > x)
    for x, y, z in itertools.product(items, repeat=3):
        if x <= y and y <= z:
            assert x <= z
        if x == y and y == z:
            assert x == z


@moderate
@given(
    items=st.lists(versions.map(lambda p: p[0]), min_size=3, max_size=5)
    | st.lists(
        st.sampled_from(["1.2.3", "1.2.3-rc", "1.2.3+b", "1.2", "1.10", "", "a_", "1.9"]).map(V.Version),
        min_size=3,
        max_size=5,
    )
)
def test_version_order_laws(items):
    check_order_laws(items)
    ordered = sorted(items)
    assert all(p <= q for p, q in zip(ordered, ordered[1:]))


@pytest.mark.parametrize("values", [semvers, dots, others], ids=["SemVer", "DotSeparated", "Other"])
@moderate
@given(data=st.data())
def test_class_order_laws(values, data):
    check_order_laws(data.draw(st.lists(values, min_size=3, max_size=5)))


def test_meta_takes_no_part_in_order():
    a = V.SemVer(major=1, minor=2, patch=3, rc=["x"], meta=["a"])
    c = V.SemVer(major=1, minor=2, patch=3, rc=["x"], meta=None)
    assert a == c and not a < c and not c < a


# --- copies ----------------------------------------------------------------


@moderate
@given(src=semvers, rc=st.none() | part_list, meta=st.none() | part_list, major=u32)
def test_semver_copies_are_equal_and_independent(src, rc, meta, major):
    before = repr(src)
    for copy in (V.SemVer(src), V.SemVer(V.Version(src))):
        assert copy == src and repr(copy) == before and copy is not src
        copy.rc, copy.meta, copy.major = rc, meta, major
        assert repr(src) == before


@moderate
@given(src=dots, parts=part_list)
def test_dot_separated_copies_are_equal_and_independent(src, parts):
    before = repr(src)
    for copy in (V.DotSeparated(src), V.DotSeparated(V.Version(src))):
        assert copy == src and repr(copy) == before
        copy.parts = parts
        src.parts.append("x")  # a getter's list is a fresh one
        assert repr(src) == before


@moderate
@given(src=others, value=field_text)
def test_other_copies_are_equal_and_independent(src, value):
    before = repr(src)
    for copy in (V.Other(src), V.Other(V.Version(src))):
        assert copy == src and repr(copy) == before
        copy.value = value
        assert repr(src) == before


@moderate
@given(x=versions)
def test_version_copies_are_equal_and_independent(x):
    v, src = x
    before = repr(v)
    copy = V.Version(v)
    assert copy == v and copy is not v and repr(copy) == before
    # The Version took its own copy of the source instance.
    if isinstance(src, V.SemVer):
        src.major, src.rc = (src.major + 1) % 2**32, ["changed"]
    elif isinstance(src, V.DotSeparated):
        src.parts = ["changed", "too"]
    else:
        src.value = src.value + "changed"
    assert repr(v) == before and repr(copy) == before


@moderate
@given(parts=part_list, value=field_text)
def test_fields_given_by_keyword_read_back_unchanged(parts, value):
    assert V.DotSeparated(parts=parts).parts == parts
    assert V.DotSeparated(parts=tuple(parts)).parts == parts
    assert V.Other(value=value).value == value
    s = V.SemVer(major=0, minor=0, patch=0, rc=parts, meta=tuple(parts))
    assert s.rc == parts and s.meta == parts


# --- threads ---------------------------------------------------------------


class SlowParts:
    """A sequence whose items run Python code, so that other threads get to
    run while a setter converts it."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        sum(range(50))
        return self.items[i]


def test_threads_never_meet_a_held_borrow():
    import sys
    import threading

    s, d, o = V.SemVer("1.2.3-a"), V.DotSeparated("1.2"), V.Other("abc")
    s2, d2, o2 = V.SemVer(s), V.DotSeparated(d), V.Other(o)
    errors = []
    stop = threading.Event()

    def writer():
        try:
            for i in range(300):
                s.rc = SlowParts(["x", str(i)])
                d.parts = SlowParts(["y", str(i)])
                o.value = "v" + str(i)
                s.major = i
        except BaseException as e:  # noqa: BLE001 - any failure is the finding
            errors.append(e)
        finally:
            stop.set()

    def reader():
        try:
            while not stop.is_set():
                _ = (s < s2, s == s, d <= d2, o != o2, repr(s), str(d), o.value, s.rc, d.parts)
                _ = (V.Version(s), V.SemVer(s), V.DotSeparated(d), V.Other(o))
        except BaseException as e:  # noqa: BLE001
            errors.append(e)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=writer)] + [threading.Thread(target=reader) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
    finally:
        sys.setswitchinterval(old)
    assert not errors, errors
    assert str(s) == "299.2.3-x.299" and d.parts == ["y", "299"] and o.value == "v299"
