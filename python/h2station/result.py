"""The result of one day: its summary, its tables as DataFrames, and its files."""

from __future__ import annotations

import io
import json
import math
import re
from pathlib import Path

import pandas as pd

from .station import NOMINAL_PRESSURE_MPA

TIMESERIES_FILE = "timeseries.csv"
HOURLY_FILE = "hourly.csv"
FILLS_FILE = "fills.csv"
EVENTS_FILE = "events.csv"
SUMMARY_FILE = "summary.json"
RUN_FILES = (TIMESERIES_FILE, HOURLY_FILE, FILLS_FILE, EVENTS_FILE, SUMMARY_FILE)
"""The files of a run folder, as `Result.save` writes them."""

GAS_TEMPERATURE_LIMIT_C = 85.0
"""The highest gas temperature a vehicle tank may reach during a fill."""
OVERPRESSURE_FACTOR = 1.25
"""A vehicle tank above this factor times its nominal pressure is flagged."""
SOC_TOLERANCE_PERCENT = 0.0001
"""A fill ends at its target state of charge less this many percentage points, as the day tests it."""

FILL_COLUMNS = [
    "fill", "hour", "position", "start_s", "end_s", "duration_s", "mass_kg", "initial_pressure_mpa",
    "final_pressure_mpa", "initial_soc_percent", "final_soc_percent", "peak_gas_temperature_c",
    "peak_pressure_mpa", "reached_target", "end_reason",
]
EVENT_COLUMNS = ["time_s", "kind", "detail", "mass_kg"]

# The time-series titles the day writes and the column names the DataFrame gives them.
_TITLES = {
    "Time": "time_s",
    "LH2 storage mass": "lh2_storage_mass_kg",
    "Mass flow": "mass_flow_g_per_s",
    "Mass Dispensed": "dispensed_kg",
    "Mass Dispensed at SOClimit": "dispensed_at_target_kg",
    "Hose press": "hose_pressure_mpa",
    "Hose temp": "hose_temperature_c",
    "Vehicle #": "vehicle_number",
    "Active vehicle press": "vehicle_pressure_mpa",
    "Active vehicle temp": "vehicle_temperature_c",
    "Active vehicle mass": "vehicle_mass_kg",
    "Active vehicle SOC": "vehicle_soc_percent",
    "Produced amount": "produced_kg",
    "GH2 delivery amount": "gh2_delivered_kg",
    "LH2 delivery amount": "lh2_delivered_kg",
    "Swapped amount": "swapped_kg",
    "Amount supplied in pipeline": "pipeline_supplied_kg",
    "Ambient temp": "ambient_temperature_c",
}
_BANK_TITLE = re.compile(r"^(HP|MP|LP)(\d+) (press|Temp|mass)$")
_BANK_UNITS = {"press": "pressure_mpa", "Temp": "temperature_c", "mass": "mass_kg"}
_HOURLY_TITLES = {"Time": "hour", "Number of vehicles": "vehicle", "Dispensed mass": "dispensed_mass_kg"}


def column_name(title):
    """The snake_case column name, with its unit, of a time-series title such as "HP1 press"."""
    title = title.strip()
    if title in _TITLES:
        return _TITLES[title]
    bank = _BANK_TITLE.match(title)
    if bank:
        return f"{bank[1].lower()}{bank[2]}_{_BANK_UNITS[bank[3]]}"
    return re.sub(r"[^0-9a-z]+", "_", title.lower()).strip("_")


def parse_timeseries(data):
    """The time-series file's bytes as a DataFrame with snake_case columns."""
    frame = pd.read_csv(io.BytesIO(data))
    frame.columns = [column_name(c) for c in frame.columns]
    return frame


def parse_hourly(data):
    """The hourly file's bytes as a DataFrame: hour, vehicle, dispensed_mass_kg."""
    frame = pd.read_csv(io.BytesIO(data))
    frame.columns = [_HOURLY_TITLES.get(c.strip(), column_name(c)) for c in frame.columns]
    return frame


def _fill_windows(timeseries):
    """Per scheduled vehicle (hour, position): the time-series rows while it is connected. A vehicle
    arrives in its own hour, in order; one whose hour ends before it arrives has no rows."""
    if timeseries is None or "vehicle_number" not in timeseries:
        return {}
    filling = timeseries[timeseries["vehicle_number"] > 0]
    windows, positions = {}, {}
    for _, rows in filling.groupby("vehicle_number", sort=True):
        hour = int(rows["time_s"].iloc[0] // 3600.0 - (rows["time_s"].iloc[0] % 3600.0 == 0))
        positions[hour] = positions.get(hour, 0) + 1
        windows[(hour, positions[hour])] = rows
    return windows


def derive_fills(records, timeseries):
    """One row per simulated fill (one per dispenser), from the day's records and, where it ran with
    a time series, from the rows while each vehicle was connected."""
    full = records["full_tank_mass_kg"]
    target = records["target_soc_percent"]
    windows = _fill_windows(timeseries)
    rows = []
    for number, (hour, position, arrival_kg, dispensed_kg) in enumerate(records["vehicles"], start=1):
        initial_soc = arrival_kg / full * 100.0 if full > 0 else math.nan
        final_soc = (arrival_kg + dispensed_kg) / full * 100.0 if full > 0 else math.nan
        reached = bool(dispensed_kg > 0 and final_soc >= target - SOC_TOLERANCE_PERCENT)
        row = {
            "fill": number, "hour": hour, "position": position, "mass_kg": dispensed_kg,
            "initial_soc_percent": initial_soc, "final_soc_percent": final_soc, "reached_target": reached,
            "end_reason": "target" if reached else ("no gas" if dispensed_kg <= 0 else "below target"),
        }
        window = windows.get((hour, position))
        if window is not None and len(window):
            pressure = window["vehicle_pressure_mpa"]
            row.update(
                start_s=float(window["time_s"].iloc[0]), end_s=float(window["time_s"].iloc[-1]),
                initial_pressure_mpa=float(pressure.iloc[0]), final_pressure_mpa=float(pressure.iloc[-1]),
                peak_gas_temperature_c=float(window["vehicle_temperature_c"].max()),
                peak_pressure_mpa=float(pressure.max()),
            )
            row["duration_s"] = row["end_s"] - row["start_s"]
        rows.append(row)
    return pd.DataFrame(rows, columns=FILL_COLUMNS)


def _peak(values):
    values = [v for v in values if v is not None and not (isinstance(v, float) and math.isnan(v))]
    return max(values) if values else None


def _number(value):
    """A plain float for JSON, None for a missing value."""
    if value is None:
        return None
    value = float(value)
    return None if math.isnan(value) else value


def derive_summary(records, station, fills, timeseries, wall_time_s):
    """The day's figures: demand and what was dispensed, the vehicles served, the fills, the safety
    flags, the storage and the supply."""
    dispensers = records["dispensers"]
    demand = station.hourly_demand()
    hourly_dispensed = [0.0] * 24
    for hour, _, _, dispensed in records["vehicles"]:
        hourly_dispensed[hour] += dispensed * dispensers
    demand_kg = sum(demand)
    dispensed_kg = records["dispensed_kg"]
    reached = int(fills["reached_target"].sum()) * dispensers
    without_gas = int((fills["mass_kg"] <= 0).sum()) * dispensers
    scheduled = len(fills) * dispensers
    tank_class = station.get("vehicle.tank_class")
    nominal = NOMINAL_PRESSURE_MPA.get(tank_class)
    peak_temperature = _peak(fills["peak_gas_temperature_c"].tolist())
    peak_pressure = _peak(fills["peak_pressure_mpa"].tolist())
    safety = []
    if peak_temperature is not None and peak_temperature > GAS_TEMPERATURE_LIMIT_C:
        hot = fills[fills["peak_gas_temperature_c"] > GAS_TEMPERATURE_LIMIT_C]
        safety.append(f"gas above {GAS_TEMPERATURE_LIMIT_C:g} °C in {len(hot)} fills (peak {peak_temperature:.1f} °C)")
    if peak_pressure is not None and nominal and peak_pressure > OVERPRESSURE_FACTOR * nominal:
        high = fills[fills["peak_pressure_mpa"] > OVERPRESSURE_FACTOR * nominal]
        safety.append(
            f"vehicle above {OVERPRESSURE_FACTOR * 100:g} % of {nominal:g} MPa in {len(high)} fills "
            f"(peak {peak_pressure:.1f} MPa)"
        )
    lowest = {}
    if timeseries is not None:
        for code in ("hp", "mp", "lp"):
            columns = [c for c in timeseries.columns if re.fullmatch(fr"{code}\d+_pressure_mpa", c)]
            if columns:
                lowest[code] = float(timeseries[columns].min().min())
    durations = fills["duration_s"].dropna()
    summary = {
        "station": station.name,
        "demand_kg": demand_kg,
        "dispensed_kg": dispensed_kg,
        "served_percent": dispensed_kg / demand_kg * 100.0 if demand_kg > 0 else 100.0,
        "vehicles_scheduled": scheduled,
        "vehicles_served_to_target": reached,
        "vehicles_below_target": scheduled - reached - without_gas,
        "vehicles_without_gas": without_gas,
        "dispensed_at_target_kg": records["dispensed_at_target_kg"],
        "target_soc_percent": records["target_soc_percent"],
        "vehicle_tank_class": tank_class,
        "vehicle_nominal_pressure_mpa": nominal,
        "hourly_demanded_kg": demand,
        "hourly_dispensed_kg": hourly_dispensed,
        "fill_duration_mean_s": _number(durations.mean()) if len(durations) else None,
        "fill_duration_max_s": _number(durations.max()) if len(durations) else None,
        "peak_gas_temperature_c": peak_temperature,
        "peak_vehicle_pressure_mpa": peak_pressure,
        "safety": safety,
        "lowest_bank_pressure_mpa": lowest,
        "supply": {
            key: records[key]
            for key in ("gh2_delivered_kg", "lh2_delivered_kg", "swapped_kg", "pipeline_supplied_kg", "produced_kg")
        },
        "wall_time_s": wall_time_s,
    }
    return summary


def _table_bytes(frame):
    return frame.to_csv(index=False, lineterminator="\n").encode()


class Result:
    """One day of a station: `summary` (a dict) and the DataFrames `fills`, `events`, `hourly` and
    `timeseries` (the latter only when the day ran with a time series).

    `save(DIR)` writes the run's files, the same files as a run folder; `h2station.read_run(DIR)`
    reads such a folder back into a Result.
    """

    def __init__(self, files, *, summary, fills=None, events=None, station=None):
        self.files = dict(files)
        """The bytes of each file of the run folder, by file name."""
        self.summary = summary
        """The day's figures: served_percent, dispensed_kg, vehicles_*, safety, … (a dict)."""
        self.station = station
        """The station that ran (None for a result read from a folder)."""
        self._fills = fills
        self._events = events
        self._hourly = None
        self._timeseries = None

    @property
    def fills(self):
        """One row per fill: when, how much, the pressures, states of charge and peaks, the target."""
        if self._fills is None:
            self._fills = pd.read_csv(io.BytesIO(self.files[FILLS_FILE]), float_precision="round_trip")
        return self._fills

    @property
    def events(self):
        """The day's events: time_s, kind, detail, mass_kg."""
        if self._events is None:
            data = self.files.get(EVENTS_FILE)
            self._events = pd.read_csv(io.BytesIO(data)) if data else pd.DataFrame(columns=EVENT_COLUMNS)
        return self._events

    @property
    def hourly(self):
        """The mass each scheduled vehicle received, one row per vehicle and dispenser."""
        if self._hourly is None:
            self._hourly = parse_hourly(self.files[HOURLY_FILE])
        return self._hourly

    @property
    def has_timeseries(self):
        """True when the day kept its time series."""
        return TIMESERIES_FILE in self.files

    @property
    def timeseries(self):
        """The state of the station over the day: a row per second of a fill, every 20 s otherwise."""
        if not self.has_timeseries:
            raise ValueError("this day ran without a time series: run it with timeseries=True")
        if self._timeseries is None:
            self._timeseries = parse_timeseries(self.files[TIMESERIES_FILE])
        return self._timeseries

    @property
    def unserved(self):
        """Scheduled vehicles that did not reach the target state of charge."""
        return self.summary["vehicles_scheduled"] - self.summary["vehicles_served_to_target"]

    def save(self, directory):
        """Writes the run's files into `directory` (created if needed); returns its path."""
        directory = Path(directory)
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in self.files.items():
            (directory / name).write_bytes(data)
        return directory

    def __repr__(self):
        s = self.summary
        flags = len(s.get("safety") or [])
        return (
            f"<Result served {s['served_percent']:.1f} % · {s['dispensed_kg']:.1f} kg · "
            f"{self.unserved} unserved · {flags} safety flag{'' if flags == 1 else 's'}>"
        )


def summary_bytes(summary):
    """summary.json as the run folder holds it."""
    return (json.dumps(summary, indent=2, ensure_ascii=False) + "\n").encode()


def result_of_day(records, station, wall_time_s):
    """The Result of the records `_core.run_day` returned for `station`.

    Where the library writes the run folder's files itself (`records["files"]`, name to bytes), they
    are taken as they are; otherwise fills, events and summary are derived here from the day's
    records and its time series.
    """
    if "files" in records:
        files = dict(records["files"])
        if not records["timeseries"]:
            files.pop(TIMESERIES_FILE, None)
        return Result(files, summary=json.loads(files[SUMMARY_FILE]), station=station)
    files = {}
    timeseries = None
    if records["timeseries"]:
        files[TIMESERIES_FILE] = records["timeseries"]
        timeseries = parse_timeseries(records["timeseries"])
    files[HOURLY_FILE] = records["hourly"]
    fills = derive_fills(records, timeseries)
    events = pd.DataFrame(columns=EVENT_COLUMNS)
    summary = derive_summary(records, station, fills, timeseries, wall_time_s)
    files[FILLS_FILE] = _table_bytes(fills)
    files[EVENTS_FILE] = _table_bytes(events)
    files[SUMMARY_FILE] = summary_bytes(summary)
    result = Result(files, summary=summary, fills=fills, events=events, station=station)
    result._timeseries = timeseries
    return result


def read_run(directory):
    """The Result of a run folder (as `h2station run --out DIR` or `Result.save` writes it)."""
    directory = Path(directory)
    if not (directory / SUMMARY_FILE).is_file():
        raise FileNotFoundError(f"{directory}: no {SUMMARY_FILE}; is this a run folder?")
    files = {name: (directory / name).read_bytes() for name in RUN_FILES if (directory / name).is_file()}
    return Result(files, summary=json.loads(files[SUMMARY_FILE]))
