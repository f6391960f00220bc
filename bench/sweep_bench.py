#!/usr/bin/env python3
"""Sweep throughput: 64 cases on every core (timeseries=False) against the rate of single days.

    PYTHONPATH=build/python /usr/bin/python3 bench/sweep_bench.py [STATION] [--cases 64] [--workers N]

Prints days per second alone and in the sweep, and the ratio of the sweep's rate to cores × the
single-day rate (the aim is at least 0.8). Other work on the machine lowers it.
"""

import argparse
import os
import time
from pathlib import Path

import h2station

ROOT = Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("station", nargs="?", default=str(ROOT / "examples" / "gh2-delivery" / "station.toml"))
    parser.add_argument("--cases", type=int, default=64)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--singles", type=int, default=3, help="single days timed for the single-day rate")
    arguments = parser.parse_args()

    station = h2station.load(arguments.station)
    h2station.run(station, timeseries=False)  # reads the property tables once
    start = time.perf_counter()
    for _ in range(arguments.singles):
        h2station.run(station, timeseries=False)
    single_rate = arguments.singles / (time.perf_counter() - start)

    scales = [0.5 + i / arguments.cases for i in range(arguments.cases)]
    start = time.perf_counter()
    table = h2station.sweep(station, {"demand.scale": scales}, workers=arguments.workers)
    sweep_rate = len(table) / (time.perf_counter() - start)
    assert table["error"].isna().all()

    workers = arguments.workers
    print(f"single day:  {single_rate:.3f} days/s")
    print(f"sweep:       {sweep_rate:.3f} days/s ({len(table)} cases, {workers} threads)")
    print(f"ratio:       {sweep_rate / (workers * single_rate):.2f} of {workers} × the single-day rate")


if __name__ == "__main__":
    main()
