"""The package's type hints hold together (it ships py.typed, so type checkers read them). The
libraries it imports are taken as untyped: checking their stubs too would take most of a minute."""

import subprocess
import sys
from pathlib import Path

PACKAGE = Path(__file__).resolve().parents[2] / "h2station"


def test_the_package_type_checks():
    checked = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--ignore-missing-imports",
                              "--check-untyped-defs", "--follow-imports=skip", str(PACKAGE)], capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
