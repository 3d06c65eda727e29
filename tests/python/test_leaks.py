"""A short run of scripts/leak_check.py: every kind of call, failed ones
included, must leave memory and reference counts where they were."""

import os
import subprocess
import sys

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "leak_check.py")


def test_no_memory_or_reference_growth():
    r = subprocess.run([sys.executable, SCRIPT, "--rounds", "300"], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "OK: no growth" in r.stdout
