"""The console script `h2station` of the Python package: it starts the compiled program, which serves
run, check, convert, fill and the positional form and hands every other command to the package's
(`python3 -m h2station` likewise hands the program's commands to the program).

A module of its own beside the package, so that starting the program imports nothing of the package
(whose import brings pandas and the rest): `h2station run` starts as fast as the program."""

from __future__ import annotations

import os
import sys
from pathlib import Path
from typing import Sequence


def program() -> Path | None:
    """The compiled program: $H2STATION_BINARY, the one the wheel carries (h2station/_bin/), or, in a
    CMake build tree, the one beside the package's folder (build/h2station); None when there is none."""
    here = Path(__file__).resolve().parent
    for candidate in (os.environ.get("H2STATION_BINARY"), here / "h2station" / "_bin" / "h2station",
                      here.parent / "h2station"):
        if candidate and Path(candidate).is_file() and os.access(candidate, os.X_OK):
            return Path(candidate)
    return None


def start_program(argv: Sequence[str]) -> int:
    """Replaces this process by the compiled program with `argv`; the Python commands it hands back run
    on this interpreter. Returns 2, with a message, when there is no program."""
    found = program()
    if found is None:
        print("h2station: the compiled program is not installed; set H2STATION_BINARY to it", file=sys.stderr)
        return 2
    os.environ["H2STATION_PYTHON"] = sys.executable
    os.execv(found, [str(found), *argv])
    return 2  # not reached


def main() -> None:
    sys.exit(start_program(sys.argv[1:]))
