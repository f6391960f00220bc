#!/usr/bin/env python3
"""The time series in Python: a day run and its time series read from the records, against the same
day without a time series, and against parsing the time-series file's text as earlier versions did.

    PYTHONPATH=build/python /usr/bin/python3 bench/timeseries_bench.py [STATION] [--repeat 5]

Prints the fastest of each, in seconds, and the ratios to the day without a time series.
"""

import argparse
import time
from pathlib import Path

import h2station
from h2station.result import parse_timeseries

ROOT = Path(__file__).resolve().parents[1]


def fastest(work, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("station", nargs="?", default=str(ROOT / "examples" / "gh2-delivery" / "station.toml"))
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    station = h2station.load(arguments.station)
    h2station.run(station, timeseries=False)  # reads the property tables once
    day = h2station.run(station)
    text = day.files["timeseries.csv"]

    without = fastest(lambda: h2station.run(station, timeseries=False), arguments.repeat)
    with_records = fastest(lambda: h2station.run(station).timeseries, arguments.repeat)
    parse = fastest(lambda: parse_timeseries(text), arguments.repeat)
    rows = len(day.timeseries)
    print(f"{arguments.station}: {rows} time-series rows")
    print(f"  day without time series           {without:8.3f} s")
    print(f"  day with its time series, read    {with_records:8.3f} s   x{with_records / without:.2f}")
    print(f"  parsing the file's text alone     {parse:8.3f} s   x{parse / without:.2f}")


if __name__ == "__main__":
    main()
