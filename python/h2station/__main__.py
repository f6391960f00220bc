"""The h2station command line of the Python package.

    python3 -m h2station report RUN_DIR [--out DIR]
    python3 -m h2station sweep STATION SWEEP.toml [--scheduler ADDRESS] [--out DIR]
    python3 -m h2station capacity STATION [--low L] [--high H] [--tolerance T] [--days N]
                                          [--scheduler ADDRESS]

A sweep file gives either a grid, every combination of its value lists, or a list of cases:

    [grid]                         # or:   [[cases]]
    "banks.hp.count" = [1, 2, 3]   #       "banks.hp.count" = 2
    demand.scale = [1.0, 1.5]      #       demand.scale = 1.5

Keys are the station file's, quoted or as TOML dotted keys.
"""

from __future__ import annotations

import argparse
import sys
import tomllib
from pathlib import Path

from .station import StationError


def _flatten(table, prefix=""):
    flat = {}
    for key, value in table.items():
        if isinstance(value, dict):
            flat.update(_flatten(value, f"{prefix}{key}."))
        else:
            flat[f"{prefix}{key}"] = value
    return flat


def read_sweep_file(path):
    """The cases of a sweep file: a grid dict or a list of override dicts."""
    with open(path, "rb") as file:
        try:
            content = tomllib.load(file)
        except tomllib.TOMLDecodeError as error:
            raise StationError(f"{path}: {error}") from None
    if ("grid" in content) == ("cases" in content) or set(content) - {"grid", "cases"}:
        raise StationError(f"{path}: a sweep file holds one [grid] table or a list of [[cases]], nothing else")
    if "grid" in content:
        return _flatten(content["grid"])
    return [_flatten(case) for case in content["cases"]]


def _client(address):
    if not address:
        return None
    from dask.distributed import Client

    return Client(address)


def main(argv=None):
    """Runs one command; returns the exit status."""
    parser = argparse.ArgumentParser(prog="python3 -m h2station", description="h2station from Python")
    commands = parser.add_subparsers(dest="command", required=True)
    report = commands.add_parser("report", help="write report.html and its figures for a run folder")
    report.add_argument("run_dir")
    report.add_argument("--out", help="the report's folder (default: the run folder)")
    sweep = commands.add_parser("sweep", help="run a station once per case of a sweep file; write sweep.csv")
    sweep.add_argument("station")
    sweep.add_argument("sweep_file")
    sweep.add_argument("--scheduler", help="address of a Dask scheduler (default: every local core)")
    sweep.add_argument("--out", default=".", help="the folder of sweep.csv (default: the current one)")
    capacity = commands.add_parser("capacity", help="the largest demand.scale at which every vehicle is served")
    capacity.add_argument("station")
    capacity.add_argument("--low", type=float, default=0.5)
    capacity.add_argument("--high", type=float, default=3.0)
    capacity.add_argument("--tolerance", type=float, default=0.01)
    capacity.add_argument("--days", type=int, help="run every case over this many days (day.days)")
    capacity.add_argument("--scheduler", help="address of a Dask scheduler (default: every local core)")
    arguments = parser.parse_args(argv)

    import h2station

    try:
        if arguments.command == "report":
            page = h2station.report(arguments.run_dir, arguments.out or arguments.run_dir)
            print(page)
        elif arguments.command == "sweep":
            cases = read_sweep_file(arguments.sweep_file)
            table = h2station.sweep(arguments.station, cases, client=_client(arguments.scheduler))
            out = Path(arguments.out)
            out.mkdir(parents=True, exist_ok=True)
            table.to_csv(out / "sweep.csv", lineterminator="\n")
            failed = int(table["error"].notna().sum())
            print(f"{out / 'sweep.csv'}: {len(table)} cases, {failed} failed")
        else:
            found = h2station.largest_served_demand(
                arguments.station, low=arguments.low, high=arguments.high, tolerance=arguments.tolerance,
                client=_client(arguments.scheduler), days=arguments.days,
            )
            print(found)
    except (StationError, FileNotFoundError) as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
