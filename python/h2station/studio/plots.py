"""The studio's plots of a run folder, as plotly figures in JSON for the page to draw: the report's
interactive figures where the run kept its time series, and the figures drawn from the other files
(the dispenser timeline, the queue, the hours, the days, the energy and the cost). Every trace shows its
unit when pointed at, the unit of its axis."""

from __future__ import annotations

import json
import re
from typing import Any

import pandas as pd
import plotly.graph_objects as go

from .. import interactive
from ..day_series import (capital_by_component, cost_parts, energy_by_consumer, every, has_arrivals, hours, queue_curve,
                          run_days, storage_by_class)
from ..result import Result

_UNIT = re.compile(r"\(([^()]+)\)\s*$")
_LAYOUT = {"template": "plotly_white", "margin": {"l": 60, "r": 20, "t": 50, "b": 50}, "height": 380}


def _with_units(figure: go.Figure) -> dict[str, Any]:
    """The figure as a dict whose every trace shows, when pointed at, its name, x and y with the units
    of its axes' titles ("hydrogen in storage (kg)")."""
    data = json.loads(figure.to_json())
    layout = data["layout"]

    def unit(axis_name: str) -> str:
        title = (layout.get(axis_name) or {}).get("title") or {}
        text = title.get("text", "") if isinstance(title, dict) else str(title)
        found = _UNIT.search(text)
        return f" {found[1]}" if found else ""

    def x_unit(axis_name: str) -> str:
        # Subplots sharing their time axis title only the bottom one.
        return unit(axis_name) or next((unit(name) for name in sorted(layout) if name.startswith("xaxis")
                                        and unit(name)), "")

    for trace in data["data"]:
        x_axis = "xaxis" + trace.get("xaxis", "x")[1:]
        y_axis = "yaxis" + trace.get("yaxis", "y")[1:]
        if trace.get("type") == "bar" and trace.get("orientation") == "h":
            template = f"%{{base:.2f}}–%{{x:.2f}}{x_unit(x_axis)}"
        else:
            template = f"%{{x}}{x_unit(x_axis)}: %{{y}}{unit(y_axis)}"
        trace.setdefault("hovertemplate", template + "<extra>%{fullData.name}</extra>")
    return data


def _time_axis(result: Result) -> dict[str, Any]:
    days = run_days(result.summary)
    if days == 1:
        return {"range": [0, 24], "dtick": 3, "title": "time of day (h)"}
    return {"range": [0, 24 * days], "dtick": 24, "title": "time from the run's start (h)"}


def hourly(result: Result) -> go.Figure:
    """Each hour's dispensed mass against what its vehicles needed (from summary.json's hours)."""
    rows = result.summary.get("hours") or []
    x = [row["hour"] + 0.5 for row in rows]
    figure = go.Figure()
    figure.add_bar(x=x, y=[row["needed_kg"] for row in rows], name="needed", opacity=0.45)
    figure.add_bar(x=x, y=[row["dispensed_kg"] for row in rows], name="dispensed")
    figure.update_layout(title="Hydrogen needed and dispensed each hour", barmode="overlay", **_LAYOUT)
    figure.update_xaxes(title="hour of the day (h)", range=[0, 24], dtick=3)
    return figure.update_yaxes(title="hydrogen (kg)")


def dispenser_timeline(result: Result) -> go.Figure:
    """Each fill a bar on its dispenser's row (green: to target; orange: below it)."""
    fills = result.fills.dropna(subset=["fill"])
    figure = go.Figure()
    dispenser = fills["dispenser"] if "dispenser" in fills else pd.Series(1, index=fills.index)
    for reached, colour, name in ((True, "#2e7d32", "to target"), (False, "#ef6c00", "below target")):
        chosen = fills["reached_target"] == reached
        if chosen.any():
            start = hours(fills["start_s"][chosen])
            figure.add_bar(base=start, x=hours(fills["end_s"][chosen]) - start,
                           y=[f"dispenser {int(d)}" for d in list(dispenser[chosen])], orientation="h",
                           marker_color=colour, name=name, customdata=fills["fill"][chosen],
                           hovertemplate="fill %{customdata}: %{base:.2f}–%{x:.3f} h<extra>%{fullData.name}</extra>")
    figure.update_layout(title="Fills on each dispenser", barmode="overlay", **_LAYOUT)
    return figure.update_xaxes(**_time_axis(result))


def queue(result: Result) -> go.Figure:
    times, counts = queue_curve(result.fills)
    figure = go.Figure()
    figure.add_scatter(x=hours(times), y=counts, mode="lines", line_shape="hv", name="waiting")
    figure.update_layout(title="Vehicles waiting for a dispenser", **_LAYOUT)
    figure.update_xaxes(**_time_axis(result))
    return figure.update_yaxes(title="vehicles waiting (vehicles)", rangemode="tozero")


def energy(result: Result) -> go.Figure:
    figure = go.Figure()
    for name, kwh in energy_by_consumer(result.energy).items():
        figure.add_bar(x=result.energy["hour"] + 0.5, y=kwh, name=name)
    figure.update_layout(title="Electricity by consumer", barmode="stack", **_LAYOUT)
    figure.update_xaxes(title="hour (h)")
    return figure.update_yaxes(title="electricity (kWh)")


def cost(result: Result) -> go.Figure:
    currency = (result.summary.get("cost") or {}).get("currency", "")
    parts = cost_parts(result.summary)
    capital = capital_by_component(result.summary)
    figure = go.Figure()
    figure.add_bar(x=list(parts), y=list(parts.values()), name="per kg dispensed")
    figure.update_layout(title="Levelised cost per kg by part" + (f"; capital {sum(capital.values()):,.0f} "
                                                                   f"{currency}" if capital else ""), **_LAYOUT)
    return figure.update_yaxes(title=f"cost ({currency}/kg)")


def days(result: Result) -> go.Figure:
    frame = result.days
    figure = go.Figure()
    figure.add_scatter(x=frame["day"], y=frame["storage_end_kg"], mode="lines+markers", name="storage at day end")
    figure.add_bar(x=frame["day"], y=frame["dispensed_kg"], name="dispensed", opacity=0.5)
    figure.update_layout(title="Days of the run", **_LAYOUT)
    figure.update_xaxes(title="day (day)", dtick=1)
    return figure.update_yaxes(title="hydrogen (kg)")


def figures(result: Result) -> list[dict[str, Any]]:
    """The run's figures in the order the page shows them, each {id, figure}."""
    drawn: list[tuple[str, go.Figure]] = []
    if result.has_timeseries:
        drawn += [(name.removesuffix(".png"), draw(result)) for name, draw in interactive.DRAW.items()]
    drawn.append(("hourly", hourly(result)))
    if len(result.fills):
        drawn.append(("dispensers", dispenser_timeline(result)))
    if has_arrivals(result.summary):
        drawn.append(("queue", queue(result)))
    if run_days(result.summary) > 1 and "day" in result.days:
        drawn.append(("days", days(result)))
    if len(energy_by_consumer(result.energy)):
        drawn.append(("energy", energy(result)))
    if cost_parts(result.summary):
        drawn.append(("cost", cost(result)))
    return [{"id": name, "figure": _with_units(figure)} for name, figure in drawn]


def overlay(results: dict[str, Result]) -> list[dict[str, Any]]:
    """The compared runs' figures over each other: each hour's dispensed mass, and (for the runs that
    kept their time series) the hydrogen in storage."""
    served = go.Figure()
    storage = go.Figure()
    for name, result in results.items():
        rows = result.summary.get("hours") or []
        served.add_scatter(x=[r["hour"] + 0.5 for r in rows], y=[r["dispensed_kg"] for r in rows],
                           mode="lines+markers", name=name)
        if result.has_timeseries:
            series = every(result.timeseries)
            total = sum(storage_by_class(series).values())
            storage.add_scatter(x=hours(series["time_s"]), y=total.round(3), mode="lines", name=name)
    served.update_layout(title="Hydrogen dispensed each hour", **_LAYOUT)
    served.update_xaxes(title="hour of the day (h)")
    served.update_yaxes(title="dispensed (kg)")
    shown = [{"id": "compare-hourly", "figure": _with_units(served)}]
    if storage.data:
        storage.update_layout(title="Hydrogen in storage", **_LAYOUT)
        storage.update_xaxes(title="time (h)")
        storage.update_yaxes(title="hydrogen in storage (kg)", rangemode="tozero")
        shown.append({"id": "compare-storage", "figure": _with_units(storage)})
    return shown
