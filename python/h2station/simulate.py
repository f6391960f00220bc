"""The day (or days) of a station, in memory."""

from __future__ import annotations

import os

from . import _core
from .result import Result, result_of_day
from .station import Station, StationError, load, properties


def run(station: Station | str | os.PathLike[str], timeseries: bool = True) -> Result:
    """Runs the day (the `day.days` days) of `station` (a Station, or a path `load` reads) and returns
    its Result.

    The run is in memory and writes no file; while it runs, other Python threads go on (the
    interpreter lock is released), so days can run side by side in threads. With
    `timeseries=False` the day keeps no time series, which is quicker and uses less memory; the
    fills, events and summary are the same. A station that cannot be laid out raises
    StationError with the one-line message the command line prints; a path that names no file
    raises FileNotFoundError.
    """
    if not isinstance(station, Station):
        station = load(station)
    tables = properties(station.table_directory)
    demand = station._unscaled_demand()
    try:
        day = _core.run_day(tables, station.values, demand, bool(timeseries), station.source, station._settings,
                            station._layers, station._protocol, station._run_inputs, station.cost,
                            station._arrivals)
    except (RuntimeError, ValueError) as error:
        raise StationError(str(error)) from None
    return result_of_day(day, station)
