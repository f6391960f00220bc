"""The result of one day: its summary, its tables as DataFrames, and its files."""

from __future__ import annotations

import contextlib
import html
import io
import json
import math
import os
import re
from pathlib import Path
from typing import TYPE_CHECKING, Any, Mapping

import pandas as pd

from . import _core
from ._files import read_bounded, read_text, refuse_inputs, stage
from .station import StationError, setting_value, settings_of  # noqa: F401 (setting_value: for the readers of run folders)

if TYPE_CHECKING:
    from .station import Station

TIMESERIES_FILE = "timeseries.csv"
HOURLY_FILE = "hourly.csv"
FILLS_FILE = "fills.csv"
EVENTS_FILE = "events.csv"
ENERGY_FILE = "energy.csv"
SUMMARY_FILE = "summary.json"
SUMMARY_TABLE_FILE = "summary.txt"
DAYS_FILE = "days.csv"
RUN_FILES = (TIMESERIES_FILE, HOURLY_FILE, FILLS_FILE, EVENTS_FILE, ENERGY_FILE, SUMMARY_FILE, SUMMARY_TABLE_FILE,
             DAYS_FILE)
"""The files of a run folder, as the day writes them (days.csv only for a run of several days)."""

# -- the day's files as DataFrames: the one place that reads their text ---------------------------

# The hourly file's titles in the positional form and their names (the header of station-file runs).
_HOURLY_TITLES = {column["title"]: column["name"] for column in _core.hourly_columns()}

# A name whose last word is a unit names a quantity; a number without one is a count.
_UNIT = re.compile(r"_(kg|g|percent|s|c|k|mpa|pa|h|hours|min|m3|kw|kwh|w)$|_per_[a-z0-9]+$")


def column_name(title: str) -> str:
    """The snake_case column name, with its unit, of a time-series title such as "HP1 press" (the
    positional form's header); a name ("hp1_pressure_mpa", the header of station-file runs) stays."""
    return _core.timeseries_column_name(title) or re.sub(r"[^0-9a-z]+", "_", title.strip().lower()).strip("_")


def is_quantity(name: str) -> bool:
    """True when a column or summary key names a quantity with a unit (`mass_kg`,
    `fill_duration_s.median`), which a table holds as float64; a count has no unit and is a nullable
    integer."""
    return any(_UNIT.search(part) for part in name.split("."))


def nullable_types(frame: pd.DataFrame) -> pd.DataFrame:
    """`frame` with each column's type fixed by its name, whatever values it happens to hold: quantities
    float64, counts the nullable Int64, yes/no columns the nullable boolean. A table of one station
    then has the types of another's, missing values or not."""
    typed = frame.copy()
    for name, column in frame.items():
        present = column.dropna()
        if present.empty:
            continue
        if pd.api.types.is_bool_dtype(present) or all(isinstance(v, bool) for v in present):
            typed[name] = column.astype("boolean")
        elif pd.api.types.is_numeric_dtype(present) or all(
            isinstance(v, (int, float)) and not isinstance(v, bool) for v in present
        ):
            numbers = column.astype("float64")
            whole = (numbers.dropna() % 1 == 0).all()
            typed[name] = numbers if is_quantity(str(name)) or not whole else numbers.astype("Int64")
    return typed


def parse_timeseries(data: bytes) -> pd.DataFrame:
    """The time-series file's bytes as a DataFrame with snake_case columns."""
    frame = pd.read_csv(io.BytesIO(data))
    frame.columns = [column_name(c) for c in frame.columns]
    return frame


def timeseries_frame(names: list[str], values: Any) -> pd.DataFrame:
    """The recorded time series (its column names and a rows × columns array) as parse_timeseries gives
    the file, at full precision."""
    frame = pd.DataFrame(values, columns=list(names))
    for whole in ("vehicle_number", "queue_length"):  # the file's whole-number columns
        if whole in frame:
            frame[whole] = frame[whole].astype("int64")
    return frame


def fills_frame(columns: Mapping[str, Any]) -> pd.DataFrame:
    """The fills' records (a dict of columns) as parse_fills gives the file, at full precision: `fill`
    is missing for a vehicle never connected (its number 0 in the records)."""
    frame = pd.DataFrame(columns)
    frame["fill"] = frame["fill"].where(frame["fill"] > 0)
    if "dispenser" in frame:  # with arrivals; a vehicle never connected was at none
        frame["dispenser"] = frame["dispenser"].where(frame["dispenser"] > 0)
    return nullable_types(frame)


def parse_hourly(data: bytes) -> pd.DataFrame:
    """The hourly file's bytes as a DataFrame: hour, vehicle, dispensed_mass_kg."""
    frame = pd.read_csv(io.BytesIO(data))
    frame.columns = [_HOURLY_TITLES.get(c.strip(), column_name(c)) for c in frame.columns]
    return frame


def parse_fills(data: bytes) -> pd.DataFrame:
    """fills.csv's bytes as a DataFrame: `fill`, `hour` and `position` nullable integers (a vehicle
    never connected has no fill), times and quantities float64, the true/false columns booleans."""
    frame = pd.read_csv(io.BytesIO(data), float_precision="round_trip", true_values=["true"],
                        false_values=["false"])
    return nullable_types(frame)


def parse_days(data: bytes) -> pd.DataFrame:
    """days.csv's bytes as a DataFrame: `day` and the vehicle counts nullable integers, quantities float64
    (NaN for a lowest pressure or a peak the day does not have)."""
    return nullable_types(pd.read_csv(io.BytesIO(data), float_precision="round_trip"))


def days_of_summary(summary: Mapping[str, Any]) -> pd.DataFrame:
    """The one row of days.csv that a run of one day would have, from its summary."""
    supply = summary["supply"]
    lowest = summary["lowest_bank_pressure_mpa"]
    supplied = (supply["gh2_delivered_kg"] + supply["lh2_delivered_kg"] + supply["pipeline_kg"]
                + supply["produced_kg"] + supply["swapped_in_kg"] - supply["swapped_out_kg"])
    row = {
        "day": 1,
        "demand_kg": summary["demand_kg"],
        "needed_kg": summary["needed_kg"],
        "dispensed_kg": summary["dispensed_kg"],
        "served_percent": summary["served_percent"],
        "vehicles_to_target": summary["vehicles_served_to_target"],
        "vehicles_below_target": summary["vehicles_below_target"],
        "vehicles_without_gas": summary["vehicles_without_gas"],
        "deliveries": supply["gh2_deliveries"] + supply["lh2_deliveries"],
        "swaps": supply["swaps_started"],
        "supplied_kg": supplied,
        "storage_start_kg": summary["storage_start_kg"],
        "storage_end_kg": summary["storage_end_kg"],
        **{f"lowest_{c.lower()}_pressure_mpa": (lowest[c] or {}).get("pressure_mpa", math.nan)
           for c in ("HP", "MP", "LP")},
        "peak_gas_temperature_c": math.nan if summary["peak_gas_temperature_c"] is None
        else summary["peak_gas_temperature_c"],
        "vehicles_scheduled": summary["vehicles_scheduled"],
        "balance_error_kg": summary["balance_error_kg"],
        "energy_kwh": (summary.get("energy") or {}).get("total_kwh", math.nan),
    }
    return nullable_types(pd.DataFrame([row]))


_EVENT_TYPES = {"time_s": "float64", "kind": object, "detail": object, "mass_kg": "float64"}


def events_frame(columns: Mapping[str, Any]) -> pd.DataFrame:
    """The events' records (a dict of columns) as parse_events gives the file."""
    return pd.DataFrame(columns).astype(_EVENT_TYPES)


def parse_events(data: bytes) -> pd.DataFrame:
    """events.csv's bytes as a DataFrame: time_s, kind, detail, mass_kg (NaN where an event moves none)."""
    frame = pd.read_csv(io.BytesIO(data), keep_default_na=False, na_values={"mass_kg": [""]}, dtype=_EVENT_TYPES)
    frame.index = pd.RangeIndex(len(frame))
    return frame


def parse_energy(data: bytes) -> pd.DataFrame:
    """energy.csv's bytes as a DataFrame: hour and each consumer's kWh, total_kwh last."""
    return pd.read_csv(io.BytesIO(data), float_precision="round_trip")


# -- the summary ----------------------------------------------------------------------------------

def safety_flags(summary: Mapping[str, Any]) -> list[int]:
    """The fill numbers the safety screening flags: over 85 °C or over the tank class's pressure limit."""
    safety = summary.get("safety") or {}
    return sorted(set(safety.get("over_temperature_fills") or []) | set(safety.get("over_pressure_fills") or []))


def recorded_settings(summary: Mapping[str, Any]) -> dict[str, Any]:
    """The keys set for a run, as its summary.json records them (`--set`, or `set` in Python)."""
    return settings_of((summary.get("station") or {}).get("settings") or [])


def energy_and_cost_text(summary: Mapping[str, Any]) -> str:
    """" · 0.91 kWh/kg · 19.57 USD/kg": the day's electricity per kg dispensed and levelised cost per kg
    needed, each when the summary has it (empty for a day that dispensed nothing)."""
    energy = summary.get("energy") or {}
    cost = summary.get("cost") or {}
    text = ""
    if energy.get("kwh_per_kg_dispensed") is not None:
        text += f" · {energy['kwh_per_kg_dispensed']:.2f} kWh/kg"
    if cost.get("levelised_cost_per_kg") is not None:
        text += f" · {cost['levelised_cost_per_kg']:.2f} {cost.get('currency', '')}/kg"
    return text


def verdict_text(summary: Mapping[str, Any]) -> str:
    """The day's verdict as one line: "passed", or "failed: " and each failed criterion with its count."""
    verdict = summary["verdict"]
    if verdict["passed"]:
        return "passed"
    return "failed: " + ", ".join(reason["text"] for reason in verdict["reasons"])


_FIGURES_LEFT_OUT = ("schema_version", "verdict", "hours", "unserved_vehicles")  # not one figure each


def summary_figures(summary: Mapping[str, Any]) -> dict[str, Any]:
    """The summary's single figures as one flat dict, the row a sweep table gives a day: `passed` and
    `verdict` (its failed criteria as text, empty when passed) first, then every key in the summary's
    order with nested dicts flattened as `outer.inner`, lists of fill numbers as their count, a list of
    quantities one figure each (`queue.dispenser_utilisation_percent.1`, …), and `safety_flags`, the
    number of fills the safety screening flags."""
    figures: dict[str, Any] = {
        "passed": bool(summary["verdict"]["passed"]),
        "verdict": "; ".join(reason["text"] for reason in summary["verdict"]["reasons"]),
        "safety_flags": len(safety_flags(summary)),
    }

    def flatten(table: Mapping[str, Any], prefix: str) -> None:
        for key, value in table.items():
            if not prefix and key in _FIGURES_LEFT_OUT:
                continue
            if isinstance(value, dict):
                flatten(value, f"{prefix}{key}.")
            elif isinstance(value, list) and is_quantity(key):
                for number, item in enumerate(value, start=1):
                    figures[f"{prefix}{key}.{number}"] = item
            elif isinstance(value, list):
                figures[f"{prefix}{key}"] = len(value)
            else:
                figures[f"{prefix}{key}"] = value

    flatten(summary, "")
    # What the verdict's judge compared, one column each: verdict.figures.fill_time_p95_s, ….
    for part in ("thresholds", "figures"):
        for word, value in summary["verdict"].get(part, {}).items():
            figures[f"verdict.{part}.{word}"] = value
    return figures


# The figures every table of days has, whether any of its days ran or not, and their types.
_TABLE_FIGURES = {"passed": "boolean", "verdict": object, "safety_flags": "Int64",
                  "vehicles_to_target_percent": "float64", "vehicles_scheduled": "Int64",
                  "served_percent": "float64", "demand_kg": "float64", "dispensed_kg": "float64"}


def case_table(given: list[dict[str, Any]], figures: list[dict[str, Any]], errors: list[str | None]) -> pd.DataFrame:
    """A table of days, one row each (index `case`): the columns of `given` as they are (a case's
    overrides; a run's folder and settings), then `figures` (rows of `summary_figures`) with each
    column typed by `nullable_types`, then `error` (None, or why the row has no figures). The figures
    `passed`, `verdict`, `safety_flags` and the main ones are there even when no day gave figures."""
    index = pd.RangeIndex(len(errors), name="case")
    figured = nullable_types(pd.DataFrame(figures, index=index))
    for name, dtype in _TABLE_FIGURES.items():
        if name not in figured:
            figured[name] = pd.Series(pd.NA if dtype != "float64" else math.nan, index=index, dtype=dtype)
    order = [name for name in _TABLE_FIGURES if name in ("passed", "verdict")]
    figured = figured[order + [c for c in figured.columns if c not in order]]
    table = pd.concat([pd.DataFrame(given, index=index), figured], axis=1)
    table["error"] = pd.Series(errors, index=index, dtype=object)
    return table


# -- one day --------------------------------------------------------------------------------------

class Result:
    """One day of a station (or a run of `day.days` days): `summary` (a dict, the keys of summary.json:
    the run's totals, its `energy` and `cost` among them) and the DataFrames `days` (a row per day),
    `fills`, `events`, `hourly`, `energy` (each hour's kWh), `timeseries` and `power` (each step's
    compressor power; these two only when the day ran with a time series).

    `save(DIR)` writes the run folder's files; `h2station.read_run(DIR)` reads such a folder back.
    """

    def __init__(self, files: Mapping[str, bytes] | None = None, *, summary: dict[str, Any],
                 station: Station | None = None, run: Any = None):
        self._files = None if files is None else dict(files)
        self._run = run  # the day in memory (_core.DayRun), or None for a run folder's files
        self.summary: dict[str, Any] = summary
        """The day's figures: verdict, vehicles_to_target_percent, served_percent, dispensed_kg, …"""
        self.station: Station | None = station
        """The station that ran (None for a result read from a folder)."""
        self._tables: dict[str, pd.DataFrame] = {}

    def _table(self, name: str, recorded: Any, parse: Any) -> pd.DataFrame:
        """The table of file `name`: from the day's records when it ran in memory, else parsed."""
        if name not in self._tables:
            self._tables[name] = recorded(self._run) if self._run is not None else parse(self.files[name])
        return self._tables[name]

    @property
    def files(self) -> dict[str, bytes]:
        """The bytes of each file of the run folder, by file name (a day in memory formats them when
        first asked for)."""
        if self._files is None:
            names = [n for n in RUN_FILES if (n != TIMESERIES_FILE or self.has_timeseries)
                     and (n != DAYS_FILE or self.summary.get("days", 1) > 1)]
            self._files = {name: self._run.file(name) for name in names}
        return self._files

    @property
    def days(self) -> pd.DataFrame:
        """One row per day of the run, the columns of days.csv: demand, what was dispensed and served,
        the vehicles, deliveries and swaps, what the supply brought, the storage at the day's start and
        end, the lowest bank pressures and the peak gas temperature (a folder of one day: its summary's)."""
        if self._run is None and DAYS_FILE not in self.files:
            return self._tables.setdefault(DAYS_FILE, days_of_summary(self.summary))
        return self._table(DAYS_FILE, lambda run: nullable_types(pd.DataFrame(run.days())), parse_days)

    @property
    def passed(self) -> bool:
        """True when the day passed its verdict: every vehicle reached its target, no fill was flagged."""
        return bool(self.summary["verdict"]["passed"])

    @property
    def fills(self) -> pd.DataFrame:
        """One row per fill (and per vehicle never connected, whose `fill` is missing): when, how much,
        the pressures, states of charge and peaks, whether it reached the target and why it ended."""
        return self._table(FILLS_FILE, lambda run: fills_frame(run.fills()), parse_fills)

    @property
    def events(self) -> pd.DataFrame:
        """The day's supply and equipment events, one row each: time_s, kind, detail, mass_kg."""
        return self._table(EVENTS_FILE, lambda run: events_frame(run.events()), parse_events)

    @property
    def hourly(self) -> pd.DataFrame:
        """The mass each scheduled vehicle received, one row per vehicle and dispenser: hour, vehicle,
        dispensed_mass_kg."""
        return self._table(HOURLY_FILE, lambda run: pd.DataFrame(run.hourly()), parse_hourly)

    @property
    def energy(self) -> pd.DataFrame:
        """Each hour's electricity (kWh) by consumer, 24 rows: hour, hp_compressor_kwh,
        mp_compressor_kwh, precooling_kwh, lh2_pump_kwh, production_kwh, total_kwh (energy.csv).
        Raises ValueError for a run folder without energy.csv."""
        if self._run is None and ENERGY_FILE not in self.files:
            raise ValueError(f"this run folder has no {ENERGY_FILE}")
        return self._table(ENERGY_FILE, lambda run: pd.DataFrame(run.energy()), parse_energy)

    @property
    def power(self) -> pd.DataFrame:
        """The compressors' electric power in every step (kW): time_s (the step's end),
        hp_compressor_kw, mp_compressor_kw. A day run in memory keeps it with its time series; one
        run without it, or read from a folder (no file holds it), raises ValueError."""
        if "power" not in self._tables:
            recorded = self._run.power() if self._run is not None else None
            if recorded is None:
                raise ValueError("the compressor power is kept by a day run in memory with timeseries=True")
            self._tables["power"] = pd.DataFrame(recorded)
        return self._tables["power"]

    @property
    def has_timeseries(self) -> bool:
        """True when the day kept its time series."""
        if self._run is not None:
            return bool(self._run.has_timeseries())
        return TIMESERIES_FILE in self.files

    @property
    def timeseries(self) -> pd.DataFrame:
        """The state of the station over the day: a row per second of a fill, every 20 s otherwise. A
        day run in memory gives the values unrounded; one read from a folder, as its file prints them.
        Raises ValueError for a day run without it."""
        if not self.has_timeseries:
            raise ValueError("this day ran without a time series: run it with timeseries=True")
        return self._table(TIMESERIES_FILE, lambda run: timeseries_frame(*run.timeseries()), parse_timeseries)

    @property
    def unserved(self) -> int:
        """How many scheduled vehicles did not reach the target state of charge (a count, counting every
        dispenser; `fills` has one row for each vehicle of the modelled dispenser)."""
        return int(self.summary["vehicles_scheduled"] - self.summary["vehicles_served_to_target"])

    def __getstate__(self) -> dict[str, Any]:
        # A day in memory travels as its files, and its power, which no file holds.
        state = dict(self.__dict__)
        if self._run is not None and self._run.power() is not None:
            state["_tables"] = {**self._tables, "power": self.power}
        state["_files"], state["_run"] = self.files, None
        return state

    def save(self, directory: str | Path) -> Path:
        """Writes the run's files into `directory` (created if needed); returns its path. Every file is
        first written whole beside its place (with a new file's mode under the umask); only once all
        are written are they renamed in, so a failure (a full disk) leaves the earlier files as they
        were, none mixed with new ones. StationError, before anything is written, when a file would
        replace one the station was made from (its station file, a file its keys name, its cost file
        or protocol table), also through a link."""
        directory = Path(directory)
        inputs = self.station.inputs if self.station is not None else []
        for name in self.files:
            refuse_inputs(directory / name, inputs, "the station")
        directory.mkdir(parents=True, exist_ok=True)
        staged: dict[str, str] = {}
        try:
            for name, data in self.files.items():
                staged[name] = stage(directory / name, data)
            for name in list(staged):
                os.replace(staged.pop(name), directory / name)
        finally:
            for temporary in staged.values():
                with contextlib.suppress(OSError):
                    os.unlink(temporary)
        return directory

    def __repr__(self) -> str:
        s = self.summary
        flags = len(safety_flags(s))
        days = s.get("days", 1)
        run = f" · {days} days, storage {s['steady_state']['storage_trend_kg_per_day']:+.1f} kg/day" if days > 1 else ""
        return (
            f"<Result {verdict_text(s)} · {s['vehicles_to_target_percent']:.1f} % of vehicles to target · "
            f"served {s['served_percent']:.1f} % · {s['dispensed_kg']:.1f} kg · {self.unserved} unserved · "
            f"{flags} safety flag{'' if flags == 1 else 's'}{run}{energy_and_cost_text(s)}>"
        )

    def _repr_html_(self) -> str:
        s = self.summary
        colour = "#2a7a2a" if self.passed else "#b3261e"
        rows = [
            ("vehicles to target", f"{s['vehicles_to_target_percent']:.1f} % "
                                   f"({s['vehicles_served_to_target']} of {s['vehicles_scheduled']})"),
            ("served (mass)", f"{s['served_percent']:.1f} % of needed ({s['dispensed_kg']:.1f} of "
                              f"{s['needed_kg']:.1f} kg)"),
            ("fills flagged by the safety screening", str(len(safety_flags(s)))),
            ("supply", str((s.get("supply") or {}).get("mode", "—"))),
        ]
        if energy_and_cost_text(s):
            rows.append(("energy and cost", energy_and_cost_text(s).removeprefix(" · ")))
        name = f" · {html.escape(self.station.name)}" if self.station is not None and self.station.name else ""
        body = "".join(f"<tr><th style='text-align:left'>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>"
                       for k, v in rows)
        return (f"<div><p style='border-left:0.4em solid {colour};padding:0.2em 0.6em'><b>Day{name}: "
                f"{html.escape(verdict_text(s))}</b></p><table>{body}</table></div>")


def result_of_day(run: Any, station: Station) -> Result:
    """The Result of the day `_core.run_day` ran for `station`."""
    return Result(summary=json.loads(run.summary_json()), station=station, run=run)


def read_summary(path: str | os.PathLike[str], text: str | None = None) -> dict[str, Any]:
    """The summary.json at `path` (or its `text`), read as a regular file of bounded size and checked
    to have the shape of a run's summary: one StationError naming the file otherwise."""
    if text is None:
        text = read_text(path)
    try:
        summary = json.loads(text)
    except RecursionError:
        raise StationError(f"{path}: nested too deeply to be a {SUMMARY_FILE}") from None
    except ValueError as error:
        raise StationError(f"{path}: not JSON: {error}") from None
    try:
        if not isinstance(summary, dict):
            raise TypeError(f"a JSON {type(summary).__name__}, not an object")
        summary_figures(summary), recorded_settings(summary), verdict_text(summary), safety_flags(summary)
    except (KeyError, TypeError, AttributeError, ValueError, IndexError) as error:
        raise StationError(f"{path}: not the {SUMMARY_FILE} of a run ({type(error).__name__}: {error})") from None
    return summary


def read_run(directory: str | os.PathLike[str]) -> Result:
    """The Result of a run folder (as `h2station run --out DIR` or `Result.save` writes it). Raises
    FileNotFoundError when the folder holds no summary.json, StationError naming the file when a file
    cannot be read (not a regular file, too large) or the summary has not the shape of one."""
    directory = Path(directory)
    summary_path = directory / SUMMARY_FILE
    if not summary_path.is_file():
        raise FileNotFoundError(2, f"no {SUMMARY_FILE}: is this a run folder?", str(directory))
    files = {name: read_bounded(directory / name, MOST_RUN_FILE_BYTES) for name in RUN_FILES
             if (directory / name).is_file()}
    summary = read_summary(summary_path, _decoded(summary_path, files[SUMMARY_FILE]))
    return Result(files, summary=summary)


MOST_RUN_FILE_BYTES = 4 << 30
"""More than any file of a run holds (a time series stays below 2 GB)."""


def _decoded(path: Path, data: bytes) -> str:
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise StationError(f"{path}: not UTF-8 text (byte {error.start}: {error.reason})") from None
