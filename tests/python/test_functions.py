"""test_function writes to fd 1 directly; init_tracing installs the log subscriber once."""

import pytest

import vorel

V = vorel.package.version


def test_prints_to_fd1_not_sys_stdout(py):
    r = py(
        """
        import io, sys, vorel
        V = vorel.package.version
        sys.stdout = io.StringIO()
        assert vorel.test_function(V.Version("1.2.3-rc.1+b.5")) is None
        vorel.test_function(version=V.Version("latest"))
        vorel.test_function(V.Version(""))
        o = V.Other("_x")
        o.value = "two\\nlines"
        vorel.test_function(V.Version(o))
        assert sys.stdout.getvalue() == ""
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"Got version: 1.2.3-rc.1+b.5\nGot version: latest\nGot version: \nGot version: two\nlines\n"


@pytest.mark.parametrize(
    "call, message",
    [
        ("f()", "test_function() missing 1 required positional argument: 'version'"),
        ("f(v, v)", "test_function() takes 1 positional arguments but 2 were given"),
        ("f(v, v, v)", "test_function() takes 1 positional arguments but 3 were given"),
        ("f(v, v, ver=1)", "test_function() takes 1 positional arguments but 2 were given"),
        ("f(v, version=v)", "test_function() got multiple values for argument 'version'"),
        ("f(ver=v)", "test_function() got an unexpected keyword argument 'ver'"),
        ("f(v, ver=v)", "test_function() got an unexpected keyword argument 'ver'"),
        ("f(ver=1, version=v)", "test_function() got an unexpected keyword argument 'ver'"),
        ("f(version=v, ver=1)", "test_function() got an unexpected keyword argument 'ver'"),
        ("f(V.SemVer('1.2.3'))", "argument 'version': 'SemVer' object cannot be converted to 'Version'"),
        ("f('1.2.3')", "argument 'version': 'str' object cannot be converted to 'Version'"),
        ("f(None)", "argument 'version': 'NoneType' object cannot be converted to 'Version'"),
        ("f(version=1)", "argument 'version': 'int' object cannot be converted to 'Version'"),
        # The type is looked at only once the count and every keyword pass.
        ("f(1, 1)", "test_function() takes 1 positional arguments but 2 were given"),
        ("f(1, version=1)", "test_function() got multiple values for argument 'version'"),
        ("f(1, ver=1)", "test_function() got an unexpected keyword argument 'ver'"),
    ],
)
def test_argument_errors(call, message, capfd):
    env = {"f": vorel.test_function, "v": V.Version("1.2.3"), "V": V}
    with pytest.raises(TypeError) as e:
        eval(call, env)
    assert str(e.value) == message
    assert capfd.readouterr().out == ""  # nothing is written unless every check passes


def test_closed_fd1_discards_the_line(py):
    r = py(
        """
        import os, sys, vorel
        os.close(1)
        r = vorel.test_function(vorel.package.version.Version("1.2.3"))
        sys.stderr.write("returned %r" % (r,))
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stderr.endswith(b"returned None")


def test_broken_pipe_raises_the_panic_exception(py):
    r = py(
        """
        import os, sys, vorel
        rd, wr = os.pipe()
        os.dup2(wr, 1)
        os.close(rd)
        try:
            vorel.test_function(vorel.package.version.Version("1.2.3"))
        except Exception:
            sys.stderr.write("caught as Exception")
        except BaseException as e:
            sys.stderr.write("\\n%s.%s: %s" % (type(e).__module__, type(e).__name__, e))
        """
    )
    assert r.returncode == 0, r.stderr
    err = r.stderr.decode()
    assert err.endswith("\nvorel.PanicException: failed printing to stdout: Broken pipe (os error 32)")
    assert "caught as Exception" not in err
    # The failure report comes first, on fd 2.
    assert err.index("failed printing to stdout") < err.rindex("failed printing to stdout")


def test_init_tracing_installs_once(py):
    r = py(
        """
        import vorel
        try:
            vorel.init_tracing(1)
        except TypeError as e:
            assert str(e) == "vorel.init_tracing() takes no arguments (1 given)", e
        else:
            raise AssertionError("init_tracing took an argument")
        assert vorel.init_tracing() is None
        for _ in range(2):
            try:
                vorel.init_tracing()
            except RuntimeError as e:
                assert str(e) == "a global default trace dispatcher has already been set"
            else:
                raise AssertionError("second install succeeded")
        # The module emits no events of its own.
        vorel.test_function(vorel.package.version.Version("1.2"))
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"Got version: 1.2\n"
