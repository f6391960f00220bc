"""Many days of one station with changed keys, on every core or on a Dask cluster, and the search for
the largest demand a station serves."""

from __future__ import annotations

import itertools
import math
import os
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

import pandas as pd

from .result import safety_flags
from .simulate import run
from .station import DAYS, DEMAND_SCALE, Station, StationError, load

ERROR_COLUMN = "error"


def expand_cases(cases):
    """The list of override dicts of `cases`: a grid dict (every combination of its value lists, the
    last key varying fastest) or a list of override dicts."""
    if isinstance(cases, dict):
        keys = list(cases)
        for key in keys:
            if isinstance(cases[key], (str, bytes)) or not hasattr(cases[key], "__iter__"):
                raise StationError(f"{key}: a grid needs a list of values")
        return [dict(zip(keys, combination)) for combination in itertools.product(*(cases[k] for k in keys))]
    return [dict(case) for case in cases]


_ROW_LEFT_OUT = ("hours", "unserved_vehicles")  # per hour and per vehicle: not one figure


def _figures(summary, prefix=""):
    """The summary's single figures, nested dicts flattened as `outer.inner`, lists of fill numbers
    as their count, and `safety_flags`: the fills the safety screening flags."""
    figures = {"safety_flags": len(safety_flags(summary))} if not prefix else {}
    for key, value in summary.items():
        if not prefix and key in _ROW_LEFT_OUT:
            continue
        if isinstance(value, dict):
            figures.update(_figures(value, f"{prefix}{key}."))
        elif isinstance(value, list):
            figures[f"{prefix}{key}"] = len(value)
        else:
            figures[f"{prefix}{key}"] = value
    return figures


def run_case(state, overrides, timeseries=False):
    """One row of a sweep: the station of `state` (a pickled Station's state) with `overrides` set,
    run for a day. A case that cannot run has its message in `error`. Importable on any worker that
    has the package on its path."""
    station = Station.__new__(Station)
    station.__setstate__(state)
    try:
        result = run(station.update(overrides), timeseries=timeseries)
    except StationError as error:
        return {ERROR_COLUMN: str(error)}
    return {**_figures(result.summary), ERROR_COLUMN: None}


def _as_station(station):
    return station if isinstance(station, Station) else load(station)


def sweep(station, cases, client=None, timeseries=False, workers=None):
    """Runs the station once per case and returns a DataFrame with one row per case, in case order:
    the case's overrides, then the figures of its summary, then `error` (None, or why the case could
    not run; the other cases still run).

    `cases` is a grid dict (`{"banks.hp.count": [1, 2, 3], "demand.scale": [1.0, 1.5]}`, every
    combination) or a list of override dicts. Without a `client` the cases run in threads on every
    core (or `workers` threads); with a `dask.distributed.Client` they run on its cluster, whose
    workers need the h2station package on their PYTHONPATH.
    """
    station = _as_station(station)
    overrides = expand_cases(cases)
    state = station.__getstate__()
    if client is not None:
        futures = client.map(run_case, [state] * len(overrides), overrides, [timeseries] * len(overrides), pure=False)
        rows = client.gather(futures)
    else:
        with ThreadPoolExecutor(max_workers=workers or os.cpu_count() or 1) as pool:
            rows = list(pool.map(lambda o: run_case(state, o, timeseries), overrides))
    keys = list(dict.fromkeys(k for case in overrides for k in case))
    table = pd.DataFrame(
        [{**{k: case.get(k) for k in keys}, **row} for case, row in zip(overrides, rows)]
    )
    if ERROR_COLUMN in table:
        table = table[[c for c in table.columns if c != ERROR_COLUMN] + [ERROR_COLUMN]]
    table.index.name = "case"
    return table


def _served(row):
    """True when the case ran and every scheduled vehicle reached its target."""
    return row.get(ERROR_COLUMN) is None and row["vehicles_served_to_target"] == row["vehicles_scheduled"]


@dataclass
class Capacity:
    """The outcome of `largest_served_demand`."""

    scale: float | None
    """The largest demand.scale found at which every vehicle reached its target (None: not even at low)."""
    bracket: tuple
    """(served, not served): the two scales the answer lies between, `tolerance` apart at most."""
    scan: pd.DataFrame
    """Every case run, in order: demand.scale, served, and the figures of its summary."""
    later_successes: list = field(default_factory=list)
    """(failed scale, later served scale) pairs: served demand is not monotonic there."""
    note: str = ""
    """What the search could not settle, if anything."""

    def __repr__(self):
        scale = "none" if self.scale is None else f"{self.scale:.4g}"
        extra = f" · {len(self.later_successes)} later successes" if self.later_successes else ""
        note = f" · {self.note}" if self.note else ""
        return f"<Capacity demand.scale {scale} · bracket {self.bracket[0]:.4g}–{self.bracket[1]:.4g}{extra}{note}>"


def largest_served_demand(station, low=0.5, high=3.0, tolerance=0.01, steps=None, client=None, workers=None,
                          days=None):
    """The largest `demand.scale` in [low, high] at which every scheduled vehicle reaches its target
    state of charge, to within `tolerance` in the scale.

    With `days`, every case runs that many days (`day.days`), and every vehicle of every day must
    reach its target: a demand the station serves for a day on its starting storage but not once the
    storage has run down is not served.

    A coarse scan of `steps` scales (every core's worth by default) runs as one sweep; the answer is
    then narrowed between the last served scale before the first failure and that failure, each
    round running a sweep of scales in between. Served demand is not always monotonic: where the scan
    finds a served scale after a failed one, the pair is reported in `later_successes` (the search
    still answers for the first failure).
    """
    station = _as_station(station)
    if not (0 <= low < high) or tolerance <= 0:
        raise ValueError("need 0 <= low < high and tolerance > 0")
    if days is not None:
        station = station.with_overrides({DAYS: int(days)})
    points = steps or max(4, min(os.cpu_count() or 4, 16))
    rows = []

    def scan(scales):
        table = sweep(station, {DEMAND_SCALE: list(scales)}, client=client, workers=workers)
        found = []
        for _, row in table.iterrows():
            served = _served(row)
            rows.append({**row.to_dict(), "served": served})
            found.append((row[DEMAND_SCALE], served))
        return found

    coarse = scan([low + (high - low) * i / (points - 1) for i in range(points)])
    later = []
    first_failure = next((i for i, (_, ok) in enumerate(coarse) if not ok), None)
    if first_failure is not None:
        later = [(coarse[first_failure][0], s) for s, ok in coarse[first_failure + 1:] if ok]
    note = ""
    if first_failure is None:
        lo, hi = coarse[-1][0], math.inf
        note = "served up to high; raise high"
    elif first_failure == 0:
        lo, hi = None, coarse[0][0]
        note = "not served at low; lower low"
    else:
        lo, hi = coarse[first_failure - 1][0], coarse[first_failure][0]
        while hi - lo > tolerance:
            inner = max(1, points - 2)
            found = scan([lo + (hi - lo) * (i + 1) / (inner + 1) for i in range(inner)])
            for index, (scale, ok) in enumerate(found):
                if not ok:
                    hi = scale
                    later += [(scale, s) for s, later_ok in found[index + 1:] if later_ok]
                    break
                lo = scale
    table = pd.DataFrame(rows).sort_values(DEMAND_SCALE, kind="stable").reset_index(drop=True)
    return Capacity(scale=lo, bracket=(low if lo is None else lo, hi), scan=table, later_successes=later, note=note)
