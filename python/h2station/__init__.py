"""h2station: one day (24 h, in one-second steps) of a hydrogen refuelling station.

    import h2station
    station = h2station.load("examples/gh2-delivery/station.toml")
    station.set("banks.hp.count", 3)
    result = h2station.run(station)            # in memory; result.summary, .fills, .timeseries, ...
    result.passed                              # the day's verdict
    result.save("out/")                        # the run folder's files
    h2station.report(result, "report/")        # report.html and the figures as PNG
    table = h2station.sweep(station, {"banks.hp.count": [1, 2, 3], "demand.scale": [1.0, 1.5]})
    capacity = h2station.largest_served_demand(station, low=0.5, high=3.0)
    # with generated arrivals: the largest demand with a p95 wait of 5 minutes and no vehicle turned away
    capacity = h2station.largest_served_demand(station, condition=h2station.ServiceLevel(wait_p95_s=300))
    best = h2station.cheapest(station, {"banks.hp.count": [1, 2, 3]}, require={"passed": True})
    tornado = h2station.sensitivity(station, ["cost.utilisation", "cost.discount_rate"], spread=0.2)
    table = h2station.collect(["runs/"])       # run folders made by `h2station run`, as one table
    tank = h2station.fill("validation/woodfield-2007.toml", {"heat_transfer": "woodfield"})
    validation = h2station.validate(out="validation-out")   # the model against published fills

`h2station report|sweep|capacity|cheapest|sensitivity|collect|validate` do the same from the command line.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Any

from ._core import __version__
from .collect import collect
from .cost_search import cheapest, requirements_met
from .laboratory import FillError, FillResult, fill
from .result import Result, read_run
from .sensitivity import sensitivity
from .simulate import run
from .station import PARAMETERS, Station, StationError, StationNote, keys, load, parameter
from .sweeps import Capacity, ServiceLevel, expand_cases, largest_served_demand, sweep
from .validation import Validation, validate

__all__ = [
    "PARAMETERS", "Capacity", "FillError", "FillResult", "Result", "ServiceLevel", "Station", "StationError",
    "StationNote",
    "Validation", "__version__", "cheapest", "collect", "expand_cases", "fill", "keys", "largest_served_demand",
    "load", "parameter", "read_run", "report", "requirements_met", "run", "sensitivity", "sweep", "validate",
]


def report(result_or_run_dir: Result | str | os.PathLike[str], directory: str | os.PathLike[str],
           sensitivity: Any = None, plotly: str = "inline") -> Path:
    """Writes report.html (one page that works offline: the verdict first, then the headline figures,
    the station, the cost by category, the figures as pictures and interactive plots, the summary by
    topic) and its figures as PNG files into `directory`, for a Result or a run folder; returns the
    page's path. With `sensitivity`, a table of h2station.sensitivity, the page adds its tornado. With
    plotly="shared" the page loads one plotly.min.js that the reports of a folder of runs share (see
    reports.write_report)."""
    from .reports import write_report

    return write_report(result_or_run_dir, directory, sensitivity=sensitivity, plotly=plotly)
