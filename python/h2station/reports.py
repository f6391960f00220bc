"""The report of one day: a self-contained HTML page and its figures as PNG files."""

from __future__ import annotations

import base64
import html
import re
from pathlib import Path

from matplotlib.figure import Figure

from .result import Result, read_run, safety_flags

REPORT_FILE = "report.html"
FIGURES = {
    "bank_pressures.png": "Bank pressures over the day",
    "fills.png": "Vehicle gas temperature and pressure through every fill",
    "final_soc.png": "Final state of charge of each fill",
    "hourly_mass.png": "Demanded and dispensed mass per hour",
    "supply.png": "The supply over the day",
}
"""The figures of a report, by file name, with their titles."""

_CLASSES = (("hp", "HP"), ("mp", "MP"), ("lp", "LP"))
_SUPPLY_EVENTS = {
    "gh2-delivery-start": ("tab:blue", "GH2 trailer arrives"),
    "lh2-delivery-start": ("tab:purple", "LH2 delivery"),
    "swap-start": ("tab:red", "trailer swap"),
    "pipeline-feed-start": ("tab:green", "pipeline feed"),
    "production-feed-start": ("tab:olive", "production feed"),
    "lh2-pump-start": ("tab:pink", "LH2 pump feed"),
}
_SUPPLY_COLUMNS = {
    "gh2_delivered_kg": "GH2 delivered",
    "lh2_delivered_kg": "LH2 delivered",
    "swapped_kg": "swapped in",
    "pipeline_supplied_kg": "pipeline",
    "produced_kg": "produced on site",
}


def _hours(frame):
    return frame["time_s"] / 3600.0


def _bank_pressures(result):
    ts = result.timeseries
    figure = Figure(figsize=(9, 7))
    axes = figure.subplots(3, 1, sharex=True)
    for axis, (code, label) in zip(axes, _CLASSES):
        columns = sorted((c for c in ts.columns if re.fullmatch(fr"{code}\d+_pressure_mpa", c)),
                         key=lambda c: int(re.findall(r"\d+", c)[0]))
        for column in columns:
            axis.plot(_hours(ts), ts[column], linewidth=0.9, label=column.split("_")[0].upper())
        axis.set_ylabel(f"{label} (MPa)")
        if columns:
            axis.legend(loc="upper right", fontsize="small", ncol=min(len(columns), 6))
        else:
            axis.text(0.5, 0.5, f"no {label} banks", transform=axis.transAxes, ha="center", va="center")
    axes[-1].set_xlabel("time of day (h)")
    axes[-1].set_xlim(0, 24)
    figure.suptitle(FIGURES["bank_pressures.png"])
    return figure


def _fills(result):
    ts = result.timeseries
    safety = result.summary.get("safety") or {}
    temperature_limit = safety.get("gas_temperature_limit_c", 85.0)
    pressure_limit = safety.get("pressure_limit_mpa")
    figure = Figure(figsize=(9, 7))
    (temperature, pressure) = figure.subplots(2, 1, sharex=True)
    filling = ts[ts["vehicle_number"] > 0]
    for _, rows in filling.groupby("vehicle_number"):
        minutes = (rows["time_s"] - rows["time_s"].iloc[0]) / 60.0
        temperature.plot(minutes, rows["vehicle_temperature_c"], linewidth=0.6, alpha=0.6)
        pressure.plot(minutes, rows["vehicle_pressure_mpa"], linewidth=0.6, alpha=0.6)
    temperature.axhline(temperature_limit, color="red", linestyle="--", label=f"{temperature_limit:g} °C limit")
    if pressure_limit:
        pressure.axhline(pressure_limit, color="red", linestyle="--",
                         label=f"125 % of nominal ({safety.get('tank_class')}): {pressure_limit:g} MPa")
    temperature.set_ylabel("gas temperature (°C)")
    pressure.set_ylabel("vehicle pressure (MPa)")
    pressure.set_xlabel("time since the vehicle arrived (min)")
    for axis in (temperature, pressure):
        axis.legend(loc="lower right", fontsize="small")
    figure.suptitle(f"{FIGURES['fills.png']} ({filling['vehicle_number'].nunique()} fills)")
    return figure


def _final_soc(result):
    fills = result.fills.dropna(subset=["fill"])
    target = result.summary.get("target_soc_percent")
    figure = Figure(figsize=(9, 4))
    axis = figure.subplots()
    colours = ["tab:green" if reached else "tab:orange" for reached in fills["reached_target"].astype(bool)]
    axis.bar(fills["fill"], fills["final_soc_percent"], color=colours, width=0.8)
    if target is not None:
        axis.axhline(target, color="black", linestyle="--", label=f"target {target:g} %")
        axis.legend(loc="lower right", fontsize="small")
    axis.set_xlabel("fill (green: reached the target)")
    axis.set_ylabel("final state of charge (%)")
    axis.set_ylim(0, 105)
    axis.set_title(FIGURES["final_soc.png"])
    return figure


def _hourly_mass(result):
    hours = result.summary["hours"]
    figure = Figure(figsize=(9, 4))
    axis = figure.subplots()
    index = [h["hour"] for h in hours]
    axis.bar([h - 0.2 for h in index], [h["needed_kg"] for h in hours], width=0.4,
             label="demanded (to the target SOC)")
    axis.bar([h + 0.2 for h in index], [h["dispensed_kg"] for h in hours], width=0.4, label="dispensed")
    axis.step(index, [h["demand_kg"] for h in hours], where="mid", color="grey", linewidth=1,
              label="schedule (fills to 100 %)")
    axis.set_xlabel("hour of the day")
    axis.set_ylabel("mass (kg)")
    axis.set_xticks(index)
    axis.legend(fontsize="small")
    axis.set_title(FIGURES["hourly_mass.png"])
    return figure


def _supply(result):
    ts = result.timeseries
    figure = Figure(figsize=(9, 4.5))
    axis = figure.subplots()
    shown = 0
    for column, label in _SUPPLY_COLUMNS.items():
        if column in ts and ts[column].max() > 0:
            axis.plot(_hours(ts), ts[column], label=f"{label} (total)")
            shown += 1
    events = result.events
    for kind, (colour, label) in _SUPPLY_EVENTS.items():
        times = events.loc[events["kind"] == kind, "time_s"] / 3600.0
        for number, time in enumerate(times):
            axis.axvline(time, color=colour, linewidth=0.8, alpha=0.6, linestyle="--",
                         label=f"{label} ({len(times)})" if number == 0 else None)
            shown += 1
    axis.set_xlabel("time of day (h)")
    axis.set_ylabel("supplied since the start of the day (kg)")
    axis.set_xlim(0, 24)
    if "lh2_storage_mass_kg" in ts and ts["lh2_storage_mass_kg"].max() > 0:
        level = axis.twinx()
        level.plot(_hours(ts), ts["lh2_storage_mass_kg"], color="tab:purple", linestyle=":", label="LH2 in storage")
        level.set_ylabel("LH2 in storage (kg)")
        level.legend(loc="upper right", fontsize="small")
        shown += 1
    if shown == 0:
        axis.text(0.5, 0.5, "no supply: the station runs on its banks", transform=axis.transAxes,
                  ha="center", va="center")
    else:
        axis.legend(loc="upper left", fontsize="small")
    axis.set_title(FIGURES["supply.png"])
    return figure


_DRAW = {
    "bank_pressures.png": _bank_pressures,
    "fills.png": _fills,
    "final_soc.png": _final_soc,
    "hourly_mass.png": _hourly_mass,
    "supply.png": _supply,
}


def verdict(summary):
    """One sentence on the day: served share, unserved vehicles, safety flags."""
    unserved = summary["vehicles_scheduled"] - summary["vehicles_served_to_target"]
    flags = len(safety_flags(summary))
    return (
        f"Served {summary['served_percent']:.1f} % of what the vehicles needed ({summary['dispensed_kg']:.1f} of "
        f"{summary['needed_kg']:.1f} kg); {unserved} of {summary['vehicles_scheduled']} vehicles did not "
        f"reach the target; {flags} fill{'' if flags == 1 else 's'} flagged by the safety screening."
    )


_LONGEST_LIST = 20
_TABLE_LEFT_OUT = ("hours", "unserved_vehicles")  # drawn in a figure, or counted in the table


def _cell(value):
    if isinstance(value, float):
        return f"{value:.6g}"
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, list):
        if not value:
            return "none"
        shown = ", ".join(_cell(v) for v in value[:_LONGEST_LIST])
        return shown + (f", … ({len(value)} in all)" if len(value) > _LONGEST_LIST else "")
    if value is None:
        return "—"
    return str(value)


def _summary_rows(summary, prefix=""):
    for key, value in summary.items():
        if not prefix and key in _TABLE_LEFT_OUT:
            continue
        if isinstance(value, dict):
            yield from _summary_rows(value, f"{prefix}{key}.")
        else:
            yield f"{prefix}{key}", _cell(value)


def _page(summary, images, name):
    title = f"h2station report{' · ' + name if name else ''}"
    safety = summary.get("safety") or {}
    flagged = [
        (f"gas above {safety.get('gas_temperature_limit_c', 85):g} °C", safety.get("over_temperature_fills")),
        (f"vehicle above {_cell(safety.get('pressure_limit_mpa'))} MPa", safety.get("over_pressure_fills")),
    ]
    flags = "".join(
        f"<li>{html.escape(what)}: fills {html.escape(_cell(fills))}</li>" for what, fills in flagged if fills
    )
    rows = "".join(
        f"<tr><th>{html.escape(key)}</th><td>{html.escape(value)}</td></tr>" for key, value in _summary_rows(summary)
    )
    figures = "".join(
        f'<figure><img src="data:image/png;base64,{data}" alt="{html.escape(FIGURES[name])}">'
        f"<figcaption>{html.escape(FIGURES[name])} ({name})</figcaption></figure>"
        for name, data in images.items()
    )
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<style>
body {{ font-family: sans-serif; max-width: 60em; margin: 2em auto; color: #222; }}
.verdict {{ font-size: 1.3em; padding: 0.6em 1em; border-left: 0.4em solid {'#c33' if flags else '#3a3'}; background: #f6f6f6; }}
table {{ border-collapse: collapse; }} th, td {{ text-align: left; padding: 0.2em 1em; border-bottom: 1px solid #ddd; }}
figure {{ margin: 2em 0; }} img {{ max-width: 100%; }} figcaption {{ color: #555; }}
</style>
</head>
<body>
<h1>{html.escape(title)}</h1>
<p class="verdict">{html.escape(verdict(summary))}</p>
{'<ul class="safety">' + flags + '</ul>' if flags else ''}
<h2>Summary</h2>
<table class="summary">{rows}</table>
<h2>Figures</h2>
{figures}
</body>
</html>
"""


def write_report(result_or_run_dir, directory):
    """Writes report.html and the figures (PNG) into `directory`; returns the page's path. Figures
    that need the time series are left out for a day run without it."""
    result = result_or_run_dir if isinstance(result_or_run_dir, Result) else read_run(result_or_run_dir)
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    images = {}
    for name, draw in _DRAW.items():
        if name in ("bank_pressures.png", "fills.png", "supply.png") and not result.has_timeseries:
            continue
        figure = draw(result)
        figure.tight_layout()
        figure.savefig(directory / name, dpi=110)
        images[name] = base64.b64encode((directory / name).read_bytes()).decode("ascii")
    page = directory / REPORT_FILE
    name = result.station.name if result.station is not None else None
    page.write_text(_page(result.summary, images, name), encoding="utf-8")
    return page
