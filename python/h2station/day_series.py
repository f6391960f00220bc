"""What the report's figures draw, read from a day's tables: the hydrogen in storage by class, the
compressors' running periods, the supply totals, the fills by how typical their duration is, the
electricity by consumer and the parts of the cost. The static and the interactive figures draw the
same data from here."""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Any, Mapping

import numpy as np
import pandas as pd

from . import _core

CLASSES = (("hp", "HP"), ("mp", "MP"), ("lp", "LP"))
"""The bank classes: their column prefix in the time series and their name."""

COMPRESSORS = (("hp", "HP compressor"), ("mp", "MP compressor"))
"""The compressors: the prefix of their events and their name."""

SUPPLY_COLUMNS = {supply["column"]: supply["name"] for supply in _core.supplies()}
"""The time series' supply totals and their names, from the supply table."""

SUPPLY_EVENTS = {supply["start_event"]: supply["start_event_name"] for supply in _core.supplies()
                 if supply["start_event"]}
"""The events that mark a delivery or a swap, and their names."""

CONSUMERS = {
    "hp_compressor_kwh": "HP compressor",
    "mp_compressor_kwh": "MP compressor",
    "precooling_kwh": "precooling",
    "lh2_pump_kwh": "LH2 pump",
    "production_kwh": "on-site production",
}
"""The consumers of electricity: their columns of energy.csv (and keys of the summary) and their names."""

COST_PARTS = {"capital": "capital", "replacements": "replacements", "fixed_operation": "fixed operation",
              "electricity": "electricity", "hydrogen": "hydrogen and its deliveries",
              "unserved": "unserved kg (penalty)"}
"""The parts of the levelised cost: their keys in the summary's breakdown per kg and their names."""

COMPONENTS = {"storage": "storage banks", "compressors": "compressors", "dispensers": "dispensers",
              "chiller": "precooling chiller", "lh2_storage": "LH2 tanks", "electrolyser": "electrolyser",
              "site": "controls, safety, electrical, canopy"}
"""The kinds of equipment of the capital: their keys in the summary and their names."""

INDIRECT = {"site_preparation": "site preparation", "engineering": "engineering and design",
            "permitting": "permitting", "contingency": "contingency"}
"""The parts of the indirect capital: their keys in the summary and their names."""

INTERACTIVE_STEP_S = 20.0
"""The interactive figures show the day every this many seconds (the PNGs every row)."""


def hours(seconds: pd.Series | np.ndarray) -> pd.Series | np.ndarray:
    """Seconds of the day (of the run, from its start) as hours."""
    return seconds / 3600.0


def run_days(summary: Mapping[str, Any]) -> int:
    """The days of the run a summary is of: 1 for a run of one day."""
    return int(summary.get("days", 1))


def bank_columns(timeseries: pd.DataFrame, code: str, quantity: str) -> list[str]:
    """The time-series columns of one quantity (`pressure_mpa`, `mass_kg`) of every bank of a class, in
    bank order."""
    pattern = re.compile(fr"{code}(\d+)_{quantity}")
    found = [(int(m[1]), c) for c in timeseries.columns if (m := pattern.fullmatch(c))]
    return [c for _, c in sorted(found)]


def storage_by_class(timeseries: pd.DataFrame) -> dict[str, pd.Series]:
    """The hydrogen held in each bank class over the day (kg), by class name, and the LH2 tanks' as
    "LH2" when the station has any; classes without banks are left out."""
    storage = {}
    for code, name in CLASSES:
        columns = bank_columns(timeseries, code, "mass_kg")
        if columns:
            storage[name] = timeseries[columns].sum(axis=1)
    if "lh2_storage_mass_kg" in timeseries and timeseries["lh2_storage_mass_kg"].max() > 0:
        storage["LH2"] = timeseries["lh2_storage_mass_kg"]
    return storage


@dataclass
class RunningPeriods:
    """When one compressor ran: its periods' starts and ends in seconds of the day."""

    name: str
    starts: np.ndarray
    ends: np.ndarray

    @property
    def hours_running(self) -> float:
        """The periods' total length, in hours."""
        return float((self.ends - self.starts).sum() / 3600.0)


def running_periods(events: pd.DataFrame, day_end_s: float = 86400.0) -> list[RunningPeriods]:
    """The running periods of each compressor that started in the day, from its start and stop events
    (a start without a stop runs to `day_end_s`)."""
    periods = []
    for code, name in COMPRESSORS:
        marks = events[events["kind"].isin([f"{code}-compressor-start", f"{code}-compressor-stop"])]
        starts, ends, started = [], [], None
        for time_s, kind in zip(marks["time_s"], marks["kind"]):
            if kind.endswith("-start"):
                started = time_s if started is None else started
            elif started is not None:
                starts.append(started)
                ends.append(time_s)
                started = None
        if started is not None:
            starts.append(started)
            ends.append(day_end_s)
        if starts:
            periods.append(RunningPeriods(name, np.asarray(starts, float), np.asarray(ends, float)))
    return periods


def supply_totals(timeseries: pd.DataFrame) -> dict[str, pd.Series]:
    """The supply's totals since the start of the day (kg), by name, for the supplies that brought any."""
    return {name: timeseries[column] for column, name in SUPPLY_COLUMNS.items()
            if column in timeseries and timeseries[column].max() > 0}


def supply_marks(events: pd.DataFrame) -> dict[str, np.ndarray]:
    """The times (s) of the day's deliveries and swaps, by name."""
    marks = {}
    for kind, name in SUPPLY_EVENTS.items():
        times = events.loc[events["kind"] == kind, "time_s"].to_numpy(float)
        if len(times):
            marks[name] = times
    return marks


@dataclass
class FillSpan:
    """The fills' durations, split into the typical ones and the outliers that would stretch the axis."""

    axis_s: float
    """How long the fills' time axis runs (s): the longest typical fill."""
    outliers: pd.DataFrame
    """The fills longer than that: fill, duration_s, end_reason, longest first."""


OUTLIER_FACTOR = 3.0
"""A fill is an outlier when it lasts more than this many times the median fill."""


def fill_span(fills: pd.DataFrame) -> FillSpan:
    """The time axis the per-fill figure needs for the typical fill, and the fills beyond it: a fill
    lasting more than three times the median fill (a stalled fill among quick ones) is named beside
    the figure instead of stretching its axis."""
    connected = fills.dropna(subset=["fill"])
    durations = connected["duration_s"].astype(float)
    if durations.empty:
        return FillSpan(axis_s=60.0, outliers=connected[["fill", "duration_s", "end_reason"]])
    outlying = durations > OUTLIER_FACTOR * float(durations.median())
    axis = float(durations[~outlying].max())
    outliers = connected.loc[outlying, ["fill", "duration_s", "end_reason"]].sort_values(
        "duration_s", ascending=False, kind="stable")
    return FillSpan(axis_s=max(axis, 1.0), outliers=outliers)


def fill_curves(timeseries: pd.DataFrame, fills: pd.DataFrame | None = None) -> Mapping[int, pd.DataFrame]:
    """The time-series rows of each fill, by fill number, with `minutes` since the fill began and the
    vehicle's `vehicle_temperature_c` and `vehicle_pressure_mpa`. With arrivals (the time series has a
    column set per dispenser, no fill number), a fill's rows are its dispenser's in (start_s, end_s]
    of `fills`."""
    curves = {}
    if "vehicle_number" in timeseries:
        filling = timeseries[timeseries["vehicle_number"] > 0]
        for number, rows in filling.groupby("vehicle_number"):
            curves[int(number)] = rows.assign(minutes=(rows["time_s"] - rows["time_s"].iloc[0]) / 60.0)
        return curves
    if fills is None:
        return curves
    time = timeseries["time_s"]
    for fill in fills.dropna(subset=["fill"]).itertuples():
        rows = timeseries[(time > fill.start_s) & (time <= fill.end_s)]
        if rows.empty:
            continue
        d = int(fill.dispenser)
        curves[int(fill.fill)] = pd.DataFrame({
            "time_s": rows["time_s"],
            "minutes": (rows["time_s"] - rows["time_s"].iloc[0]) / 60.0,
            "vehicle_temperature_c": rows[f"d{d}_vehicle_temperature_c"],
            "vehicle_pressure_mpa": rows[f"d{d}_vehicle_pressure_mpa"],
        })
    return curves


def has_arrivals(summary: Mapping[str, object]) -> bool:
    """True for the summary of a day with arrivals (vehicles of an arrival list, each dispenser on its
    own)."""
    return "queue" in summary


def queue_curve(fills: pd.DataFrame) -> tuple[np.ndarray, np.ndarray]:
    """The number of vehicles waiting over the day, from the fills of a day with arrivals: each vehicle
    waits from its arrival for its `wait_s`. Returns the times (s) at which the number changes and the
    number from each of them on, starting at 0 s with 0."""
    waited = fills[fills["wait_s"] > 0]
    starts = waited["arrival_s"].to_numpy(float)
    ends = starts + waited["wait_s"].to_numpy(float)
    times = np.concatenate(([0.0], starts, ends))
    steps = np.concatenate(([0], np.ones(len(starts), int), -np.ones(len(ends), int)))
    order = np.lexsort((steps, times))  # at one time, who leaves goes before who arrives
    times, steps = times[order], steps[order]
    counts = np.cumsum(steps)
    last = np.append(times[1:] != times[:-1], True)  # one value per time: the count after all its changes
    return times[last], counts[last]


def every(timeseries: pd.DataFrame, step_s: float = INTERACTIVE_STEP_S) -> pd.DataFrame:
    """The rows of the time series at most one per `step_s` (the first of each step), and the last."""
    buckets = (timeseries["time_s"] // step_s).to_numpy()
    keep = np.ones(len(buckets), dtype=bool)
    keep[1:] = buckets[1:] != buckets[:-1]
    if len(keep):
        keep[-1] = True
    return timeseries[keep]


def energy_by_consumer(energy: pd.DataFrame) -> dict[str, pd.Series]:
    """Each hour's kWh of every consumer that spent any in the day, by its name."""
    return {name: energy[column] for column, name in CONSUMERS.items()
            if column in energy and energy[column].sum() > 0}


def cost_parts(summary: Mapping[str, Any]) -> dict[str, float]:
    """The levelised cost's parts per kg by their names; empty for a day of no cost per kg."""
    breakdown = (summary.get("cost") or {}).get("breakdown_per_kg") or {}
    if any(value is None for value in breakdown.values()):
        return {}
    return {name: float(breakdown[key]) for key, name in COST_PARTS.items() if key in breakdown}


def capital_by_component(summary: Mapping[str, Any]) -> dict[str, float]:
    """The installed capital of every kind of equipment the station has, by its name, then each part of
    the indirect capital: together the whole capital."""
    cost = summary.get("cost") or {}
    capital = cost.get("capital_by_component") or {}
    indirect = cost.get("indirect_capital") or {}
    return {**{name: float(capital[key]) for key, name in COMPONENTS.items() if capital.get(key)},
            **{name: float(indirect[key]) for key, name in INDIRECT.items() if indirect.get(key)}}
