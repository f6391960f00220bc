"""The fill laboratory from Python: one tank filled from an inlet, as `h2station fill` fills it."""

from __future__ import annotations

import errno
import json
import os
from pathlib import Path

import pandas as pd

from . import _core
from .station import properties


class FillError(ValueError):
    """A fill file that cannot be run. `messages` holds one line per problem, as the command line
    prints them (`FILE:LINE:COLUMN: key: what is wrong`)."""

    def __init__(self, messages):
        if isinstance(messages, str):
            messages = [messages]
        self.messages = list(messages)
        super().__init__("\n".join(self.messages))


class FillResult:
    """One fill: `timeseries`, a DataFrame of one row per step (the first the start) with the columns
    of fill.csv, and `summary`, the dict of summary.json."""

    def __init__(self, path, settings, columns, summary):
        self.path = Path(path)
        self.settings = list(settings)
        self.timeseries = pd.DataFrame(columns)
        self.summary = summary

    def __repr__(self):
        s = self.summary
        return (
            f"<FillResult {self.path.name} ({s['heat_transfer']}): peak {s['peak_gas_temperature_c']:.2f} °C at "
            f"{s['peak_time_s']:g} s, final {s['final_gas_temperature_c']:.2f} °C and "
            f"{s['final_pressure_mpa']:.3f} MPa>"
        )


def _setting(key, value):
    if isinstance(value, bool):
        return f"{key}={'true' if value else 'false'}"
    if isinstance(value, str):
        return f"{key}={json.dumps(value)}"
    return f"{key}={value!r}"


def fill(path, settings=(), table_directory=None):
    """Fills the tank of the fill file `path` and returns its FillResult.

    `settings` are KEY=VALUE texts, or a dict of keys and values, over the file's keys, as `h2station
    fill --set` takes them (e.g. {"heat_transfer": "woodfield", "tank.layers.2.density_kg_per_m3":
    1500}). The tables are the package's unless `table_directory` names others. A fill file that its
    checks refuse raises FillError with their lines; a path that is no file, FileNotFoundError (or
    IsADirectoryError for a folder). The fill runs without the interpreter lock.
    """
    if not os.path.isfile(path):
        raise (IsADirectoryError if os.path.isdir(path) else FileNotFoundError)(
            errno.EISDIR if os.path.isdir(path) else errno.ENOENT, "not a fill file", str(path))
    if isinstance(settings, dict):
        settings = [_setting(key, value) for key, value in settings.items()]
    settings = [str(s) for s in settings]
    result = _core.run_fill(properties(table_directory), str(path), settings)
    if result["errors"]:
        raise FillError(result["errors"])
    return FillResult(path, settings, result["columns"], json.loads(result["summary"]))
