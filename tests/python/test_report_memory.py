"""A failed parse of a long text takes memory near its report's size: under
an address-space limit a little above the text and the report, the report
is still raised, whole."""

import os
import subprocess
import sys

import pytest

resource = pytest.importorskip("resource")

if not hasattr(resource, "RLIMIT_AS") or not os.path.exists("/proc/self/status"):
    pytest.skip("needs RLIMIT_AS and /proc/self/status", allow_module_level=True)

# Both children limit their address space to their own size plus some room.
LIMIT = """
import resource

def limit_address_space(room):
    with open("/proc/self/status") as f:
        size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + room, resource.RLIM_INFINITY))
"""

# The child sets its limit from its own size, then parses. It checks the
# report against the one of the same text with one character, widened, and
# with counts and slices of the ends only: a copy of the report would not
# fit the limit.
CHILD = (
    LIMIT
    + """
import sys
import vorel

V = vorel.package.version.Version
char, count, room = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def report(text):
    try:
        V(text)
    except RuntimeError as e:
        return str(e)
    raise AssertionError("parsed")

# The one-character report: its rows 4 to 6 widen by one cell a character.
small = report(char + " ")
head, rest = small.split("\\n 1 \\u2502 " + char + "\\n", 1)
marker, arrow, tail = rest.split("\\n", 2)
assert marker.endswith(" \\u252c  ") and arrow.startswith("   \\u2502  \\u2570\\u2500\\u2500 "), rest
head = head.replace(":1:2 ]", ":1:%d ]" % (count + 1))

limit_address_space(room)
text = char * count + " "
m = report(text)
expected_len = len(head) + len("\\n 1 \\u2502 \\n") + 3 * count + len(marker) + len(arrow) + len(tail)
assert len(m) == expected_len, (len(m), expected_len)
assert m.startswith(head + "\\n 1 \\u2502 "), m[:200]
p = len(head) + len("\\n 1 \\u2502 ")
assert m.count(char, p, p + count) == count
p += count
assert m.startswith("\\n   \\u2502 ", p)
p += len("\\n   \\u2502 ")
assert m.count(" ", p, p + count) == count
p += count
assert m.startswith("\\u252c  \\n   \\u2502 ", p)
p += len("\\u252c  \\n   \\u2502 ")
assert m.count(" ", p, p + count) == count
p += count
assert m.endswith(arrow[len("   \\u2502  "):] + "\\n" + tail), m[-200:]
print("ok", len(m))
"""
)

MIB = 1 << 20


@pytest.mark.parametrize(
    "char, count, room",
    [("a", 16_000_000, 300 * MIB), ("\u00e9", 8_000_000, (300 + 192) * MIB)],
    ids=["ascii", "two-byte"],
)
def test_long_failed_parse_raises_its_report_within_a_limit(child_env, char, count, room):
    done = subprocess.run(
        [sys.executable, "-c", CHILD, char, str(count), str(room)],
        env=child_env(),
        capture_output=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-2000:]
    assert done.stdout.decode().startswith("ok ")


# Without room for the report's str, the parse raises MemoryError and the
# process goes on: the next failed parse raises its report, whole.
NO_ROOM_CHILD = (
    LIMIT
    + """
import vorel

text = "a" * 16_000_000 + " "
limit_address_space(40 * (1 << 20))
try:
    vorel.package.version.Version(text)
except MemoryError:
    print("MemoryError")
else:
    print("parsed")
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
try:
    vorel.package.version.Version("1.2.3 beta")
except RuntimeError as e:
    print(str(e), end="")
else:
    print("parsed")
"""
)


def test_report_without_room_is_a_memory_error(child_env):
    done = subprocess.run([sys.executable, "-c", NO_ROOM_CHILD], env=child_env(), capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-2000:]
    assert done.stdout.decode() == (
        "MemoryError\n"
        "Error: \n"
        "   ╭─[ vorel::package::version::Version:1:6 ]\n"
        "   │\n"
        " 1 │ 1.2.3 beta\n"
        "   │      ┬  \n"
        "   │      ╰── found ' ' expected digit, '-', '+', end of input, alphanumeric or '-', or '.'\n"
        "───╯\n"
    )
