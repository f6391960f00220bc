"""The report's figures as matplotlib figures (saved as PNG). Legends sit outside the axes, so they
never cover the data."""

from __future__ import annotations

from typing import Callable

import pandas as pd
from matplotlib.figure import Figure

from .day_series import (CLASSES, bank_columns, capital_by_component, cost_parts, energy_by_consumer, fill_curves,
                         fill_span, has_arrivals, hours, queue_curve, run_days, running_periods, storage_by_class,
                         supply_marks, supply_totals)
from .result import Result

FIGURES = {
    "storage.png": "Hydrogen in storage and the compressors' running periods",
    "bank_pressures.png": "Bank pressures over the day",
    "fills.png": "Vehicle gas temperature and pressure through every fill",
    "final_soc.png": "Final state of charge of each fill",
    "hourly_mass.png": "Demanded and dispensed mass per hour",
    "supply.png": "The supply over the day",
    "dispenser_timeline.png": "Every vehicle at its dispenser over the day",
    "queue.png": "Vehicles waiting for a dispenser over the day",
    "days.png": "Storage over the run and what each day served",
    "energy.png": "Electricity by consumer, hour by hour",
    "cost.png": "The levelised cost of a kilogram and the capital it recovers",
}
"""The figures of a report, by file name, with their titles, in the order the page shows them."""

RUN_FIGURES = ("days.png",)
"""The figures of a run of several days: a run of one day has none of them."""

TIME_SERIES_FIGURES = ("storage.png", "bank_pressures.png", "fills.png", "supply.png")
"""The figures drawn from the time series: a day run without it has none of them."""

ARRIVAL_FIGURES = ("dispenser_timeline.png", "queue.png")
"""The figures of a run with arrivals: a run without them has none of them."""

COST_FIGURES = ("energy.png", "cost.png")
"""The figures of the day's energy and cost: a run folder from before they were kept has neither."""


def figures_of(result: Result) -> list[str]:
    """The figures a report of `result` shows, in page order: those its time series, its arrivals, its
    days and its energy and cost allow."""
    return [name for name in FIGURES
            if (name not in TIME_SERIES_FIGURES or result.has_timeseries)
            and (name not in ARRIVAL_FIGURES or has_arrivals(result.summary))
            and (name not in RUN_FIGURES or run_days(result.summary) > 1)
            and (name not in COST_FIGURES or bool(result.summary.get("energy") and result.summary.get("cost")))]

_OUTSIDE = {"loc": "upper left", "bbox_to_anchor": (1.01, 1.0), "borderaxespad": 0.0, "fontsize": "small"}
_LISTED_OUTLIERS = 8


def _day_axis(axis, result: Result) -> None:
    """The hours of the day, or of the run from its start with a tick at every midnight."""
    days = run_days(result.summary)
    axis.set_xlim(0, 24 * days)
    axis.set_xticks(range(0, 24 * days + 1, 3 if days == 1 else 24 * max(1, days // 14)))


def _time_label(result: Result) -> str:
    return "time of day (h)" if run_days(result.summary) == 1 else "time from the run's start (h)"


def storage(result: Result) -> Figure:
    """The hydrogen in each bank class (and the LH2 tanks) over the day, kg; below it, when each
    compressor ran."""
    ts = result.timeseries
    periods = running_periods(result.events, 86400.0 * run_days(result.summary))
    figure = Figure(figsize=(10, 6.5 if periods else 5))
    if periods:
        mass, running = figure.subplots(2, 1, sharex=True, height_ratios=(4, 1))
    else:
        mass, running = figure.subplots(), None
    for name, kilograms in storage_by_class(ts).items():
        mass.plot(hours(ts["time_s"]), kilograms, linewidth=1.2, label=name)
    mass.set_ylabel("hydrogen in storage (kg)")
    mass.set_ylim(bottom=0)
    mass.legend(**_OUTSIDE)
    _day_axis(mass, result)
    if running is not None:
        for row, period in enumerate(periods):
            running.hlines([row] * len(period.starts), hours(period.starts), hours(period.ends), linewidth=9,
                           color=f"C{row + 3}")
        running.set_yticks(range(len(periods)), [f"{p.name}\n{p.hours_running:.1f} h" for p in periods])
        running.set_ylim(-0.6, len(periods) - 0.4)
        running.set_xlabel(_time_label(result))
        _day_axis(running, result)
    else:
        mass.set_xlabel(_time_label(result))
    figure.suptitle(FIGURES["storage.png"])
    return figure


def bank_pressures(result: Result) -> Figure:
    """The pressure of every bank over the day, one panel per class."""
    ts = result.timeseries
    figure = Figure(figsize=(10, 7))
    axes = figure.subplots(3, 1, sharex=True)
    for axis, (code, label) in zip(axes, CLASSES):
        columns = bank_columns(ts, code, "pressure_mpa")
        for column in columns:
            axis.plot(hours(ts["time_s"]), ts[column], linewidth=0.9, label=column.split("_")[0].upper())
        axis.set_ylabel(f"{label} (MPa)")
        if columns:
            axis.legend(ncol=1 + len(columns) // 7, **_OUTSIDE)
        else:
            axis.text(0.5, 0.5, f"no {label} banks", transform=axis.transAxes, ha="center", va="center")
    axes[-1].set_xlabel(_time_label(result))
    _day_axis(axes[-1], result)
    figure.suptitle(FIGURES["bank_pressures.png"])
    return figure


def fills(result: Result) -> Figure:
    """Gas temperature and pressure of every fill against the time since it began, on the axis of the
    typical fill; the fills that last far longer are named beside it."""
    curves = fill_curves(result.timeseries, result.fills)
    span = fill_span(result.fills)
    safety = result.summary.get("safety") or {}
    temperature_limit = safety.get("gas_temperature_limit_c", 85.0)
    pressure_limit = safety.get("pressure_limit_mpa")
    figure = Figure(figsize=(10, 7))
    temperature, pressure = figure.subplots(2, 1, sharex=True)
    for rows in curves.values():
        temperature.plot(rows["minutes"], rows["vehicle_temperature_c"], linewidth=0.6, alpha=0.6)
        pressure.plot(rows["minutes"], rows["vehicle_pressure_mpa"], linewidth=0.6, alpha=0.6)
    temperature.axhline(temperature_limit, color="red", linestyle="--", label=f"{temperature_limit:g} °C limit")
    if pressure_limit:
        pressure.axhline(pressure_limit, color="red", linestyle="--",
                         label=f"125 % of nominal\n({safety.get('tank_class')}): {pressure_limit:g} MPa")
    temperature.set_ylabel("gas temperature (°C)")
    pressure.set_ylabel("vehicle pressure (MPa)")
    pressure.set_xlabel("time since the fill began (min)")
    pressure.set_xlim(0, span.axis_s / 60.0 * 1.03)
    for axis in (temperature, pressure):
        axis.legend(**_OUTSIDE)
    if len(span.outliers):
        lines = [f"fill {int(r.fill)}: {r.duration_s / 60:.0f} min ({r.end_reason})"
                 for r in span.outliers.head(_LISTED_OUTLIERS).itertuples()]
        if len(span.outliers) > _LISTED_OUTLIERS:
            lines.append(f"and {len(span.outliers) - _LISTED_OUTLIERS} more")
        pressure.text(1.01, 0.0, "Longer than shown:\n" + "\n".join(lines), transform=pressure.transAxes,
                      va="bottom", ha="left", fontsize="small")
    figure.suptitle(f"{FIGURES['fills.png']} ({len(curves)} fills)")
    return figure


def final_soc(result: Result) -> Figure:
    """The final state of charge of each fill, green where it reached the target."""
    connected = result.fills.dropna(subset=["fill"])
    target = result.summary.get("target_soc_percent")
    figure = Figure(figsize=(10, 4))
    axis = figure.subplots()
    colours = ["tab:green" if reached else "tab:orange" for reached in connected["reached_target"].astype(bool)]
    axis.bar(connected["fill"].astype(int), connected["final_soc_percent"], color=colours, width=0.8)
    if target is not None:
        axis.axhline(target, color="black", linestyle="--", label=f"target {target:g} %")
        axis.legend(**_OUTSIDE)
    axis.set_xlabel("fill (green: reached the target; orange: below it)")
    axis.set_ylabel("final state of charge (%)")
    axis.set_ylim(0, 105)
    axis.set_title(FIGURES["final_soc.png"])
    return figure


def hourly_mass(result: Result) -> Figure:
    """The mass demanded (to the target) and dispensed in each hour, and the schedule's demand."""
    by_hour = result.summary["hours"]
    figure = Figure(figsize=(10, 4))
    axis = figure.subplots()
    index = [h["hour"] for h in by_hour]
    axis.bar([h - 0.2 for h in index], [h["needed_kg"] for h in by_hour], width=0.4,
             label="demanded\n(to the target SOC)")
    axis.bar([h + 0.2 for h in index], [h["dispensed_kg"] for h in by_hour], width=0.4, label="dispensed")
    axis.step(index, [h["demand_kg"] for h in by_hour], where="mid", color="grey", linewidth=1,
              label="schedule\n(fills to 100 %)")
    axis.set_xlabel("hour of the day")
    axis.set_ylabel("mass (kg)")
    axis.set_xticks(index)
    axis.legend(**_OUTSIDE)
    axis.set_title(FIGURES["hourly_mass.png"])
    return figure


def supply(result: Result) -> Figure:
    """What the supply brought since the start of the day, its deliveries and swaps, and the LH2 tanks."""
    ts = result.timeseries
    figure = Figure(figsize=(10, 4.5))
    axis = figure.subplots()
    totals = supply_totals(ts)
    for name, kilograms in totals.items():
        axis.plot(hours(ts["time_s"]), kilograms, label=f"{name} (total)")
    marks = supply_marks(result.events)
    for colour, (name, times) in zip(("tab:blue", "tab:purple", "tab:red"), marks.items()):
        for number, time_s in enumerate(times):
            axis.axvline(time_s / 3600.0, color=colour, linewidth=0.8, alpha=0.6, linestyle="--",
                         label=f"{name} ({len(times)})" if number == 0 else None)
    axis.set_xlabel(_time_label(result))
    axis.set_ylabel("supplied since the start of the run (kg)")
    _day_axis(axis, result)
    if totals or marks:
        axis.legend(**_OUTSIDE)
    else:
        axis.text(0.5, 0.5, "no supply: the station runs on its banks", transform=axis.transAxes,
                  ha="center", va="center")
    axis.set_title(FIGURES["supply.png"])
    return figure


def dispenser_timeline(result: Result) -> Figure:
    """Each fill a bar on its dispenser's row over the run (green: reached the target; orange: below
    it), the wait before it a grey line; the vehicles that left without a fill marked on a row above."""
    fills = result.fills
    connected = fills.dropna(subset=["fill"])
    dispensers = int(result.summary["dispensers"])
    figure = Figure(figsize=(10, 1.6 + 0.5 * dispensers))
    axis = figure.subplots()
    for row in connected.itertuples():
        level = int(row.dispenser)
        colour = "tab:green" if row.reached_target else "tab:orange"
        axis.barh(level, (row.end_s - row.start_s) / 3600.0, left=row.start_s / 3600.0, height=0.6,
                  color=colour, linewidth=0)
        if row.wait_s > 0:
            axis.hlines(level, row.arrival_s / 3600.0, row.start_s / 3600.0, color="grey", linewidth=1.5)
    left = fills[fills["fill"].isna()]
    if len(left):
        axis.plot(left["arrival_s"] / 3600.0, [0] * len(left), "x", color="tab:red",
                  label=f"left without a fill ({len(left)})")
        axis.legend(**_OUTSIDE)
    axis.set_yticks(range(0, dispensers + 1), ["left"] + [f"dispenser {d}" for d in range(1, dispensers + 1)])
    axis.set_ylim(-0.6, dispensers + 0.6)
    axis.invert_yaxis()
    axis.set_xlabel(_time_label(result)[:-1] + "; grey: waiting before the fill)")
    _day_axis(axis, result)
    axis.set_title(FIGURES["dispenser_timeline.png"])
    return figure


def queue(result: Result) -> Figure:
    """The vehicles waiting for a dispenser over the run, with the waits' 95th percentile and longest."""
    times, counts = queue_curve(result.fills)
    figure = Figure(figsize=(10, 3.5))
    axis = figure.subplots()
    axis.step(hours(times), counts, where="post", color="tab:blue", linewidth=1)
    most = int(result.summary["queue"]["max_queue_length"])
    axis.set_ylim(0, max(most, 1) + 0.5)
    axis.set_ylabel("vehicles waiting")
    axis.set_xlabel(_time_label(result))
    _day_axis(axis, result)
    waits = result.summary["queue"]["wait_s"]
    axis.set_title(f"{FIGURES['queue.png']} (wait p95 {waits['p95']:.0f} s, max {waits['max']:.0f} s)")
    return figure


def days(result: Result) -> Figure:
    """The hydrogen in storage at every midnight of the run, with its trend, and below it what each day
    served: its vehicles to the target and the dispensed mass against what its vehicles needed."""
    table = result.days
    figure = Figure(figsize=(10, 6.5))
    storage, served = figure.subplots(2, 1, sharex=True, height_ratios=(3, 2))
    midnights = [0] + list(table["day"])
    stored = [float(table["storage_start_kg"].iloc[0])] + list(table["storage_end_kg"].astype(float))
    storage.plot(midnights, stored, marker="o", label="at midnight")
    trend = result.summary.get("steady_state", {}).get("storage_trend_kg_per_day")
    if trend is not None:
        mean_x, mean_y = sum(midnights) / len(midnights), sum(stored) / len(stored)
        storage.plot([0, midnights[-1]], [mean_y - trend * mean_x, mean_y + trend * (midnights[-1] - mean_x)],
                     linestyle="--", color="grey", label=f"trend {trend:+.1f} kg/day")
    storage.set_ylabel("hydrogen in storage (kg)")
    storage.set_ylim(bottom=0)
    storage.legend(**_OUTSIDE)
    percent = table["vehicles_to_target"] / table["vehicles_scheduled"].where(table["vehicles_scheduled"] > 0) * 100
    # Each day's bars stand between the midnights that begin and end it.
    served.bar(table["day"] - 0.9, percent.fillna(100.0).astype(float), width=0.4, align="edge",
               label="vehicles to target")
    served.bar(table["day"] - 0.5, table["served_percent"].astype(float), width=0.4, align="edge",
               label="mass (dispensed of needed)")
    served.axhline(100, color="grey", linewidth=0.8)
    served.set_ylabel("served (%)")
    served.set_xlabel("midnights of the run, from its start (days)")
    served.set_xticks(midnights)
    served.legend(**_OUTSIDE)
    figure.suptitle(FIGURES["days.png"])
    return figure


def energy(result: Result) -> Figure:
    """Each hour's electricity, stacked by consumer, with the run's total per kg dispensed; a run of
    several days hour by hour of the run."""
    table = result.energy
    by_consumer = energy_by_consumer(table)
    several = "day" in table
    hour = (table["day"] - 1) * 24 + table["hour"] if several else table["hour"]
    figure = Figure(figsize=(10, 4))
    axis = figure.subplots()
    bottom = None
    for name, kilowatt_hours in by_consumer.items():
        axis.bar(hour, kilowatt_hours, bottom=bottom, width=0.8, label=f"{name}: {kilowatt_hours.sum():.1f} kWh")
        bottom = kilowatt_hours if bottom is None else bottom + kilowatt_hours
    axis.set_xlabel("hour of the run (midnights marked)" if several else "hour of the day")
    axis.set_ylabel("electricity (kWh)")
    axis.set_xticks(range(0, len(table) + 1, 24) if several else range(24))
    if by_consumer:
        axis.legend(**_OUTSIDE)
    else:
        axis.text(0.5, 0.5, "no electricity spent", transform=axis.transAxes, ha="center", va="center")
    per_kg = (result.summary.get("energy") or {}).get("kwh_per_kg_dispensed")
    axis.set_title(FIGURES["energy.png"] + (f" ({per_kg:.2f} kWh per kg dispensed)" if per_kg is not None else ""))
    return figure


def cost(result: Result) -> Figure:
    """The levelised cost per kg, stacked by its parts, beside the installed capital by equipment."""
    summary_cost = result.summary.get("cost") or {}
    currency = summary_cost.get("currency", "")
    parts = cost_parts(result.summary)
    capital = capital_by_component(result.summary)
    figure = Figure(figsize=(10, 4.5), layout="constrained")
    per_kg, equipment = figure.subplots(1, 2, width_ratios=(1, 2))
    bottom = 0.0
    for name, value in parts.items():
        per_kg.bar([0], [value], bottom=bottom, width=0.6, label=f"{name}: {value:.2f}")
        bottom += value
    per_kg.set_xticks([])
    per_kg.set_ylabel(f"{currency} per kg needed")
    if parts:
        per_kg.set_title(f"levelised: {bottom:.2f} {currency}/kg")
        per_kg.legend(loc="upper center", bbox_to_anchor=(0.5, -0.04), fontsize="small")
    else:
        per_kg.text(0.5, 0.5, "nothing needed:\nno cost per kg", transform=per_kg.transAxes, ha="center",
                    va="center")
    names = list(capital)
    equipment.barh(names, [capital[n] / 1000.0 for n in names], color="tab:grey")
    equipment.invert_yaxis()
    equipment.set_xlabel(f"capital (thousand {currency})")
    equipment.set_title(f"capital {summary_cost.get('capital', 0.0) / 1000.0:.0f} thousand {currency}, "
                        f"{summary_cost.get('operating_days_per_year', 0):g} days a year at "
                        f"{summary_cost.get('utilisation', 1.0) * 100:g} % utilisation")
    figure.suptitle(FIGURES["cost.png"])
    return figure


DRAW: dict[str, Callable[[Result], Figure]] = {
    "storage.png": storage,
    "bank_pressures.png": bank_pressures,
    "fills.png": fills,
    "final_soc.png": final_soc,
    "hourly_mass.png": hourly_mass,
    "supply.png": supply,
    "dispenser_timeline.png": dispenser_timeline,
    "queue.png": queue,
    "days.png": days,
    "energy.png": energy,
    "cost.png": cost,
}
"""The function that draws each figure of a report."""


def tornado(table: pd.DataFrame, currency: str = "") -> Figure:
    """A sensitivity table (h2station.sensitivity) as a tornado: for each key, the largest swing at the
    top, a bar from the base figure to its value at the key's low and at its high value."""
    shown = table.iloc[::-1]
    figure = Figure(figsize=(9, 1.2 + 0.45 * len(shown)), layout="constrained")
    axis = figure.subplots()
    base = float(shown["base"].iloc[0]) if len(shown) else 0.0
    names = list(shown.index)
    low = shown["change_low"].fillna(0.0).tolist()
    high = shown["change_high"].fillna(0.0).tolist()
    axis.barh(names, low, left=base, color="tab:blue", label="key × (1 − spread)")
    axis.barh(names, high, left=base, color="tab:orange", label="key × (1 + spread)")
    axis.axvline(base, color="black", linewidth=0.8)
    spread = table.attrs.get("spread")
    what = table.attrs.get("figure", "levelised cost")
    axis.set_xlabel(f"{what}" + (f" ({currency} per kg)" if currency else ""))
    axis.set_title(f"Sensitivity{f' at ±{spread * 100:g} %' if spread else ''}: base {base:.2f}")
    axis.legend(loc="lower right", fontsize="small")
    return figure

