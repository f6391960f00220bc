"""The h2station command line of the Python package.

    python3 -m h2station report RUN_DIR [--out DIR]
    python3 -m h2station sweep STATION SWEEP.toml [--out DIR] [--workers N | --scheduler ADDRESS]
    python3 -m h2station capacity STATION [--low L] [--high H] [--tolerance T] [--days N]
                                          [--workers N | --scheduler ADDRESS]
    python3 -m h2station cheapest STATION GRID.toml [--require "FIGURE OP VALUE"]... [--out DIR]
                                          [--workers N | --scheduler ADDRESS]
    python3 -m h2station collect DIR... [-o sweep.csv]
    python3 -m h2station validate [--out DIR]
    python3 -m h2station studio [--port N] [--workspace DIR] [--jobs N]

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
import sys
import tomllib
from pathlib import Path
from typing import Any, Sequence

import pandas as pd

from .station import StationError
from .sweeps import DEFAULT_CASE_TIMEOUT

SWEEP_TABLE = "sweep.csv"
CHEAPEST_TABLE = "cheapest.csv"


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
    with open(path, "rb") as file:
        try:
            content = tomllib.load(file)
        except tomllib.TOMLDecodeError as error:
            raise StationError(f"{path}: {error}") from None
    allowed = {"grid", "cases"} | ({"require"} if with_requirements else set())
    if ("grid" in content) == ("cases" in content) or set(content) - allowed:
        raise StationError(f"{path}: a sweep file holds one [grid] table or a list of [[cases]]"
                           + (" and a [require] table" if with_requirements else "") + ", nothing else")
    requirements = _flatten(content.get("require") or {})
    if "grid" in content:
        return _flatten(content["grid"]), requirements
    return [_flatten(case) for case in content["cases"]], requirements


def _client(address: str | None) -> Any:
    if not address:
        return None
    from dask.distributed import Client

    return Client(address)


def _write_table(table: pd.DataFrame, output: str) -> str:
    """Writes a sweep table as CSV to `output` (a file, or - for standard output); returns its name."""
    if output == "-":
        table.to_csv(sys.stdout, lineterminator="\n")
        return "standard output"
    path = Path(output)
    path.parent.mkdir(parents=True, exist_ok=True)
    table.to_csv(path, lineterminator="\n")
    return str(path)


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


def parser() -> argparse.ArgumentParser:
    """The command line's parser: its commands, options and their help."""
    from . import __version__

    top = argparse.ArgumentParser(
        prog="python3 -m h2station",
        description="h2station from Python: reports of run folders, sweeps, capacity searches, tables "
                    "of run folders made elsewhere, and the tank model against published fills.",
        epilog="Exit status: 0 success; 1 a station, file or folder that cannot be used; 2 a command line "
               "that cannot be used.")
    top.add_argument("--version", action="version", version=f"h2station {__version__}")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")

    report = commands.add_parser("report", help="write report.html and its figures for a run folder",
                                 description="Writes report.html (one page that works offline) and its "
                                             "figures as PNG files for a run folder.")
    report.add_argument("run_dir", metavar="RUN_DIR", help="a run folder, as `h2station run --out` writes it")
    report.add_argument("--out", metavar="DIR", help="the report's folder (default: the run folder)")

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


def main(argv: Sequence[str] | None = None) -> int:
    """Runs one command; returns the exit status."""
    arguments = parser().parse_args(argv)

    if arguments.command == "studio":
        from .studio import serve

        try:
            return serve(arguments)
        except (OSError, ValueError) as error:
            print(error, file=sys.stderr)
            return 1

    import h2station

    client = None
    try:
        client = _client(getattr(arguments, "scheduler", None))
        if arguments.command == "report":
            page = h2station.report(arguments.run_dir, arguments.out or arguments.run_dir)
            print(page)
        elif arguments.command == "sweep":
            cases = read_sweep_file(arguments.sweep_file)
            table = h2station.sweep(arguments.station, cases, client=client,
                                    workers=arguments.workers, progress=arguments.progress,
                                    timeout=arguments.timeout)
            written = _write_table(table, str(Path(arguments.out) / SWEEP_TABLE))
            failed = int(table["error"].notna().sum())
            print(f"{written}: {len(table)} cases, {failed} failed")
        elif arguments.command == "cheapest":
            cases, required = read_search_file(arguments.sweep_file)
            from .cost_search import parse_requirement, requirements

            wanted = requirements(required) if required else []
            wanted += [parse_requirement(text) for text in arguments.require]
            table = h2station.cheapest(arguments.station, cases, require=wanted or None, client=client,
                                       workers=arguments.workers, progress=arguments.progress,
                                       timeout=arguments.timeout)
            written = _write_table(table, str(Path(arguments.out) / CHEAPEST_TABLE))
            count = len(h2station.expand_cases(cases))
            print(f"{written}: {len(table)} of {count} cases meet every requirement"
                  + (f"; the cheapest is case {table.index[0]} at {table.iloc[0]['cost.levelised_cost_per_kg']:.4g} "
                     f"{table.iloc[0].get('cost.currency', '')} per kg" if len(table) else ""))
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
            written = _write_table(table, arguments.output)
            failed = int(table["error"].notna().sum())
            print(f"{written}: {len(table)} runs, {failed} unreadable", file=sys.stderr if written ==
                  "standard output" else sys.stdout)
    except (StationError, OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
