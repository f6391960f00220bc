"""The result of one day: its summary, its tables as DataFrames, and its files."""

from __future__ import annotations

import io
import json
import re
from pathlib import Path

import pandas as pd


TIMESERIES_FILE = "timeseries.csv"
HOURLY_FILE = "hourly.csv"
FILLS_FILE = "fills.csv"
EVENTS_FILE = "events.csv"
ENERGY_FILE = "energy.csv"
SUMMARY_FILE = "summary.json"
SUMMARY_TABLE_FILE = "summary.txt"
RUN_FILES = (TIMESERIES_FILE, HOURLY_FILE, FILLS_FILE, EVENTS_FILE, ENERGY_FILE, SUMMARY_FILE, SUMMARY_TABLE_FILE)
"""The files of a run folder, as the day writes them."""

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


def timeseries_frame(titles, values):
    """The recorded time series (its titles and a rows × columns array) as parse_timeseries gives the
    file, at full precision."""
    frame = pd.DataFrame(values, columns=[column_name(t) for t in titles])
    frame["vehicle_number"] = frame["vehicle_number"].astype("int64")
    return frame


def fills_frame(columns):
    """The fills' records (a dict of columns) as a DataFrame; `fill` is missing (NA) for a vehicle
    never connected."""
    frame = pd.DataFrame(columns)
    frame["fill"] = pd.array(frame["fill"].where(frame["fill"] > 0), dtype="Int64")
    return frame


def parse_hourly(data):
    """The hourly file's bytes as a DataFrame: hour, vehicle, dispensed_mass_kg."""
    frame = pd.read_csv(io.BytesIO(data))
    frame.columns = [_HOURLY_TITLES.get(c.strip(), column_name(c)) for c in frame.columns]
    return frame


def parse_fills(data):
    """fills.csv as a DataFrame; its true/false columns as booleans."""
    return pd.read_csv(io.BytesIO(data), float_precision="round_trip", true_values=["true"],
                       false_values=["false"])


def safety_flags(summary):
    """The fills the safety screening flags: over 85 °C or over the tank class's pressure limit."""
    safety = summary.get("safety") or {}
    return sorted(set(safety.get("over_temperature_fills") or []) | set(safety.get("over_pressure_fills") or []))


class Result:
    """One day of a station: `summary` (a dict, the keys of summary.json, its `energy` and `cost`
    among them) and the DataFrames `fills`, `events`, `hourly`, `energy` (each hour's kWh),
    `timeseries` and `power` (each step's compressor power; these two only when the day ran with a
    time series).

    `save(DIR)` writes the run folder's files; `h2station.read_run(DIR)` reads such a folder back.
    """

    def __init__(self, files=None, *, summary, station=None, run=None):
        self._files = None if files is None else dict(files)
        self._run = run
        self.summary = summary
        """The day's figures: served_percent, dispensed_kg, vehicles_*, safety, hours, supply, …"""
        self.station = station
        """The station that ran (None for a result read from a folder)."""
        self._fills = None
        self._events = None
        self._hourly = None
        self._timeseries = None
        self._energy = None
        self._power = None

    @property
    def files(self):
        """The bytes of each file of the run folder, by file name (a day in memory formats them when
        first asked for)."""
        if self._files is None:
            names = [n for n in RUN_FILES if n != TIMESERIES_FILE or self.has_timeseries]
            self._files = {name: self._run.file(name) for name in names}
        return self._files

    @property
    def fills(self):
        """One row per fill (and per vehicle never connected): when, how much, the pressures, states
        of charge and peaks, whether it reached the target and why it ended."""
        if self._fills is None:
            self._fills = fills_frame(self._run.fills()) if self._run else parse_fills(self.files[FILLS_FILE])
        return self._fills

    @property
    def events(self):
        """The day's supply and equipment events: time_s, kind, detail, mass_kg."""
        if self._events is None:
            if self._run:
                self._events = pd.DataFrame(self._run.events())
            else:
                self._events = pd.read_csv(io.BytesIO(self.files[EVENTS_FILE]), keep_default_na=False,
                                           na_values={"mass_kg": [""]})
        return self._events

    @property
    def hourly(self):
        """The mass each scheduled vehicle received, one row per vehicle and dispenser."""
        if self._hourly is None:
            self._hourly = (pd.DataFrame(self._run.hourly()) if self._run
                            else parse_hourly(self.files[HOURLY_FILE]))
        return self._hourly

    @property
    def energy(self):
        """Each hour's electricity (kWh) by consumer: hour, hp_compressor_kwh, mp_compressor_kwh,
        precooling_kwh, lh2_pump_kwh, production_kwh, total_kwh (energy.csv). A run folder written
        before the day's energy was kept has none: then ValueError."""
        if self._energy is None:
            if self._run is not None:
                self._energy = pd.DataFrame(self._run.energy())
            elif ENERGY_FILE in self.files:
                self._energy = pd.read_csv(io.BytesIO(self.files[ENERGY_FILE]), float_precision="round_trip")
            else:
                raise ValueError(f"this run folder has no {ENERGY_FILE}")
        return self._energy

    @property
    def power(self):
        """The compressors' electric power in every step (kW): time_s (the step's end),
        hp_compressor_kw, mp_compressor_kw. Kept by a day run in memory with its time series; a day
        run without it, or read from a folder, raises ValueError."""
        if self._power is None:
            recorded = self._run.power() if self._run is not None else None
            if recorded is None:
                raise ValueError("the compressor power is kept by a day run in memory with timeseries=True")
            self._power = pd.DataFrame(recorded)
        return self._power

    @property
    def has_timeseries(self):
        """True when the day kept its time series."""
        if self._run is not None:
            return self._run.has_timeseries()
        return TIMESERIES_FILE in self.files

    @property
    def timeseries(self):
        """The state of the station over the day: a row per second of a fill, every 20 s otherwise. A
        day run in memory gives the values unrounded; one read from a folder, as its file prints them."""
        if self._timeseries is None:
            if self._run is not None:
                recorded = self._run.timeseries()
                if recorded is None:
                    raise ValueError("this day ran without a time series: run it with timeseries=True")
                self._timeseries = timeseries_frame(*recorded)
            elif not self.has_timeseries:
                raise ValueError("this day ran without a time series: run it with timeseries=True")
            else:
                self._timeseries = parse_timeseries(self.files[TIMESERIES_FILE])
        return self._timeseries

    @property
    def unserved(self):
        """Scheduled vehicles that did not reach the target state of charge."""
        return self.summary["vehicles_scheduled"] - self.summary["vehicles_served_to_target"]

    def __getstate__(self):
        # A day in memory travels as its files (and its power, which no file holds).
        state = dict(self.__dict__)
        if self._run is not None and self._run.power() is not None:
            state["_power"] = self.power
        state["_files"], state["_run"] = self.files, None
        return state

    def save(self, directory):
        """Writes the run's files into `directory` (created if needed); returns its path."""
        directory = Path(directory)
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in self.files.items():
            (directory / name).write_bytes(data)
        return directory

    def __repr__(self):
        s = self.summary
        flags = len(safety_flags(s))
        energy = s.get("energy") or {}
        cost = s.get("cost") or {}
        extra = ""
        if energy.get("kwh_per_kg_dispensed") is not None:
            extra += f" · {energy['kwh_per_kg_dispensed']:.2f} kWh/kg"
        if cost.get("levelised_cost_per_kg") is not None:
            extra += f" · {cost['levelised_cost_per_kg']:.2f} {cost.get('currency', '')}/kg"
        return (
            f"<Result served {s['served_percent']:.1f} % · {s['dispensed_kg']:.1f} kg · "
            f"{self.unserved} unserved · {flags} safety flag{'' if flags == 1 else 's'}{extra}>"
        )


def result_of_day(run, station):
    """The Result of the day `_core.run_day` ran for `station`."""
    return Result(summary=json.loads(run.summary_json()), station=station, run=run)


def read_run(directory):
    """The Result of a run folder (as `h2station run --out DIR` or `Result.save` writes it)."""
    directory = Path(directory)
    if not (directory / SUMMARY_FILE).is_file():
        raise FileNotFoundError(f"{directory}: no {SUMMARY_FILE}; is this a run folder?")
    files = {name: (directory / name).read_bytes() for name in RUN_FILES if (directory / name).is_file()}
    return Result(files, summary=json.loads(files[SUMMARY_FILE]))
