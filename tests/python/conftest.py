import os
import subprocess
import sys
import textwrap

import pytest

import vorel

V = vorel.package.version


def _panic_type():
    try:
        V.SemVer("1", "2")
    except BaseException as e:  # the panic exception is no Exception
        return type(e)
    raise AssertionError("two positional arguments must fail")


@pytest.fixture(scope="session")
def panic_type():
    """The module's panic exception type, taken from a call that panics."""
    return _panic_type()


def run_python(code, env=None, **kwargs):
    """Runs code in a fresh interpreter: for process-wide state (colour switch,
    first-failure hint, sub-interpreters, fd 1 tricks)."""
    full_env = dict(os.environ)
    for key in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM", "VOREL_BACKTRACE", "VOREL_LIB_BACKTRACE"):
        full_env.pop(key, None)
    if env:
        full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=full_env,
        capture_output=True,
        timeout=120,
        **kwargs,
    )


@pytest.fixture
def py():
    return run_python
