"""Internal failures (the panic exception and its report on fd 2), stack-trace
switches and the report's colour switch. Each runs in a fresh process because
the switches are read once per process."""

import re

import pytest

PANIC_TWICE = """
import sys, vorel
V = vorel.package.version
for _ in range(2):
    try:
        V.SemVer("1", "2")
    except Exception:
        sys.exit("caught as Exception")
    except BaseException as e:
        t = type(e)
        assert t.__bases__ == (BaseException,), t.__bases__
        assert str(e) == "not yet implemented"
        assert t.__doc__
print(t.__module__ + "." + t.__name__)
"""

HINT = "note: set VOREL_BACKTRACE=1 to show a stack trace of internal failures\n"


def test_panic_report_and_first_failure_hint(py):
    r = py(PANIC_TWICE)
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"vorel.PanicException\n"
    err = r.stderr.decode()
    lines = err.split("\n")
    assert lines[0] == ""
    assert lines[1].startswith("internal failure in thread 'main' at src/bindings/")
    assert lines[2] == "not yet implemented"
    assert err.count(HINT) == 1  # first failure of the process only
    assert err.count("internal failure in thread") == 2


def test_panic_report_with_backtrace(py):
    r = py(PANIC_TWICE, env={"VOREL_BACKTRACE": "1"})
    assert r.returncode == 0, r.stderr
    err = r.stderr.decode()
    assert HINT not in err
    assert err.count("stack backtrace:") == 2


def test_panic_report_in_unnamed_thread(py):
    # A thread of _thread's has no native name (threading's are given one
    # from 3.14 on).
    r = py(
        """
        import _thread, vorel
        done = _thread.allocate_lock()
        done.acquire()
        def work():
            try:
                vorel.package.version.Other("a", "b")
            except BaseException:
                pass
            finally:
                done.release()
        _thread.start_new_thread(work, ())
        done.acquire()
        """
    )
    assert r.returncode == 0, r.stderr
    lines = r.stderr.decode().split("\n")
    assert lines[1].startswith("internal failure in thread '<unnamed>' at src/bindings/"), lines
    assert lines[2] == "not yet implemented"


def test_panic_coming_back_from_python_code_resumes(py):
    r = py(
        """
        import sys, vorel
        V = vorel.package.version
        try:
            V.SemVer("1", "2")
        except BaseException as e:
            Panic = type(e)
        class Bad:
            def __index__(self):
                raise Panic("boom")
        s = V.SemVer("1.2.3")
        try:
            s.major = Bad()
        except Exception:
            sys.exit("caught as Exception")
        except BaseException as e:
            assert type(e) is Panic and str(e) == "boom", (type(e), e)
        else:
            sys.exit("the setter returned")
        s.major = 7  # the instance is not left borrowed
        print(s)
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"7.2.3\n"
    err = r.stderr.decode()
    assert "resuming the internal failure" in err
    assert "boom" in err
    assert err.count("internal failure in thread") == 1  # no second report


PARSE_FAIL = """
import vorel
try:
    vorel.package.version.Version("a b")
except RuntimeError as e:
    print(repr(str(e)))
"""


@pytest.mark.parametrize(
    "env, traced",
    [
        ({}, False),
        ({"VOREL_BACKTRACE": "1"}, True),
        ({"VOREL_BACKTRACE": "0"}, False),
        ({"VOREL_LIB_BACKTRACE": "1"}, True),
        ({"VOREL_LIB_BACKTRACE": "0", "VOREL_BACKTRACE": "1"}, False),
        ({"VOREL_LIB_BACKTRACE": "1", "VOREL_BACKTRACE": "0"}, True),
        ({"VOREL_LIB_BACKTRACE": ""}, True),
    ],
)
def test_parse_error_stack_trace_switches(py, env, traced):
    r = py(PARSE_FAIL, env=env)
    assert r.returncode == 0, r.stderr
    text = eval(r.stdout)
    report_end = text.index("───╯\n") + len("───╯\n")
    if traced:
        assert text[report_end:].startswith("\n\nStack backtrace:\n   0: "), text[report_end:][:200]
        assert text == text.rstrip() or not text.endswith(" ")
    else:
        assert text[report_end:] == ""


@pytest.mark.parametrize(
    "env, coloured",
    [
        ({}, False),  # stderr is a pipe here
        ({"CLICOLOR_FORCE": "1"}, True),
        ({"CLICOLOR_FORCE": ""}, True),
        ({"CLICOLOR_FORCE": "0", "TERM": "xterm"}, False),
        ({"TERM": "xterm"}, False),  # not a terminal
    ],
)
def test_report_colour_switch(py, env, coloured):
    r = py(PARSE_FAIL, env=env)
    assert r.returncode == 0, r.stderr
    text = eval(r.stdout)
    assert ("\x1b[31mError:\x1b[0m " in text) is coloured
    assert ("\x1b" in text) is coloured


def test_colour_switch_is_decided_once(py):
    r = py(
        """
        import os, vorel
        V = vorel.package.version
        def report():
            try:
                V.Version("a b")
            except RuntimeError as e:
                return str(e)
        first = report()
        os.environ["CLICOLOR_FORCE"] = "1"
        assert report() == first and "\\x1b" not in first
        """
    )
    assert r.returncode == 0, r.stderr


def test_colours_on_a_terminal(child_env, a_b_report):
    """The report is coloured only when stderr is a terminal and the switches allow it."""
    pty = pytest.importorskip("pty")
    import os
    import subprocess
    import sys

    code = (
        "import os, vorel\n"
        "try:\n"
        "    vorel.package.version.Version('a b')\n"
        "except RuntimeError as e:\n"
        "    os.write(int(os.environ['OUT_FD']), str(e).encode())\n"
    )
    for env, coloured in [
        ({"TERM": "xterm"}, True),
        ({"TERM": "xterm", "NO_COLOR": "1"}, False),
        ({"TERM": "dumb"}, False),
        ({"TERM": "xterm", "CLICOLOR": "0"}, False),
    ]:
        master, slave = pty.openpty()
        rd, wr = os.pipe()
        full_env = child_env({**env, "OUT_FD": str(wr)})
        p = subprocess.Popen([sys.executable, "-c", code], stderr=slave, pass_fds=(wr,), env=full_env)
        os.close(slave)
        os.close(wr)
        p.wait(timeout=60)
        out = b""
        while True:
            chunk = os.read(rd, 65536)
            if not chunk:
                break
            out += chunk
        os.close(rd)
        os.close(master)
        assert p.returncode == 0
        text = out.decode()
        assert ("\x1b[" in text) is coloured, env
        assert re.sub("\x1b\\[[0-9;]*m", "", text) == a_b_report, (env, text)


def test_out_of_memory_names_the_size_and_ends_the_process(py):
    pytest.importorskip("resource")
    r = py(
        """
        import os, resource, vorel
        text = "a" * 200_000_000
        pages = int(open("/proc/self/statm").read().split()[0])
        limit = pages * os.sysconf("SC_PAGE_SIZE") + 100_000_000
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
        vorel.package.version.DotSeparated(text)
        """
    )
    assert r.returncode < 0  # ended by a signal (abort), not by an exception
    head, tail = b"memory allocation of ", b" bytes failed\n"
    assert r.stderr.startswith(head) and r.stderr.endswith(tail), r.stderr
    # The text's bytes and the few that the block holding them adds.
    assert 200_000_000 <= int(r.stderr[len(head) : -len(tail)]) < 200_001_000, r.stderr
