"""How the levelised cost moves with each input: every key set a spread below and above its value, one
day each, run as a sweep (threads or a Dask cluster), as a table sorted by the swing (a tornado)."""

from __future__ import annotations

import math
import os
from typing import Any, Iterable

import pandas as pd

from .cost_search import LEVELISED_COST
from .station import COST_KEYS, PARAMETERS, Station, StationError, load
from .sweeps import DEFAULT_CASE_TIMEOUT, DEFAULT_NO_WORKER_TIMEOUT, ERROR_COLUMN, sweep

SENSITIVITY_COLUMNS = ("base_value", "low_value", "high_value", "base", "low", "high", "change_low",
                       "change_high", "swing", ERROR_COLUMN)
"""The columns of a sensitivity table (index `key`): the key's value and the figure at it, at the value
less the spread and at the value more the spread, the figure's changes from its base and the swing
between them (|high − low|), and why a case gave no figure."""

_WHOLE = {info["key"] for info in PARAMETERS if info["kind"] == "count"} | \
         {info["key"] for info in COST_KEYS if info.get("kind") == "whole"}


def _scaled(key: str, value: Any, factor: float) -> Any:
    """`value` times `factor`: each hour of an hourly price, and a whole number rounded to the nearest
    one that differs from it (at least one step away)."""
    if isinstance(value, list):
        return [v * factor for v in value]
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise StationError(f"{key}: is {value!r}, not a number; the sensitivity scales numbers")
    scaled = value * factor
    if key in _WHOLE:
        rounded = int(round(scaled))
        return rounded if rounded != value else int(value) + (1 if factor > 1 else -1)
    return scaled


def sensitivity(
    station: Station | str | os.PathLike[str],
    keys: Iterable[str],
    spread: float = 0.2,
    figure: str = LEVELISED_COST,
    client: Any = None,
    workers: int | None = None,
    progress: bool | None = None,
    timeout: float = DEFAULT_CASE_TIMEOUT,
    no_worker_timeout: float = DEFAULT_NO_WORKER_TIMEOUT,
) -> pd.DataFrame:
    """The change of `figure` (a column of the sweep table; by default the levelised cost per kg
    needed) when each key of `keys` is set to its value × (1 − spread) and × (1 + spread), the others
    as they are: one row per key (index `key`, columns SENSITIVITY_COLUMNS), the largest swing first.

    Any number the station holds may be a key: a cost key (`cost.utilisation`, `cost.discount_rate`,
    24 hourly prices scaled together) or a station key (`banks.hp.count`, `demand.scale`). A count or a
    whole number of years is rounded, at least one step from its value. A value the key cannot take
    (a share above 1) leaves that side empty with its reason in `error`. The 2 × keys + 1 days run as
    `sweep` runs them: in `workers` threads, or on the Dask cluster of `client`.
    """
    if not 0.0 < spread < 1.0:
        raise ValueError(f"spread is {spread:g}; it must be above 0 and below 1")
    station = station if isinstance(station, Station) else load(station)
    keys = list(dict.fromkeys(keys))
    if not keys:
        raise ValueError("no keys: name at least one key to vary")
    bases = {key: station.get(key) for key in keys}
    for key, value in bases.items():
        if value is None:
            raise StationError(f"{key}: has no value on this station to vary")
    cases: list[dict[str, Any]] = [{}]
    for key in keys:
        cases += [{key: _scaled(key, bases[key], 1.0 - spread)}, {key: _scaled(key, bases[key], 1.0 + spread)}]
    table = sweep(station, cases, client=client, workers=workers, progress=progress, timeout=timeout,
                  no_worker_timeout=no_worker_timeout)
    if figure not in table.columns:
        errors = table[ERROR_COLUMN].dropna() if ERROR_COLUMN in table else []
        raise StationError(f"no case gave {figure}" + (f": {errors.iloc[0]}" if len(errors) else ""))
    values = table[figure].tolist()
    errors = table[ERROR_COLUMN].tolist() if ERROR_COLUMN in table else [None] * len(table)
    if _missing(values[0]):
        raise StationError(f"the station's own day gives no {figure}" + (f": {errors[0]}" if errors[0] else ""))
    base = float(values[0])
    rows = []
    for i, key in enumerate(keys):
        low, high = values[1 + 2 * i], values[2 + 2 * i]
        low = math.nan if _missing(low) else float(low)
        high = math.nan if _missing(high) else float(high)
        reasons = [e for e in (errors[1 + 2 * i], errors[2 + 2 * i]) if e]
        given = [v for v in (low, high) if not math.isnan(v)]  # a side that ran: without the other, its change
        swing = abs(high - low) if len(given) == 2 else abs(given[0] - base) if given else math.nan
        rows.append({"key": key, "base_value": bases[key], "low_value": cases[1 + 2 * i][key],
                     "high_value": cases[2 + 2 * i][key], "base": base, "low": low, "high": high,
                     "change_low": low - base, "change_high": high - base, "swing": swing,
                     ERROR_COLUMN: "; ".join(reasons) or None})
    result = pd.DataFrame(rows).set_index("key")
    result = result.sort_values("swing", ascending=False, kind="stable", na_position="last")
    result.attrs["figure"] = figure
    result.attrs["spread"] = spread
    return result[list(SENSITIVITY_COLUMNS)]


def _missing(value: Any) -> bool:
    return value is None or (isinstance(value, float) and math.isnan(value))
