"""Interactive versions of the report's time-series figures (plotly), as HTML fragments for a page that
embeds plotly.js itself and so works offline. Over the day they show the state every 20 s
(`day_series.INTERACTIVE_STEP_S`); the fills every second."""

from __future__ import annotations

import re
from typing import Callable

import numpy as np
import plotly.graph_objects as go
import plotly.io
import plotly.offline
from plotly.subplots import make_subplots

from .day_series import (CLASSES, bank_columns, every, fill_curves, fill_span, hours, run_days,
                         running_periods, storage_by_class, supply_marks, supply_totals)
from .figures import FIGURES
from .result import Result

def _hours_axis(result: Result) -> dict:
    """The hours of the day, or of the run from its start. The ticks are plotly's own, so that a zoomed
    axis keeps its labels (a fixed step of 3 h left none on a span of an hour)."""
    days = run_days(result.summary)
    if days == 1:
        return {"range": [0, 24], "nticks": 10, "title": "time of day (h)"}
    return {"range": [0, 24 * days], "nticks": 2 * days + 2, "title": "time from the run's start (h)"}


def _hover(unit: str, x_unit: str = "h") -> str:
    """A hover label with the units of both axes: "412.3 kg at 7.25 h" under the trace's name."""
    return f"%{{y:.4~g}} {unit} at %{{x:.4~g}} {x_unit}<extra>%{{fullData.name}}</extra>"

_LAYOUT = {"template": "plotly_white", "margin": {"l": 60, "r": 20, "t": 50, "b": 50},
           "legend": {"x": 1.02, "xanchor": "left", "y": 1.0}}


def plotly_script() -> str:
    """plotly.js itself, to be put once in a page's <script>."""
    return plotly.offline.get_plotlyjs()


def _segments(starts: np.ndarray, ends: np.ndarray, level: float) -> tuple[list, list]:
    """x and y of a line of separate segments, one per period (None between them)."""
    x: list = []
    for start, end in zip(hours(starts), hours(ends)):
        x += [start, end, None]
    return x, [level, level, None] * len(starts)


def storage(result: Result) -> go.Figure:
    """The hydrogen in storage per class and the compressors' running periods."""
    ts = every(result.timeseries)
    periods = running_periods(result.events, 86400.0 * run_days(result.summary))
    rows = 2 if periods else 1
    figure = make_subplots(rows=rows, cols=1, shared_xaxes=True, row_heights=[0.8, 0.2][:rows],
                           vertical_spacing=0.06)
    for name, kilograms in storage_by_class(ts).items():
        figure.add_scatter(x=hours(ts["time_s"]), y=kilograms.round(3), name=name, mode="lines",
                           hovertemplate=_hover("kg"), row=1, col=1)
    for level, period in enumerate(periods):
        x, y = _segments(period.starts, period.ends, level)
        figure.add_scatter(x=x, y=y, name=f"{period.name} running ({period.hours_running:.1f} h)", mode="lines",
                           line={"width": 10}, hovertemplate="running at %{x:.4~g} h<extra>%{fullData.name}</extra>",
                           row=rows, col=1)
    figure.update_yaxes(title="hydrogen in storage (kg)", rangemode="tozero", row=1, col=1)
    if periods:
        figure.update_yaxes(tickvals=list(range(len(periods))), ticktext=[p.name for p in periods],
                            range=[-0.6, len(periods) - 0.4], row=2, col=1)
    figure.update_xaxes(**_hours_axis(result), row=rows, col=1)
    return figure.update_layout(title=FIGURES["storage.png"], height=520, **_LAYOUT)


def bank_pressures(result: Result) -> go.Figure:
    """Every bank's pressure, one panel per class."""
    ts = every(result.timeseries)
    figure = make_subplots(rows=3, cols=1, shared_xaxes=True, vertical_spacing=0.05)
    for row, (code, label) in enumerate(CLASSES, start=1):
        for column in bank_columns(ts, code, "pressure_mpa"):
            figure.add_scatter(x=hours(ts["time_s"]), y=ts[column].round(3), name=column.split("_")[0].upper(),
                               mode="lines", hovertemplate=_hover("MPa"), row=row, col=1)
        figure.update_yaxes(title=f"{label} (MPa)", row=row, col=1)
    figure.update_xaxes(**_hours_axis(result), row=3, col=1)
    return figure.update_layout(title=FIGURES["bank_pressures.png"], height=640, **_LAYOUT)


def fills(result: Result) -> go.Figure:
    """Gas temperature and pressure through every fill, each fill named when pointed at; the axis is
    that of the typical fill (zoom out for the others)."""
    span = fill_span(result.fills)
    figure = make_subplots(rows=2, cols=1, shared_xaxes=True, vertical_spacing=0.06)
    for number, rows in fill_curves(result.timeseries, result.fills).items():
        for row, column in ((1, "vehicle_temperature_c"), (2, "vehicle_pressure_mpa")):
            figure.add_scatter(x=rows["minutes"].round(3), y=rows[column].round(3), name=f"fill {number}",
                               legendgroup=str(number), showlegend=False, mode="lines", line={"width": 1},
                               opacity=0.6, hovertemplate=_hover("°C" if row == 1 else "MPa", "min"),
                               row=row, col=1)
    figure.update_yaxes(title="gas temperature (°C)", row=1, col=1)
    figure.update_yaxes(title="vehicle pressure (MPa)", row=2, col=1)
    figure.update_xaxes(title="time since the fill began (min)", range=[0, span.axis_s / 60.0 * 1.03], row=2, col=1)
    return figure.update_layout(title=FIGURES["fills.png"], height=600, hovermode="closest", **_LAYOUT)


def supply(result: Result) -> go.Figure:
    """The supply's totals over the day, with its deliveries and swaps marked."""
    ts = every(result.timeseries)
    figure = go.Figure()
    totals = supply_totals(ts)
    for name, kilograms in totals.items():
        figure.add_scatter(x=hours(ts["time_s"]), y=kilograms.round(3), name=f"{name} (total)", mode="lines",
                           hovertemplate=_hover("kg"))
    top = max([float(k.max()) for k in totals.values()] + [1.0])
    for name, times in supply_marks(result.events).items():
        x: list = []
        for time_h in hours(times):
            x += [time_h, time_h, None]
        figure.add_scatter(x=x, y=[0, top, None] * len(times), name=f"{name} ({len(times)})", mode="lines",
                           line={"dash": "dash", "width": 1}, hovertemplate="at %{x:.4~g} h<extra>%{fullData.name}</extra>")
    figure.update_xaxes(**_hours_axis(result))
    figure.update_yaxes(title="supplied since the run's start (kg)", rangemode="tozero")
    return figure.update_layout(title=FIGURES["supply.png"], height=420, **_LAYOUT)


DRAW: dict[str, Callable[[Result], go.Figure]] = {
    "storage.png": storage,
    "bank_pressures.png": bank_pressures,
    "fills.png": fills,
    "supply.png": supply,
}
"""The interactive version of each time-series figure, by the file name of its PNG."""


def fragment(figure: go.Figure, element_id: str) -> str:
    """The figure as a <div> of id `element_id` and the script that draws it, without plotly.js. The id
    replaces the random one plotly gives, so that the same day makes the same page."""
    text = plotly.io.to_html(figure, full_html=False, include_plotlyjs=False,
                             config={"displaylogo": False, "responsive": True})
    drawn = re.search(r'<div id="([^"]+)" class="plotly-graph-div"', text)
    return text.replace(drawn[1], element_id) if drawn else text

