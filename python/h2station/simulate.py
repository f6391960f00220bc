"""One day of a station, in memory."""

from __future__ import annotations

import time

from . import _core
from .result import result_of_day
from .station import Station, StationError, load, properties


def run(station, timeseries=True):
    """Runs one day of `station` (a Station, or a path `load` reads) and returns its Result.

    The day runs in memory and writes no file; while it runs, other Python threads go on (the
    interpreter lock is released), so days can run side by side in threads. With
    `timeseries=False` the day keeps no time series, which is quicker and uses less memory; the
    summary then lacks the figures that come from it. A station that cannot be laid out raises
    StationError with the one-line message the command line prints.
    """
    if not isinstance(station, Station):
        station = load(station)
    tables = properties(station.table_directory)
    demand = station.hourly_demand()
    start = time.perf_counter()
    try:
        records = _core.run_day(tables, station.values, demand, bool(timeseries))
    except RuntimeError as error:
        raise StationError(str(error)) from None
    return result_of_day(records, station, time.perf_counter() - start)
