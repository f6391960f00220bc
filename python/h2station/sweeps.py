"""Many days of one station with changed keys, in threads or on a Dask cluster, and the search for
the largest demand a station serves."""

from __future__ import annotations

import itertools
import math
import os
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Mapping, Sequence, Union

import pandas as pd

from . import _core
from .result import case_table, summary_figures
from .simulate import run
from .station import ARRIVAL_FILE, DAYS, DEMAND_SCALE, Station, StationError, load

START_COLUMNS = ("start.mode", "start.converged", "start.iterations")
"""The columns that say which day a row judged: the steady day of a periodic start, or the full start's."""

ERROR_COLUMN = "error"

MOST_CASES = 100_000
"""The most cases one sweep may run; a grid's count is checked before it is expanded."""
DEFAULT_CASE_TIMEOUT = 600.0
"""Seconds a case of a sweep on a Dask cluster may take (a day takes about a second on one core)."""

DEFAULT_NO_WORKER_TIMEOUT = 60.0
"""Seconds a sweep on a Dask cluster waits for a worker while its cluster has none."""

_POLL = 0.5  # s between looks at a cluster's workers and the cases' deadlines

Cases = Union[Mapping[str, Sequence[Any]], Iterable[Mapping[str, Any]]]
"""A grid dict (every combination of its value lists) or a list of override dicts."""


def check_grid_size(grid: Mapping[str, Any], place: str = "") -> None:
    """StationError (after `place`, "FILE: ") when the grid would expand to more than MOST_CASES cases:
    counted before any is made."""
    count = math.prod(len(values) for values in grid.values())
    if count > MOST_CASES:
        raise StationError(f"{place}the grid holds {count} cases, more than the {MOST_CASES} a sweep may run; "
                           "split it")


def expand_cases(cases: Cases) -> list[dict[str, Any]]:
    """The list of override dicts of `cases`: a grid dict (every combination of its value lists, the
    last key varying fastest) or a list of override dicts."""
    if isinstance(cases, Mapping):
        keys = list(cases)
        for key in keys:
            if isinstance(cases[key], (str, bytes)) or not hasattr(cases[key], "__len__"):
                raise StationError(f"{key}: a grid needs a list of values")
        check_grid_size(cases)
        return [dict(zip(keys, combination)) for combination in itertools.product(*(cases[k] for k in keys))]
    if isinstance(cases, (str, bytes)) or not hasattr(cases, "__iter__"):
        raise StationError("the cases must be a grid dict or a list of override dicts")
    listed = list(cases)
    if len(listed) > MOST_CASES:
        raise StationError(f"{len(listed)} cases, more than the {MOST_CASES} a sweep may run; split them")
    for case in listed:
        if not isinstance(case, Mapping):
            raise StationError(f"a case must be a dict of key: value, not {case!r}")
    return [dict(case) for case in listed]


def _error_text(error: BaseException) -> str:
    """A case's error as its `error` cell: a station's own lines as they are, anything else with its type."""
    if isinstance(error, StationError):
        return str(error)
    return f"{type(error).__name__}: {error}"


def run_case(state: dict[str, Any], overrides: Mapping[str, Any], timeseries: bool = False) -> dict[str, Any]:
    """One row of a sweep: the station of `state` (a pickled Station's state) with `overrides` set,
    run for a day; returns the figures of its summary and `error` None, or only `error`, the text of
    whatever the case raised. Importable on any worker that has the package on its path."""
    try:
        station = Station.__new__(Station)
        station.__setstate__(state)
        result = run(station.update(overrides), timeseries=timeseries)
        return {**summary_figures(result.summary), ERROR_COLUMN: None}
    except Exception as error:  # a case's failure is its row's, never the sweep's
        return {ERROR_COLUMN: _error_text(error)}


def _as_station(station: Station | str | os.PathLike[str]) -> Station:
    return station if isinstance(station, Station) else load(station)


class _NoBar:
    def update(self, count: int = 1) -> None:
        pass

    def close(self) -> None:
        pass


def _progress_bar(total: int, progress: bool | None, what: str) -> Any:
    """A tqdm bar when `progress` is True, or None and standard error is a terminal or the code runs in
    a Jupyter kernel (where tqdm.auto draws a notebook widget)."""
    if progress is None:
        progress = sys.stderr.isatty() or "ipykernel" in sys.modules
    if not progress:
        return _NoBar()
    try:  # in Jupyter, tqdm.auto draws a widget, which needs ipywidgets; else the text bar
        import ipywidgets  # noqa: F401

        from tqdm.auto import tqdm as bar
    except ImportError:
        from tqdm import tqdm as bar  # type: ignore[assignment]

    return bar(total=total, desc=what, unit="day", file=sys.stderr, dynamic_ncols=True)


def _in_threads(state: dict[str, Any], overrides: list[dict[str, Any]], timeseries: bool, workers: int | None,
                bar: Any) -> list[dict[str, Any]]:
    case = run_case  # looked up at each sweep: a test double replaces it
    rows: list[dict[str, Any]] = [{} for _ in overrides]
    with ThreadPoolExecutor(max_workers=workers or os.cpu_count() or 1) as pool:
        futures = {pool.submit(case, state, o, timeseries): i for i, o in enumerate(overrides)}
        try:
            for future in as_completed(futures):
                error = future.exception()
                rows[futures[future]] = future.result() if error is None else {ERROR_COLUMN: _error_text(error)}
                bar.update()
        except BaseException:
            for future in futures:
                future.cancel()
            raise
    return rows


def _on_cluster(client: Any, state: dict[str, Any], overrides: list[dict[str, Any]], timeseries: bool,
                timeout: float, no_worker_timeout: float, bar: Any) -> list[dict[str, Any]]:
    """The rows of the cases run on the cluster of `client`, at most one case per worker thread at a
    time, so that a case's clock starts when it is handed to the cluster, where it starts at once. A
    case past `timeout`, and every case left once the cluster has had no worker for
    `no_worker_timeout`, is given up with its reason in `error`."""
    case = run_case  # looked up at each sweep: a test double replaces it
    rows: list[dict[str, Any]] = [{} for _ in overrides]
    waiting = list(range(len(overrides)))[::-1]  # popped from the end: in case order
    running: dict[Any, tuple[int, float]] = {}  # future: (case, deadline)
    woken = threading.Event()  # set by each case that ends
    slots, counted, alone_since = 0, -math.inf, None

    def finish(index: int, row: dict[str, Any]) -> None:
        rows[index] = row
        bar.update()

    try:
        while waiting or running:
            now = time.monotonic()
            if now - counted >= _POLL or not running:
                slots, counted = sum(client.nthreads().values()), now
                alone_since = None if slots else (alone_since or now)
            if alone_since is not None and now - alone_since >= no_worker_timeout:
                reason = f"the cluster had no worker for {no_worker_timeout:g} s (its workers died or left)"
                for future, (index, _) in running.items():
                    future.cancel()
                    finish(index, {ERROR_COLUMN: f"not finished: {reason}"})
                for index in waiting:
                    finish(index, {ERROR_COLUMN: f"not run: {reason}"})
                break
            while waiting and len(running) < slots:
                index = waiting.pop()
                future = client.submit(case, state, overrides[index], timeseries, pure=False)
                future.add_done_callback(lambda _: woken.set())
                running[future] = (index, now + timeout)
            woken.wait(_POLL)
            woken.clear()
            now = time.monotonic()
            for future, (index, deadline) in list(running.items()):
                if future.done():
                    del running[future]
                    finish(index, _row_of(future))
                elif now >= deadline:
                    del running[future]
                    future.cancel()
                    finish(index, {ERROR_COLUMN: f"timed out: not finished after {timeout:g} s"})
    except BaseException:
        client.cancel(list(running))
        raise
    return rows


def _row_of(future: Any) -> dict[str, Any]:
    """The row of a case's finished Dask future: its result, or why it has none."""
    if future.status == "finished":
        return future.result()
    if future.status == "error":
        return {ERROR_COLUMN: _error_text(future.exception())}
    return {ERROR_COLUMN: f"not finished: the case was {future.status} on the cluster"}


def sweep(
    station: Station | str | os.PathLike[str],
    cases: Cases,
    client: Any = None,
    timeseries: bool = False,
    workers: int | None = None,
    progress: bool | None = None,
    timeout: float = DEFAULT_CASE_TIMEOUT,
    no_worker_timeout: float = DEFAULT_NO_WORKER_TIMEOUT,
) -> pd.DataFrame:
    """Runs the station once per case and returns a DataFrame with one row per case, in case order
    (index `case`): the case's overrides, then `passed`, `verdict` and the other figures of its
    summary, then `error`: None, or why the case gave no figures (its figures are then missing). A
    case that fails, whatever it raises, fails alone: every other row is kept.

    `cases` is a grid dict (`{"banks.hp.count": [1, 2, 3], "demand.scale": [1.0, 1.5]}`, every
    combination) or a list of override dicts. Without a `client` the cases run in `workers` threads
    (default: one per core). With a `dask.distributed.Client` they run on its cluster, whose workers
    need the h2station package on their path; a case there is given up after `timeout` seconds, and
    the cases left when the cluster has had no worker for `no_worker_timeout` seconds, each with its
    reason in `error`, so the sweep always returns. A progress bar (tqdm.auto) is shown when `progress`
    is True, or when it is None and standard error is a terminal or the code runs in Jupyter.
    """
    station = _as_station(station)
    overrides = expand_cases(cases)
    if workers is not None and workers < 1:
        raise ValueError(f"workers is {workers}; it must be at least 1")
    if not (timeout > 0 and no_worker_timeout > 0):
        raise ValueError("timeout and no_worker_timeout must be above 0 s")
    state = station.__getstate__()
    bar = _progress_bar(len(overrides), progress, "sweep")
    try:
        if client is not None:
            rows = _on_cluster(client, state, overrides, timeseries, timeout, no_worker_timeout, bar)
        else:
            rows = _in_threads(state, overrides, timeseries, workers, bar)
    finally:
        bar.close()
    return case_table(overrides, [{k: v for k, v in row.items() if k != ERROR_COLUMN} for row in rows],
                      [row.get(ERROR_COLUMN) for row in rows])


def _passed(row: Mapping[str, Any]) -> bool:
    """True when the case ran and passed its verdict (the one judge, against its station's [verdict])."""
    passed = row.get("passed")
    return row.get(ERROR_COLUMN) is None and not pd.isna(passed) and bool(passed)


def judge(row: Mapping[str, Any], thresholds: Mapping[str, float | None] | None = None) -> dict[str, Any]:
    """The verdict of a sweep row (or a Result's figures) by the one judge of the compiled module: the
    row's own figures (`verdict.figures.*`) against the thresholds it was run with (`verdict.thresholds.*`,
    its station's [verdict]), each replaced by `thresholds` ({criterion word: threshold}, None: not
    judged). Returns {"passed": bool, "reasons": [{criterion, threshold, figure, text}, ...]}."""
    def part(name: str) -> dict[str, float | None]:
        prefix = f"verdict.{name}."
        return {k[len(prefix):]: (None if v is None or pd.isna(v) else float(v))
                for k, v in row.items() if isinstance(k, str) and k.startswith(prefix)}
    figures, given = part("figures"), part("thresholds")
    if not figures:
        raise StationError("the row has no verdict figures: it is no row of a sweep or a Result")
    given.update(thresholds or {})
    return _core.judge(figures, given)


@dataclass(frozen=True)
class ServiceLevel:
    """A condition of service for `largest_served_demand`: the station's own verdict with some of its
    thresholds replaced, judged by the same judge as the verdict (`judge`). `wait_p95_s` is the waits'
    95th percentile at most (a station with arrivals), `turned_away` the vehicles that balked or left the
    queue at most (None: any); the others replace the station's [verdict] thresholds of the same name
    (None: the station's own). ``ServiceLevel(wait_p95_s=300)`` asks for a p95 wait of at most 5 minutes,
    no vehicle turned away, and everything else the station's [verdict] asks; it gives the answer that
    the station's own ``[verdict] max_wait_p95_s = 300`` gives. Called with a sweep row, it says whether
    the row meets it."""

    wait_p95_s: float | None = None
    turned_away: int | None = 0
    fill_time_p95_s: float | None = None
    vehicles_to_target_percent: float | None = None

    def thresholds(self) -> dict[str, float | None]:
        """The criteria it sets: {criterion word: threshold}."""
        given = {"vehicles_turned_away": self.turned_away, "wait_p95_s": self.wait_p95_s,
                 "fill_time_p95_s": self.fill_time_p95_s,
                 "vehicles_to_target_percent": self.vehicles_to_target_percent}
        return {word: value for word, value in given.items() if value is not None or word == "vehicles_turned_away"}

    def __call__(self, row: Mapping[str, Any]) -> bool:
        if self.wait_p95_s is not None and ("queue.wait_s.p95" not in row or pd.isna(row["queue.wait_s.p95"])):
            raise StationError("a service level needs a station with arrivals: its summary has no queue")
        if row.get(ERROR_COLUMN) is not None:
            return False
        return bool(judge(row, self.thresholds())["passed"])


@dataclass
class Capacity:
    """The outcome of `largest_served_demand`."""

    scale: float | None
    """The largest demand.scale found at which the day passed, or met the condition (None: not even at
    low)."""
    bracket: tuple[float, float]
    """(passed, failed): the two scales the answer lies between, `tolerance` apart at most."""
    scan: pd.DataFrame
    """Every case run, in order of scale: demand.scale, served (the day passed), and its figures."""
    later_successes: list[tuple[float, float]] = field(default_factory=list)
    """(failed scale, later passed scale) pairs: the verdict is not monotonic in the demand there."""
    note: str = ""
    """What the search could not settle, if anything."""

    @property
    def demand_kg(self) -> float | None:
        """The day's demand (kg) at the largest scale that passed (of a search over days, the mean of
        its days); None when none did."""
        if self.scale is None or "demand_kg" not in self.scan:
            return None
        rows = self.scan[self.scan[DEMAND_SCALE] == self.scale]
        if rows.empty:
            return None
        days = rows["days"].iloc[0] if "days" in rows else None
        return float(rows["demand_kg"].iloc[0]) / (1 if days is None or pd.isna(days) else int(days))

    def __repr__(self) -> str:
        scale = "none" if self.scale is None else f"{self.scale:.4g}"
        demand = "" if self.demand_kg is None else f" ({self.demand_kg:.1f} kg a day)"
        extra = f" · {len(self.later_successes)} later successes" if self.later_successes else ""
        note = f" · {self.note}" if self.note else ""
        return (f"<Capacity demand.scale {scale}{demand} · bracket {self.bracket[0]:.4g}–{self.bracket[1]:.4g}"
                f"{extra}{note}>")

    def __str__(self) -> str:
        if self.scale is None:
            return f"The day fails already at demand.scale {self.bracket[1]:.4g}." + (f" {self.note}" if self.note else "")
        lines = [f"The day passes up to demand.scale {self.scale:.4g}"
                 + ("" if self.demand_kg is None else f", {self.demand_kg:.1f} kg a day")
                 + f"; it fails at {self.bracket[1]:.4g}."]
        for failed, passed in self.later_successes:
            lines.append(f"  Not monotonic: it fails at {failed:.4g} but passes again at {passed:.4g}.")
        if self.note:
            lines.append(f"  {self.note}")
        return "\n".join(lines)


def _checked_bounds(station: Station, low: float, high: float, tolerance: float) -> None:
    """Refuses bounds that are not finite numbers with 0 <= low < high, a tolerance that is not above 0,
    and a bound at which the station's demand cannot be scheduled (StationError with its lines)."""
    for name, value in (("low", low), ("high", high), ("tolerance", tolerance)):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            raise ValueError(f"{name} is {value!r}; it must be a finite number")
    if not 0 <= low < high:
        raise ValueError(f"low is {low:g} and high {high:g}; they need 0 <= low < high")
    if tolerance <= 0:
        raise ValueError(f"tolerance is {tolerance:g}; it must be above 0")
    for value in (low, high):
        station.with_overrides({DEMAND_SCALE: float(value)})


def largest_served_demand(
    station: Station | str | os.PathLike[str],
    low: float = 0.5,
    high: float = 3.0,
    tolerance: float = 0.01,
    steps: int | None = None,
    client: Any = None,
    workers: int | None = None,
    progress: bool | None = None,
    condition: Callable[[Mapping[str, Any]], bool] | None = None,
    days: int | None = None,
) -> Capacity:
    """The largest `demand.scale` in [low, high] at which the day passes its verdict (every scheduled
    vehicle reaches its target, no fill flagged over 85 °C or the pressure limit), or meets
    `condition` (called with each case's sweep row, such as a ServiceLevel: ``condition=ServiceLevel(
    wait_p95_s=300)``), to within `tolerance` in the scale; returns a Capacity. With generated
    arrivals the scale sets their rates; an arrival file fixes the run's vehicles, so a station with
    one is refused (StationError).

    With `days`, every case runs that many days (`day.days`) and passes only when every vehicle of
    every day does (or the run meets `condition`): a demand the station serves for a day on its
    starting storage but not once the storage has run down does not pass.

    A coarse scan of `steps` scales (every core's worth by default) runs as one sweep; the answer is
    then narrowed between the last passing scale before the first failure and that failure, each
    round a sweep of scales in between. The verdict is not always monotonic in the demand: where the
    scan finds a passing scale after a failed one, the pair is reported in `later_successes` (the
    search still answers for the first failure). Bounds that are not finite, not 0 <= low < high, or
    that give the station a demand it cannot schedule raise ValueError or StationError before any day
    runs.
    """
    station = _as_station(station)
    if station.get(ARRIVAL_FILE) is not None:
        raise StationError(f"{ARRIVAL_FILE}: the arrival list fixes the run's vehicles, which demand.scale does not "
                           "change; scale generated arrivals (arrivals.generate) instead")
    if days is not None:
        station = station.with_overrides({DAYS: int(days)})
    _checked_bounds(station, low, high, tolerance)
    points = steps or max(4, min(os.cpu_count() or 4, 16))
    def served(row: Mapping[str, Any]) -> bool:
        if condition is None:
            return _passed(row)
        return row.get(ERROR_COLUMN) is None and bool(condition(row))

    rows: list[dict[str, Any]] = []

    def scan(scales: list[float]) -> list[tuple[float, bool]]:
        table = sweep(station, {DEMAND_SCALE: scales}, client=client, workers=workers, progress=progress)
        found = []
        for _, row in table.iterrows():
            passed = served(row)
            rows.append({**row.to_dict(), "served": passed})
            found.append((float(row[DEMAND_SCALE]), passed))
        return found

    coarse = scan([low + (high - low) * i / (points - 1) for i in range(points)])
    later: list[tuple[float, float]] = []
    first_failure = next((i for i, (_, ok) in enumerate(coarse) if not ok), None)
    if first_failure is not None:
        later = [(coarse[first_failure][0], s) for s, ok in coarse[first_failure + 1:] if ok]
    note = ""
    lo: float | None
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
