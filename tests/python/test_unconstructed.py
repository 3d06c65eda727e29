"""Instances whose record no constructor of ours filled. The classes' attributes
can be set, so a __new__ swapped for object.__new__ makes an instance from the
interpreter's zeroed allocation alone. Such an instance reads as its kind's
empty value everywhere: reads, text forms, comparisons with itself, its twin
and constructed instances, copies, setters, deallocation. Each class runs in
a child process, since the swap cannot be undone; a crash shows as a signal."""

import pytest

CHILD = r"""
import gc
import vorel

V = vorel.package.version
SemVer, DotSeparated, Other, Version = V.SemVer, V.DotSeparated, V.Other, V.Version
ZERO_DEBUG = "SemVer { major: 0, minor: 0, patch: 0, rc: None, meta: None }"

# Constructed before the swap: afterwards the class constructs no more.
made = dict(
    semver=[SemVer("0.0.0"), SemVer("0.0.0-rc"), SemVer("0.0.1")],
    dot=[DotSeparated(parts=[]), DotSeparated(parts=[""]), DotSeparated("1"), DotSeparated("1.2")],
    other=[Other(value=""), Other("a"), Other("q")],
    version=[Version("0.0.0"), Version("0.0.0-rc"), Version("1.2"), Version("abc_1")],
)


def unconstructed(cls):
    cls.__new__ = lambda c: 1
    del cls.__new__
    return cls(), cls()


def expect_raise(exc, message, call):
    try:
        call()
    except exc as e:
        assert str(e) == message, str(e)
    else:
        raise AssertionError("no " + exc.__name__)


def check_order(low, high):
    assert low < high and low <= high and high > low and high >= low
    assert low != high and not low == high
    assert not high < low and not low > high


def check_equal(a, b):
    assert a == b and b == a and a <= b and a >= b
    assert not a != b and not a < b and not a > b


def check_SemVer():
    zero, rc, one = made["semver"]
    x, y = unconstructed(SemVer)
    assert str(x) == "0.0.0" and repr(x) == ZERO_DEBUG
    assert (x.major, x.minor, x.patch, x.rc, x.meta) == (0, 0, 0, None, None)
    check_equal(x, x)
    check_equal(x, y)
    check_equal(x, zero)
    check_order(rc, x)  # an absent rc ranks above a present one
    check_order(x, one)
    assert sorted([one, x, rc]) == [rc, x, one]
    v = Version(x)
    assert repr(v) == "Version::" + ZERO_DEBUG and v == made["version"][0]
    x.rc = ["a"]
    x.meta = []
    x.minor = 4
    assert repr(x) == 'SemVer { major: 0, minor: 4, patch: 0, rc: Some(["a"]), meta: Some([]) }' and str(x) == "0.4.0-a+"
    assert y.rc is None and str(y) == "0.0.0"
    y.meta = ["b"]
    y.meta = None
    check_equal(y, zero)


def check_DotSeparated():
    empty, one_empty, one, one_two = made["dot"]
    x, y = unconstructed(DotSeparated)
    assert str(x) == "" and repr(x) == "DotSeparated { parts: [] }" and x.parts == []
    check_equal(x, x)
    check_equal(x, y)
    check_equal(x, empty)
    check_order(x, one_empty)  # no parts before one empty part
    check_order(x, one)
    assert sorted([one_two, x, one]) == [x, one, one_two]
    v = Version(x)
    assert repr(v) == "Version::DotSeparated { parts: [] }" and str(v) == ""
    assert Version(x) == Version(empty) and Version(x) > made["version"][0]
    x.parts = ["1", "2"]
    assert str(x) == "1.2" and x.parts == ["1", "2"]
    check_equal(x, one_two)
    check_order(y, x)
    y.parts = []
    check_equal(y, empty)


def check_Other():
    empty, a, q = made["other"]
    x, y = unconstructed(Other)
    assert str(x) == "" and repr(x) == 'Other { value: "" }' and x.value == ""
    check_equal(x, x)
    check_equal(x, y)
    check_equal(x, empty)
    check_order(x, a)
    assert sorted([q, x, a]) == [x, a, q]
    v = Version(x)
    assert repr(v) == 'Version::Other { value: "" }' and str(v) == ""
    assert v == Version(empty)
    x.value = "q"
    assert str(x) == "q" and x.value == "q"
    check_equal(x, q)
    long = "é" * 40  # kept on the heap
    y.value = long
    assert str(y) == long and repr(Version(y)) == 'Version::Other { value: "' + long + '" }'
    y.value = ""
    check_equal(y, empty)


def check_Version():
    zero, rc, dot, other = made["version"]
    x, y = unconstructed(Version)
    assert str(x) == "0.0.0" and repr(x) == "Version::" + ZERO_DEBUG
    check_equal(x, x)
    check_equal(x, y)
    check_equal(x, zero)
    check_order(rc, x)
    check_order(x, dot)
    assert sorted([other, dot, x, rc]) == [rc, x, dot, other]
    s = SemVer(x)
    assert repr(s) == ZERO_DEBUG and s == made["semver"][0]
    found = "; found Version::" + ZERO_DEBUG
    expect_raise(TypeError, "Expected DotSeparated" + found, lambda: DotSeparated(x))
    expect_raise(TypeError, "Expected Other" + found, lambda: Other(x))


check_{name}()
del made
gc.collect()
print("ok")
"""


@pytest.mark.parametrize("name", ["Version", "SemVer", "DotSeparated", "Other"])
def test_unconstructed_instance_is_the_empty_value(py, name):
    r = py(CHILD.replace("{name}", name))
    # A negative code is the signal that ended the child.
    assert r.returncode == 0, (r.returncode, r.stderr.decode(errors="replace"))
    assert r.stdout == b"ok\n"
