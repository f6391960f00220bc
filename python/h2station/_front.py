"""One command for the whole of h2station: the compiled program serves run, check, convert, fill and
the positional form, and hands every other word to `serve`, which runs the Python commands. The
console script `h2station` of the package starts the program, and `python3 -m h2station` hands the
program's commands to it, so either way every command is there.

This module imports nothing heavy: the program asks it for every word it does not know."""

from __future__ import annotations

import difflib
import os
import sys
from pathlib import Path
from typing import Sequence

NOT_A_COMMAND = 125
"""The status by which `serve` tells the program that a word is none of the Python commands."""

PROGRAM_COMMANDS = ("run", "check", "convert", "fill")
"""The program's own commands, when the program does not name them (H2STATION_PROGRAM_COMMANDS)."""


def program_commands() -> list[str]:
    """The commands the compiled program serves itself."""
    given = os.environ.get("H2STATION_PROGRAM_COMMANDS")
    return given.split() if given else list(PROGRAM_COMMANDS)


def program() -> Path | None:
    """The compiled program: $H2STATION_BINARY, the one the wheel carries, or, in a build tree, the one
    beside the package's folder; None when there is none."""
    here = Path(__file__).resolve().parent
    candidates = [os.environ.get("H2STATION_BINARY"), here / "_bin" / "h2station", here.parent.parent / "h2station"]
    for candidate in candidates:
        if candidate and Path(candidate).is_file() and os.access(candidate, os.X_OK):
            return Path(candidate)
    return None


def start_program(argv: Sequence[str]) -> int:
    """Replaces this process by the compiled program with `argv`; the Python commands it hands back
    run on this interpreter. Returns 2 with a message when there is no program."""
    found = program()
    if found is None:
        print("h2station: the compiled program is not installed; set H2STATION_BINARY to it", file=sys.stderr)
        return 2
    os.environ["H2STATION_PYTHON"] = sys.executable
    os.execv(found, [str(found), *argv])
    return 2  # not reached


def console() -> None:
    """The console script `h2station`."""
    sys.exit(start_program(sys.argv[1:]))


def _commands() -> dict[str, str]:
    from .__main__ import command_help

    return command_help()


def serve(argv: Sequence[str]) -> int:
    """Runs the Python command `argv[0]` for the program; NOT_A_COMMAND, having printed at most a hint,
    for a word that is none. `--list-commands` prints each command and its summary, one a line."""
    try:
        commands = _commands()
    except ImportError as error:
        print(f"h2station: the Python commands cannot be used: {error}", file=sys.stderr)
        return NOT_A_COMMAND
    if list(argv) == ["--list-commands"]:
        width = max(map(len, commands))
        for name, summary in commands.items():
            print(f"  {name:<{width}}  {summary}")
        return 0
    if not argv or argv[0] not in commands:
        word = argv[0] if argv else ""
        near = difflib.get_close_matches(word, [*commands, *program_commands()], n=1, cutoff=0.6)
        if near and near[0] in commands and not os.path.lexists(word):
            print(f"h2station: {word} is not a command; did you mean {near[0]}? (h2station --help lists them)",
                  file=sys.stderr)
        return NOT_A_COMMAND
    from .__main__ import main

    return main(argv, prog="h2station")
