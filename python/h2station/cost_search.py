"""The cheapest station that works: a grid run as a sweep, the cases that meet every requirement, in
order of their levelised cost per kg needed, the cheapest first."""

from __future__ import annotations

import difflib
import operator
import os
from dataclasses import dataclass
from typing import Any, Callable, Iterable, Mapping, Union

import pandas as pd

from .station import setting_value
from .station import Station
from .sweeps import (DEFAULT_CASE_TIMEOUT, DEFAULT_NO_WORKER_TIMEOUT, ERROR_COLUMN, START_COLUMNS, Cases, _as_station,
                     expand_cases, sweep)

LEVELISED_COST = "cost.levelised_cost_per_kg"
"""The column of a sweep table the search orders by."""

COST_BREAKDOWN = tuple(f"cost.breakdown_per_kg.{part}" for part in
                       ("capital", "replacements", "fixed_operation", "electricity", "hydrogen", "unserved"))
"""The columns of the levelised cost's parts, which add up to it."""

STATION_SHARE = "cost.station_share_per_kg"
"""The column of the station's own share of the cost (capital, replacements, fixed operation, electricity)."""

DEFAULT_REQUIREMENTS = {"passed": True}
"""Without requirements, a station works when its day passes its verdict: every criterion of its
[verdict] (vehicles to target, fill time, storage held, gas temperatures, vehicle pressure) is met."""

_OPERATORS: dict[str, Callable[[Any, Any], bool]] = {
    "<=": operator.le, ">=": operator.ge, "==": operator.eq, "!=": operator.ne, "<": operator.lt, ">": operator.gt,
}


@dataclass(frozen=True)
class Requirement:
    """One requirement on a figure of a sweep table (a summary key, nested ones as `outer.inner`)."""

    figure: str
    operator: str
    """One of <=, >=, ==, !=, <, >."""
    bound: Any

    def met_by(self, value: Any) -> bool:
        """True when `value` meets the requirement; a missing figure (a case that did not run, a figure
        the day does not define) never does."""
        if value is None or (not isinstance(value, str) and pd.isna(value)):
            return False
        try:
            return bool(_OPERATORS[self.operator](value, self.bound))
        except TypeError:
            return False

    def __str__(self) -> str:
        return f"{self.figure} {self.operator} {self.bound!r}"


Requirements = Union[Mapping[str, Any], Iterable[Union[str, Requirement]]]
"""{figure: condition}, or texts "FIGURE OP VALUE" such as "vehicles_to_target_percent >= 100" (or
Requirements)."""


def requirement(figure: str, condition: Any) -> Requirement:
    """The requirement `condition` puts on `figure`: a text "OP VALUE" ("<= 85", ">= 100", "== 0"), a
    pair (OP, VALUE), or True / False (the figure is that flag). Raises ValueError for any other."""
    if isinstance(condition, bool):
        return Requirement(figure, "==", condition)
    if isinstance(condition, str):
        text = condition.strip()
        for symbol in sorted(_OPERATORS, key=len, reverse=True):
            if text.startswith(symbol):
                bound = setting_value(text[len(symbol):])
                if isinstance(bound, str) and not bound:
                    break
                return Requirement(figure, symbol, bound)
    elif isinstance(condition, (tuple, list)) and len(condition) == 2 and condition[0] in _OPERATORS:
        return Requirement(figure, condition[0], condition[1])
    raise ValueError(f"{figure}: the requirement {condition!r} is none of \"OP VALUE\" (OP one of "
                     f"{', '.join(_OPERATORS)}), (OP, VALUE) or true/false")


def parse_requirement(text: str) -> Requirement:
    """A requirement written "FIGURE OP VALUE", e.g. "safety.over_temperature_fills == 0"."""
    places = [text.find(symbol) for symbol in _OPERATORS if symbol in text]
    if not places or not text[:min(places)].strip():
        raise ValueError(f"{text!r}: a requirement is FIGURE OP VALUE, e.g. \"vehicles_to_target_percent >= 100\"")
    return requirement(text[:min(places)].strip(), text[min(places):])


VERDICT_PREFIX = "verdict."
"""A requirement on a key of the station's [verdict] (`verdict.max_fill_time_s`) is a threshold: every case
runs with it, and the one judge decides."""


def verdict_thresholds(require: Requirements | None) -> tuple[dict[str, Any], Requirements | None]:
    """The [verdict] thresholds among `require` ({"verdict.max_wait_p95_s": 300} or texts
    "verdict.max_wait_p95_s = 300") and the other requirements; with thresholds the verdict must pass."""
    if require is None:
        return {}, None
    thresholds: dict[str, Any] = {}
    if isinstance(require, Mapping):
        rest: Any = {}
        for figure, condition in require.items():
            (thresholds if figure.startswith(VERDICT_PREFIX) else rest)[figure] = condition
        if thresholds and "passed" not in rest:
            rest["passed"] = True
        return thresholds, rest
    texts: list[Any] = [require] if isinstance(require, str) else list(require)
    others: list[Any] = []
    for text in texts:
        name, equals, value = text.partition("=") if isinstance(text, str) else ("", "", "")
        name = name.strip()
        if equals and name.startswith(VERDICT_PREFIX) and not name.endswith(("<", ">", "!")):
            thresholds[name] = setting_value(value.strip())
        else:
            others.append(text)
    if thresholds and not any(isinstance(t, str) and t.strip().startswith("passed") for t in others):
        others.append("passed == true")
    return thresholds, others


def requirements(require: Requirements | None) -> list[Requirement]:
    """The requirements of `require` ({figure: condition}, "FIGURE OP VALUE" texts or Requirements), or
    the default ones (the day passes its verdict) for None."""
    if require is None:
        require = DEFAULT_REQUIREMENTS
    if isinstance(require, Mapping):
        return [requirement(figure, condition) for figure, condition in require.items()]
    if isinstance(require, str):
        return [parse_requirement(require)]
    return [r if isinstance(r, Requirement) else parse_requirement(r) for r in require]


def requirements_met(table: pd.DataFrame, require: Requirements | None = None) -> pd.Series:
    """For each row of a sweep table, True when its case ran and meets every requirement. A figure that
    no row of the table has raises ValueError (with the nearest figures), unless no case ran."""
    wanted = requirements(require)
    ran = table[ERROR_COLUMN].isna() if ERROR_COLUMN in table else pd.Series(True, index=table.index)
    if ran.any():
        unknown = [r.figure for r in wanted if r.figure not in table.columns]
        if unknown:
            hints = []
            for figure in unknown:
                near = difflib.get_close_matches(figure, table.columns, n=3)
                hints.append(f"{figure} (did you mean {', '.join(near)}?)" if near else figure)
            raise ValueError(f"no such figure in the sweep's table: {'; '.join(hints)}")
    met = ran.copy()
    for r in wanted:
        if r.figure in table.columns:
            met &= table[r.figure].map(r.met_by).astype(bool)
        else:
            met &= False
    return met


def cheapest(
    station: Station | str | os.PathLike[str],
    grid: Cases,
    require: Requirements | None = None,
    client: Any = None,
    workers: int | None = None,
    progress: bool | None = None,
    timeout: float = DEFAULT_CASE_TIMEOUT,
    no_worker_timeout: float = DEFAULT_NO_WORKER_TIMEOUT,
) -> pd.DataFrame:
    """The cases of `grid` whose station works, cheapest first: runs the grid as `sweep` does (threads,
    or the Dask cluster of `client`), keeps the cases that ran and meet every requirement, and orders
    them by their levelised cost per kg needed (`cost.levelised_cost_per_kg`; cases of equal cost in
    case order). Each row is the sweep's row of its case (its index the case's number): the case's
    overrides, the levelised cost, the station's share of it and its breakdown per kg (capital,
    replacements, fixed operation, electricity, hydrogen with its deliveries, unserved kg at their
    penalty), the required figures, then every other figure of the summary.

    `require` is {figure: condition} with figures named as the sweep table's columns (summary keys,
    nested ones as `outer.inner`, lists of fills as their count) and conditions "OP VALUE" (OP one of
    <=, >=, ==, !=, <, >), (OP, VALUE) or true/false; or a list of texts "FIGURE OP VALUE". For example
    every vehicle to its target and no fill over 85 °C::

        {"vehicles_to_target_percent": ">= 100", "safety.over_temperature_fills": "== 0"}

    A requirement on a key of the [verdict] (``{"verdict.max_fill_time_s": 900}``, or the text
    "verdict.max_fill_time_s = 900") is a threshold instead: every case runs with it and must pass its
    verdict. Without requirements, a station works when its day passes its verdict. Each case is judged
    on the day its station's start gives: with the default periodic start, the steady day it can serve
    every day (the columns start.mode, start.converged and start.iterations say so). The cost assumes that every operating
    day of a year is the day simulated at the year's utilisation; a case of no cost per kg (nothing
    needed) is never kept.
    """
    thresholds, require = verdict_thresholds(require)
    wanted = requirements(require)  # a condition that cannot be read is refused before any day runs
    overrides = expand_cases(grid)
    if thresholds:
        station = _as_station(station).with_overrides(thresholds)
    table = sweep(station, overrides, client=client, workers=workers, progress=progress, timeout=timeout,
                  no_worker_timeout=no_worker_timeout)
    cases_run = int(table["error"].isna().sum()) if "error" in table.columns else len(table)
    if LEVELISED_COST not in table.columns:  # no case ran
        empty = table.iloc[0:0]
        empty.attrs["cases_run"] = cases_run
        return empty
    kept = table[requirements_met(table, wanted) & table[LEVELISED_COST].notna()]
    kept = kept.sort_values(LEVELISED_COST, kind="stable")
    given = list(dict.fromkeys(k for case in overrides for k in case))
    first = given + [LEVELISED_COST, STATION_SHARE, *COST_BREAKDOWN] + [r.figure for r in wanted] + list(START_COLUMNS)
    columns = list(dict.fromkeys(c for c in first if c in kept.columns))
    kept = kept[columns + [c for c in kept.columns if c not in columns]]
    kept.attrs["cases_run"] = cases_run  # how many cases ran at all, kept or not
    return kept

