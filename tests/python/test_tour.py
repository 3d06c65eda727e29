"""The README's tour keeps working."""
import pathlib
import subprocess
import sys

TOUR = pathlib.Path(__file__).resolve().parents[2] / "examples" / "tour.py"


def test_tour_runs():
    r = subprocess.run([sys.executable, str(TOUR)], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.endswith(b"Got version: 1.2.3\n")
