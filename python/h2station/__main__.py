"""The commands of h2station that the Python package serves; `h2station WORD` reaches each of them
(the program hands them here), and so does `python3 -m h2station WORD`, which hands the program's own
commands (run, check, convert, fill) to the program.

    h2station report RUN_DIR [--out DIR] [--sensitivity sensitivity.csv] [--plotly inline|shared]
    h2station sweep STATION SWEEP.toml [--out DIR] [--workers N | --scheduler ADDRESS]
    h2station capacity STATION [--low L] [--high H] [--tolerance T] [--days N]
                               [--workers N | --scheduler ADDRESS]
    h2station cheapest STATION GRID.toml [--require "FIGURE OP VALUE"]... [--out DIR]
                               [--workers N | --scheduler ADDRESS]
    h2station sensitivity STATION KEY... [--spread S] [--out DIR]
                               [--workers N | --scheduler ADDRESS]
    h2station collect DIR... [-o sweep.csv]
    h2station validate [--out DIR]
    h2station studio [--port N] [--workspace DIR] [--jobs N]

A sweep file gives either a grid, every combination of its value lists, or a list of cases:

    [grid]                         # or:   [[cases]]
    "banks.hp.count" = [1, 2, 3]   #       "banks.hp.count" = 2
    demand.scale = [1.0, 1.5]      #       demand.scale = 1.5

Keys are the station file's, quoted or as TOML dotted keys. The file of `cheapest` may also hold the
requirements a station must meet, each a figure of the sweep table and its condition:

    [require]
    vehicles_to_target_percent = ">= 100"
    "safety.over_temperature_fills" = "== 0"
"""

from __future__ import annotations

import argparse
import contextlib
import difflib
import os
import sys
import tomllib
from pathlib import Path
from typing import Any, Sequence

import pandas as pd

from ._files import read_text, write_whole
from .station import StationError
from .sweeps import DEFAULT_CASE_TIMEOUT, check_grid_size

SWEEP_TABLE = "sweep.csv"
REPORT_FOLDER = "report"
CHEAPEST_TABLE = "cheapest.csv"
SENSITIVITY_TABLE = "sensitivity.csv"
SENSITIVITY_FIGURE = "sensitivity.png"


def _flatten(table: dict[str, Any], prefix: str = "") -> dict[str, Any]:
    flat = {}
    for key, value in table.items():
        if isinstance(value, dict):
            flat.update(_flatten(value, f"{prefix}{key}."))
        else:
            flat[f"{prefix}{key}"] = value
    return flat


def read_sweep_file(path: str | Path) -> dict[str, list[Any]] | list[dict[str, Any]]:
    """The cases of a sweep file: a grid dict or a list of override dicts. Raises StationError for a
    file that is not such a TOML file, FileNotFoundError for a missing one."""
    return _read_cases(path, with_requirements=False)[0]


def read_search_file(path: str | Path) -> tuple[dict[str, list[Any]] | list[dict[str, Any]], dict[str, Any]]:
    """The cases of a sweep file and its [require] table ({figure: condition}, empty without one)."""
    return _read_cases(path, with_requirements=True)


def _read_cases(path: str | Path, with_requirements: bool) -> tuple[Any, dict[str, Any]]:
    """The cases of a sweep file, read as a regular file of bounded size and checked against its shape:
    one StationError naming the file for anything else."""
    text = read_text(path)
    try:
        content = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        raise StationError(f"{path}: {error}") from None
    except RecursionError:
        raise StationError(f"{path}: nested too deeply to be a sweep file") from None
    shape = ("a sweep file holds one [grid] table or a list of [[cases]]"
             + (" and a [require] table" if with_requirements else "") + ", nothing else")
    allowed = {"grid", "cases"} | ({"require"} if with_requirements else set())
    if ("grid" in content) == ("cases" in content) or set(content) - allowed:
        raise StationError(f"{path}: {shape}")
    if not isinstance(content.get("require", {}), dict):
        raise StationError(f"{path}: require must be a table of figure = condition")
    requirements = _flatten(content.get("require") or {})
    if "grid" in content:
        grid = content["grid"]
        if not isinstance(grid, dict):
            raise StationError(f"{path}: grid must be a table of key = [values], not {type(grid).__name__}")
        grid = _flatten(grid)
        for key, values in grid.items():
            if not isinstance(values, list) or not values:
                raise StationError(f"{path}: grid.{key} must be a list of at least one value")
        check_grid_size(grid, f"{path}: ")
        return grid, requirements
    cases = content["cases"]
    if not isinstance(cases, list) or not all(isinstance(case, dict) for case in cases):
        raise StationError(f"{path}: cases must be a list of [[cases]] tables of key = value")
    return [_flatten(case) for case in cases], requirements


def _client(address: str | None) -> Any:
    if not address:
        return None
    from dask.distributed import Client

    return Client(address)


def _write_table(table: pd.DataFrame, output: str, inputs: Sequence[str | Path] = ()) -> str:
    """Writes a sweep table as CSV to `output` (a file, or - for standard output); returns its name. A
    file is written whole (a temporary renamed in) and never over one of `inputs`."""
    text = table.to_csv(lineterminator="\n")
    if output == "-":
        sys.stdout.write(text)
        return "standard output"
    return str(write_whole(output, text.encode("utf-8"), inputs))


def _station_inputs(station: str, sweep_file: str) -> list[str]:
    """The files a sweep or search reads: its sweep file, the station file and every file it names."""
    import h2station

    inputs = [sweep_file, station]
    with contextlib.suppress(StationError, OSError):
        loaded = h2station.load(station)
        inputs += list(loaded.files.values())
        for key in ("cost.file", "fill.protocol_table", "arrivals.file", "demand.file", "day.weather_file"):
            with contextlib.suppress(Exception):
                value = loaded.get(key)
                if isinstance(value, str) and value:
                    inputs.append(str(Path(station).parent / value))
    return inputs


def _positive_int(text: str) -> int:
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a whole number of at least 1")
    return value


def _add_workers(parser: argparse.ArgumentParser) -> None:
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=_positive_int, metavar="N",
                       help="run N days at a time in threads on this machine (default: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="run the days on the Dask cluster of the scheduler at ADDRESS (tcp://HOST:PORT)")
    parser.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                        help="show a progress bar on standard error (default: when it is a terminal)")


def _add_case_timeout(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--timeout", type=float, metavar="S", default=DEFAULT_CASE_TIMEOUT,
                        help=f"on a cluster, give up a case after S seconds (default {DEFAULT_CASE_TIMEOUT:g})")


def parser(prog: str = "python3 -m h2station") -> argparse.ArgumentParser:
    """The command line's parser: its commands, options and their help."""
    from . import __version__

    top = argparse.ArgumentParser(
        prog=prog,
        description="h2station from Python: reports of run folders, sweeps, capacity searches, tables "
                    "of run folders made elsewhere, and the tank model against published fills.",
        epilog="Exit status: 0 success; 2 a command line, station, file or folder that cannot be used.")
    top.add_argument("--version", action="version", version=f"h2station {__version__}")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")

    report = commands.add_parser("report", help="write report.html and its figures for a run folder",
                                 description="Writes report.html (one page that works offline) and its "
                                             "figures as PNG files for a run folder.")
    report.add_argument("run_dir", metavar="RUN_DIR", help="a run folder, as `h2station run --out` writes it")
    report.add_argument("--out", metavar="DIR",
                        help=f"the report's folder (default: RUN_DIR/{REPORT_FOLDER}, which the next run of "
                             "the station drops with the outputs it replaces)")
    report.add_argument("--sensitivity", metavar="FILE",
                        help=f"a {SENSITIVITY_TABLE} of the sensitivity command, whose tornado the report adds")
    report.add_argument("--plotly", choices=("inline", "shared"), default="inline",
                        help="inline: the page holds plotly.js and works alone (default); shared: the page "
                             "loads plotly.min.js, written once beside the run folder (or beside --out DIR), "
                             "so that the reports of many runs share one copy")

    sweep = commands.add_parser("sweep", help="run a station once per case of a sweep file; write sweep.csv",
                                description="Runs a station once per case of a sweep file and writes one "
                                            "row per case into DIR/sweep.csv.")
    sweep.add_argument("station", metavar="STATION", help="the station file (or a paths or parameter file)")
    sweep.add_argument("sweep_file", metavar="SWEEP.toml", help="a [grid] of value lists or a list of [[cases]]")
    sweep.add_argument("--out", metavar="DIR", default=".", help="the folder of sweep.csv (default: the current one)")
    _add_case_timeout(sweep)
    _add_workers(sweep)

    capacity = commands.add_parser(
        "capacity", help="the largest demand.scale at which the day passes",
        description="Finds the largest demand.scale in [LOW, HIGH] at which the day passes its verdict "
                    "(every vehicle to its target, no fill flagged), to within the tolerance.")
    capacity.add_argument("station", metavar="STATION", help="the station file (or a paths or parameter file)")
    capacity.add_argument("--low", type=float, default=0.5, help="the lowest scale tried (default 0.5)")
    capacity.add_argument("--high", type=float, default=3.0, help="the highest scale tried (default 3)")
    capacity.add_argument("--tolerance", type=float, default=0.01,
                          help="how close the bracket of the answer must be (default 0.01)")
    capacity.add_argument("--days", type=_positive_int, metavar="N",
                          help="run every case over N days (day.days); every day's vehicles must be served")
    capacity.add_argument("--steps", type=_positive_int, metavar="N",
                          help="scales of the coarse scan (default: one per core, 4 to 16)")
    _add_workers(capacity)

    cheapest = commands.add_parser(
        "cheapest", help="the cases of a grid that meet every requirement, cheapest first; write cheapest.csv",
        description="Runs a station once per case of a sweep file, keeps the cases that meet every "
                    "requirement and writes them into DIR/cheapest.csv in order of their levelised cost per "
                    "kg dispensed, the cheapest first, with its breakdown. The requirements are those of the "
                    "file's [require] table and of --require; without any, the day must pass its verdict.")
    cheapest.add_argument("station", metavar="STATION", help="the station file (or a paths or parameter file)")
    cheapest.add_argument("sweep_file", metavar="GRID.toml",
                          help="a [grid] of value lists or a list of [[cases]], and a [require] table")
    cheapest.add_argument("--require", action="append", default=[], metavar="\"FIGURE OP VALUE\"",
                          help="a requirement, e.g. \"vehicles_to_target_percent >= 100\" (OP one of <=, >=, "
                               "==, !=, <, >); may be given again")
    cheapest.add_argument("--out", metavar="DIR", default=".",
                          help=f"the folder of {CHEAPEST_TABLE} (default: the current one)")
    _add_case_timeout(cheapest)
    _add_workers(cheapest)

    sensitivity = commands.add_parser(
        "sensitivity", help="the levelised cost at each key's value ± a spread; write sensitivity.csv and .png",
        description="Runs a station at its values and, for each KEY, at the key's value × (1 − spread) and "
                    "× (1 + spread), and writes DIR/sensitivity.csv (one row per key, the largest swing of "
                    "the levelised cost first) and its tornado DIR/sensitivity.png.")
    sensitivity.add_argument("station", metavar="STATION", help="the station file (or a paths or parameter file)")
    sensitivity.add_argument("keys", nargs="+", metavar="KEY",
                             help="a number of the station to vary: a cost key (cost.utilisation) or a station "
                                  "key (banks.hp.count)")
    sensitivity.add_argument("--spread", type=float, default=0.2,
                             help="the share each key is set below and above its value (default 0.2)")
    sensitivity.add_argument("--out", metavar="DIR", default=".",
                             help="the folder of the two files (default: the current one)")
    _add_case_timeout(sensitivity)
    _add_workers(sensitivity)

    collect = commands.add_parser(
        "collect", help="gather run folders into one sweep table",
        description="Gathers run folders (made by `h2station run --out DIR`, e.g. in a Slurm job array or "
                    "GNU parallel) into one table with the columns of sweep.csv: the run's folder, the "
                    "keys set for it, the figures of its summary.")
    collect.add_argument("directories", nargs="+", metavar="DIR",
                         help="a run folder, or a folder searched at any depth for run folders")
    collect.add_argument("-o", "--output", default=SWEEP_TABLE, metavar="FILE",
                         help=f"the table to write (default: {SWEEP_TABLE}; - for standard output)")

    validate = commands.add_parser(
        "validate", help="run the published fills and discharge with every correlation; write validation.csv, "
                         "uncertainty.csv and validation.html",
        description="Fills or empties the tank of every published experiment of the validation folder with "
                    "every correlation and writes DIR/validation.csv (the model against the measured "
                    "points), DIR/uncertainty.csv (how far the inputs the papers do not state move the "
                    "model) and DIR/validation.html (a figure per experiment, with the band of those "
                    "inputs).")
    validate.add_argument("--out", metavar="DIR", default=".",
                          help="the folder of the two files (default: the current one)")

    from .studio import add_arguments

    studio = commands.add_parser(
        "studio", help="a web application on 127.0.0.1 to edit, run, compare and sweep stations",
        description="Serves the station studio on 127.0.0.1: an editor of the station files of the "
                    "workspace, runs into its runs/ folder, their results, comparisons and sweeps.")
    add_arguments(studio)
    return top


def _unknown_arguments(top: argparse.ArgumentParser, command: str, unknown: list[str]) -> str:
    """argparse's message for arguments a command does not take, with the nearest option of that
    command to the first unknown option."""
    message = f"unrecognized arguments: {' '.join(unknown)}"
    subparsers = next(a for a in top._actions if isinstance(a, argparse._SubParsersAction))
    known = [option for action in subparsers.choices[command]._actions for option in action.option_strings]
    for word in unknown:
        near = difflib.get_close_matches(word.split("=")[0], known, n=1, cutoff=0.7) if word.startswith("-") else []
        if near:
            return f"{message}; did you mean {near[0]}?"
    return message


def command_help() -> dict[str, str]:
    """Each command and the summary of its help, in the order of the help."""
    subparsers = next(a for a in parser()._actions if isinstance(a, argparse._SubParsersAction))
    return {action.dest: action.help or "" for action in subparsers._choices_actions}


def _refuse_standard_output(arguments: argparse.Namespace) -> None:
    if getattr(arguments, "out", None) == "-":
        parser().error(f"{arguments.command} --out -: the command writes a folder of files; name a folder")


NOT_A_COMMAND = 125
"""The status by which `serve` tells the program that a word is none of the Python commands."""

PROGRAM_COMMANDS = ("run", "check", "convert", "fill")
"""The program's own commands, when the program does not name them (H2STATION_PROGRAM_COMMANDS)."""


def program_commands() -> list[str]:
    """The commands the compiled program serves itself."""
    given = os.environ.get("H2STATION_PROGRAM_COMMANDS")
    return given.split() if given else list(PROGRAM_COMMANDS)


def serve(argv: Sequence[str]) -> int:
    """Runs the Python command `argv[0]` for the compiled program (src/app/python_commands.h);
    NOT_A_COMMAND, having printed at most a hint, for a word that is none. `--list-commands` prints
    each command and its summary, one a line, for the program's help."""
    commands = command_help()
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
    return main(argv, prog="h2station")


def main(argv: Sequence[str] | None = None, prog: str = "python3 -m h2station") -> int:
    """Runs one command; returns the exit status: 0 success, 2 a command line, station, file or folder
    that cannot be used. The program's own commands (run, check, ...) are handed to the program."""
    argv = list(sys.argv[1:] if argv is None else argv)
    if argv and argv[0] in program_commands():
        from h2station_console import start_program

        return start_program(argv)
    top = parser(prog)
    arguments, unknown = top.parse_known_args(argv)
    if unknown:
        top.error(_unknown_arguments(top, arguments.command, unknown))
    _refuse_standard_output(arguments)

    if arguments.command == "studio":
        from .studio import serve

        try:
            return serve(arguments)
        except (OSError, ValueError) as error:
            print(error, file=sys.stderr)
            return 2

    import h2station

    client = None
    try:
        client = _client(getattr(arguments, "scheduler", None))
        if arguments.command == "report":
            table = None
            if arguments.sensitivity:
                table = pd.read_csv(arguments.sensitivity, index_col="key")
                table.attrs["spread"] = None
            page = h2station.report(arguments.run_dir, arguments.out or Path(arguments.run_dir) / REPORT_FOLDER,
                                    sensitivity=table, plotly=arguments.plotly)
            print(page)
        elif arguments.command == "sensitivity":
            table = h2station.sensitivity(arguments.station, arguments.keys, spread=arguments.spread, client=client,
                                          workers=arguments.workers, progress=arguments.progress,
                                          timeout=arguments.timeout)
            out = Path(arguments.out)
            written = _write_table(table, str(out / SENSITIVITY_TABLE))
            from .figures import tornado

            tornado(table).savefig(out / SENSITIVITY_FIGURE, dpi=110, bbox_inches="tight")
            top = table.index[0]
            print(f"{written}, {out / SENSITIVITY_FIGURE}: {len(table)} keys at ±{arguments.spread * 100:g} %; "
                  f"the levelised cost {table.iloc[0]['base']:.4g} moves most with {top} "
                  f"({table.iloc[0]['low']:.4g} to {table.iloc[0]['high']:.4g})")
        elif arguments.command == "sweep":
            cases = read_sweep_file(arguments.sweep_file)
            table = h2station.sweep(arguments.station, cases, client=client,
                                    workers=arguments.workers, progress=arguments.progress,
                                    timeout=arguments.timeout)
            written = _write_table(table, str(Path(arguments.out) / SWEEP_TABLE),
                                   _station_inputs(arguments.station, arguments.sweep_file))
            failed = int(table["error"].notna().sum())
            print(f"{written}: {len(table)} cases, {failed} failed")
            if failed == len(table):
                print(f"{arguments.sweep_file}: no case ran", file=sys.stderr)
                return 2
        elif arguments.command == "cheapest":
            cases, required = read_search_file(arguments.sweep_file)
            from .cost_search import parse_requirement, requirements

            wanted = requirements(required) if required else []
            wanted += [parse_requirement(text) for text in arguments.require]
            table = h2station.cheapest(arguments.station, cases, require=wanted or None, client=client,
                                       workers=arguments.workers, progress=arguments.progress,
                                       timeout=arguments.timeout)
            written = _write_table(table, str(Path(arguments.out) / CHEAPEST_TABLE),
                                   _station_inputs(arguments.station, arguments.sweep_file))
            count = len(h2station.expand_cases(cases))
            print(f"{written}: {len(table)} of {count} cases meet every requirement"
                  + (f"; the cheapest is case {table.index[0]} at {table.iloc[0]['cost.levelised_cost_per_kg']:.4g} "
                     f"{table.iloc[0].get('cost.currency', '')} per kg" if len(table) else ""))
            if table.attrs.get("cases_run", count) == 0:
                print(f"{arguments.sweep_file}: no case ran", file=sys.stderr)
                return 2
        elif arguments.command == "capacity":
            found = h2station.largest_served_demand(
                arguments.station, low=arguments.low, high=arguments.high, tolerance=arguments.tolerance,
                steps=arguments.steps, client=client, workers=arguments.workers,
                progress=arguments.progress, days=arguments.days,
            )
            print(found)
        elif arguments.command == "validate":
            validation = h2station.validate(out=arguments.out)
            out = Path(arguments.out)
            print(f"{out / 'validation.csv'}, {out / 'uncertainty.csv'}, {out / 'validation.html'}: "
                  f"{len(validation.experiments)} "
                  f"experiments, {len(validation.table)} comparisons")
        else:
            table = h2station.collect(arguments.directories)
            from .collect import run_folders
            from .result import SUMMARY_FILE

            read = [folder / SUMMARY_FILE for folder in run_folders(arguments.directories)]
            written = _write_table(table, arguments.output, read)
            failed = int(table["error"].notna().sum())
            print(f"{written}: {len(table)} runs, {failed} unreadable", file=sys.stderr if written ==
                  "standard output" else sys.stdout)
    except (StationError, OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
