import os
import subprocess
import sys
import textwrap

import pytest

import vorel

# Switches the module reads once per process, at its first use (importing
# it reads none), and ones that change how a child interpreter writes its
# output. Whatever the user has exported, the tests start from none of them;
# a test that needs one sets it in a child process.
USER_SWITCHES = (
    "VOREL_BACKTRACE",
    "VOREL_LIB_BACKTRACE",
    "CLICOLOR_FORCE",
    "CLICOLOR",
    "NO_COLOR",
    "TERM",
    "PYTHONUNBUFFERED",
    "PYTHONIOENCODING",
)


def clean_env(extra=None):
    """An environment for a child process: this one less the switches, with
    output encoded as UTF-8 whatever the locale, plus extra."""
    env = {k: v for k, v in os.environ.items() if k not in USER_SWITCHES}
    env["PYTHONIOENCODING"] = "utf-8"
    env.update(extra or {})
    return env


@pytest.hookimpl(trylast=True)
def pytest_configure(config):
    # Last, so pytest's own terminal output still honours TERM and NO_COLOR;
    # before collection, so no test has used the module yet. Children started
    # without an env of their own inherit this one.
    for key in USER_SWITCHES:
        os.environ.pop(key, None)
    os.environ["PYTHONIOENCODING"] = "utf-8"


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


@pytest.fixture(scope="session")
def report_sources():
    """Per class, the name its parse report gives its source."""
    return {
        V.Version: "vorel::package::version::Version",
        V.SemVer: "vorel::package::version::semver::SemVer",
        V.DotSeparated: "vorel::package::version::dot_separated::DotSeparated",
        V.Other: "vorel::package::version::other::Other",
    }


@pytest.fixture(scope="session")
def a_b_report():
    """The whole report of Version("a b"), without colours."""
    return (
        "Error: \n"
        "   ╭─[ vorel::package::version::Version:1:2 ]\n"
        "   │\n"
        " 1 │ a b\n"
        "   │  ┬  \n"
        "   │  ╰── found ' ' expected alphanumeric or '-', '.', end of input, or identifier\n"
        "───╯\n"
    )


def run_python(code, env=None, **kwargs):
    """Runs code in a fresh interpreter: for process-wide state (colour switch,
    first-failure hint, sub-interpreters, fd 1 tricks)."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=clean_env(env),
        capture_output=True,
        timeout=120,
        **kwargs,
    )


@pytest.fixture
def py():
    return run_python


@pytest.fixture
def child_env():
    """clean_env, for tests that start their own child processes."""
    return clean_env
