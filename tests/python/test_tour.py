"""The README's tour keeps working."""

import pathlib
import subprocess
import sys

TOUR = pathlib.Path(__file__).resolve().parents[2] / "examples" / "tour.py"


def test_tour_runs(child_env):
    # Buffered sys.stdout, as most users have it: the last line comes last
    # only if the tour flushes before test_function writes to fd 1.
    r = subprocess.run([sys.executable, str(TOUR)], capture_output=True, timeout=60, env=child_env())
    assert r.returncode == 0, r.stderr
    assert r.stdout.endswith(b"Got version: 1.2.3\n")
