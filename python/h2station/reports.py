"""The report of one day: a page that leads with the answer (the verdict, the headline figures, the
station), then the figures as PNG files and as interactive plots, then the summary by topic. The page
holds everything it shows, plotly.js included, so it works offline."""

from __future__ import annotations

import base64
import html
import io
import os
from pathlib import Path
from typing import Any, Iterator, Mapping

from . import _core
from ._files import write_whole
from .figures import DRAW, FIGURES, figures_of
from .result import SUMMARY_FILE, Result, read_run, recorded_settings, safety_flags, verdict_text

REPORT_FILE = "report.html"

PASSED_COLOUR = "#1e7b34"
FAILED_COLOUR = "#b3261e"
"""The verdict's colour on the page, from whether the day passed."""

# -- the summary by topic -------------------------------------------------------------------------

# The topics of the summary table and the keys of each, by their first part; keys no topic names go
# under "Other", so that a new key is shown before it is placed.
_TOPICS = (
    ("Service", ("vehicles_to_target_percent", "vehicles_scheduled", "vehicles_served_to_target",
                 "vehicles_below_target", "vehicles_without_gas", "demand_kg", "needed_kg", "dispensed_kg",
                 "served_percent", "target_soc_percent", "dispensers")),
    ("Fills", ("fills", "fill_duration_s", "peak_gas_temperature_c", "lowest_gas_temperature_c",
               "peak_vehicle_pressure_mpa")),
    ("Safety screening", ("safety",)),
    ("Storage", ("start", "storage", "storage_start_kg", "storage_end_kg", "lowest_bank_pressure_mpa", "balance_error_kg",
                 "balance_max_step_error_kg")),
    ("Supply", ("supply",)),
    ("Compressors", ("compressors",)),
    ("Queue", ("queue",)),
    ("Energy", ("energy",)),
    ("Cost", ("cost",)),
    ("Run", ("events_recorded", "events_not_recorded", "wall_time_s", "schema_version", "notes")),
)
_SHOWN_ELSEWHERE = ("verdict", "hours", "unserved_vehicles", "station")  # the verdict bar, figures, station
# The supply keys of each supply mode (by prefix); the others do not apply to the station.
_SUPPLY_KEYS: dict[str, tuple[str, ...]] = {
    "none": (), **{supply["mode"]: (supply["summary_prefix"],) for supply in _core.supplies()}}
_LONGEST_LIST = 20


# The unit of a summary key by the end of its name, longest first; a key of none is a count or a word.
_UNITS = (("_kwh_per_kg_dispensed", "kWh/kg dispensed"), ("_kwh_per_kg", "kWh/kg"), ("_kg_per_day", "kg/day"),
          ("_per_kg", "per kg"), ("_kg", "kg"), ("_percent", "%"), ("_mpa", "MPa"), ("_kwh", "kWh"),
          ("_kw", "kW"), ("_hours", "h"), ("_h", "h"), ("_s", "s"), ("_c", "°C"), ("_m3", "m³"))
_UPPER = {"hp": "HP", "mp": "MP", "lp": "LP", "lh2": "LH2", "gh2": "GH2", "soc": "SOC", "p95": "p95"}


def _unit_of(key: str) -> tuple[str, str]:
    """(the key without its unit, the unit) of a summary key: "energy.total_kwh" gives
    ("energy.total", "kWh"); the unit of "queue.wait_s.p95" is that of wait_s."""
    parts = key.split(".")
    for index in range(len(parts) - 1, -1, -1):
        for suffix, unit in _UNITS:
            if parts[index].endswith(suffix) and len(parts[index]) > len(suffix):
                parts[index] = parts[index][: -len(suffix)]
                return ".".join(parts), unit
    return key, ""


# The summary's sections that are a topic of their own: their keys are shown without the section's name.
_SECTIONS = ("safety", "supply", "compressors", "queue", "energy", "cost")


def _group(key: str) -> str:
    first = key.split(".")[0]
    return first if first in _SECTIONS else ""


def label(key: str, topic_prefix: str = "") -> str:
    """A summary key in words for the page, without its topic's first part and its unit:
    "compressors.hp.moved_kg" gives "HP · moved"."""
    parts = [_unit_of(part)[0] for part in key.split(".")]
    if topic_prefix and parts[0] == topic_prefix and len(parts) > 1:
        parts = parts[1:]
    words = [" ".join(_UPPER.get(w, w) for w in part.split("_")) for part in parts]
    return " · ".join(words)


def _number(value: float) -> str:
    """A figure with the digits a reader needs: whole above 100, one decimal above 10, else three
    significant digits."""
    if value != value or value in (float("inf"), float("-inf")):
        return str(value)
    size = abs(value)
    if size >= 100:
        return f"{value:,.0f}"
    if size >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}" if size > 0 else "0"


def _shown(key: str, value: Any, summary: Mapping[str, Any]) -> str:
    """A summary value with its unit (money in the run's currency)."""
    text = _cell(value)
    unit = _unit_of(key)[1]
    if not unit or isinstance(value, (bool, str)) or value is None:
        return text
    if unit == "per kg" and key.startswith("cost."):
        unit = f"{(summary.get('cost') or {}).get('currency', '')}/kg"
    return f"{text} {unit}"


def _cell(value: Any) -> str:
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, float):
        return _number(value)
    if isinstance(value, list):
        if not value:
            return "none"
        shown = ", ".join(_cell(v) for v in value[:_LONGEST_LIST])
        return shown + (f", … ({len(value)} in all)" if len(value) > _LONGEST_LIST else "")
    if value is None:
        return "—"
    return str(value)


def _applies(key: str, value: Any, summary: Mapping[str, Any]) -> bool:
    """False for a row that says nothing about this station: another supply mode's figures, a class
    without banks, a compressor that never ran, a booster flag or lost events that are not there, the
    energy of a consumer and the capital of equipment the station does not have."""
    if value is None:
        return False
    parts = key.split(".")
    if parts[0] == "supply" and len(parts) == 2 and parts[1] != "mode":
        prefixes = _SUPPLY_KEYS.get(str((summary.get("supply") or {}).get("mode")))
        return prefixes is None or parts[1].startswith(prefixes)
    if parts[0] == "compressors" and len(parts) == 3:
        unit = (summary.get("compressors") or {}).get(parts[1]) or {}
        return bool(unit.get("starts") or unit.get("moved_kg"))
    if key in ("compressors.hp_is_booster", "events_not_recorded"):
        return bool(value)
    # A consumer the station does not have, and equipment it has none of.
    if (parts[0] == "energy" and key.endswith("_kwh") and key != "energy.total_kwh") or (
            parts[0] == "cost" and len(parts) == 3 and parts[1] in ("capital_by_component", "indirect_capital",
                                                                    "sizes")):
        return bool(value)
    return True


def _rows(table: Mapping[str, Any], prefix: str = "") -> Iterator[tuple[str, Any]]:
    for key, value in table.items():
        if isinstance(value, dict):
            yield from _rows(value, f"{prefix}{key}.")
        else:
            yield f"{prefix}{key}", value


def summary_topics(summary: Mapping[str, Any]) -> list[tuple[str, list[tuple[str, str]]]]:
    """The summary's rows that apply to this station, by topic: (topic, [(key, value with its unit), ...])."""
    placed = {key: title for title, keys in _TOPICS for key in keys}
    topics: dict[str, list[tuple[str, str]]] = {title: [] for title, _ in _TOPICS}
    topics["Other"] = []
    for top, value in summary.items():
        if top in _SHOWN_ELSEWHERE:
            continue
        rows = _rows(value, f"{top}.") if isinstance(value, dict) else [(top, value)]
        for key, shown in rows:
            if _applies(key, shown, summary):
                topics[placed.get(top, "Other")].append((key, _shown(key, shown, summary)))
    return [(title, rows) for title, rows in topics.items() if rows]


# -- the station ----------------------------------------------------------------------------------

def station_facts(result: Result) -> dict[str, Any]:
    """What the page says of the station: `file` (or None), `settings` ({key: value} set over the file)
    and `differs` ({key: (value, default)}: the keys whose value is not their default; only for a
    result that knows its Station)."""
    station = result.station
    if station is not None:
        return {"file": station.source, "settings": station.settings, "differs": station.differs_from_defaults()}
    recorded = result.summary.get("station") or {}
    return {"file": recorded.get("file"), "settings": recorded_settings(result.summary), "differs": {}}


def _value_text(value: Any) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return f"{value:g}"
    if isinstance(value, list):
        return f"[{len(value)} values]"
    return str(value)


def _station_section(result: Result) -> str:
    facts = station_facts(result)
    lines = []
    if facts["file"]:
        lines.append(f"<p>Station file <code>{html.escape(str(facts['file']))}</code></p>")
    if facts["settings"]:
        items = "".join(f"<li><code>{html.escape(k)} = {html.escape(_value_text(v))}</code></li>"
                        for k, v in facts["settings"].items())
        lines.append(f"<p>Set for this run:</p><ul class='settings'>{items}</ul>")
    elif facts["file"]:
        lines.append("<p>Run as the file gives it (no key set over it).</p>")
    if facts["differs"]:
        rows = "".join(f"<tr><th>{html.escape(k)}</th><td>{html.escape(_value_text(v))}</td>"
                       f"<td>{html.escape(_value_text(d))}</td></tr>" for k, (v, d) in facts["differs"].items())
        lines.append(f"<details><summary>Keys that differ from their defaults ({len(facts['differs'])})"
                     f"</summary><table class='differs'><tr><th>key</th><th>value</th><th>default</th></tr>"
                     f"{rows}</table></details>")
    return "".join(lines)


# -- the page -------------------------------------------------------------------------------------

def _several_days(summary: Mapping[str, Any]) -> bool:
    return int(summary.get("days", 1)) > 1


def verdict(summary: Mapping[str, Any]) -> str:
    """The verdict as the page's first line: passed or failed with its reasons (of the day, or of the
    run of several days)."""
    return f"The {'run' if _several_days(summary) else 'day'} {verdict_text(summary)}."


def headline(summary: Mapping[str, Any]) -> list[tuple[str, str, str]]:
    """The few figures the page shows beside the verdict: (what, figure, detail)."""
    s = summary
    flags = len(safety_flags(s))
    rows = [
        ("vehicles to target", f"{s['vehicles_to_target_percent']:.1f} %",
         f"{s['vehicles_served_to_target']} of {s['vehicles_scheduled']} vehicles"),
        ("mass served", f"{s['served_percent']:.1f} %", f"{s['dispensed_kg']:.1f} of {s['needed_kg']:.1f} kg needed"),
        ("without gas", str(s["vehicles_without_gas"]), "vehicles"),
        ("safety flags", str(flags), "fills over 85 °C or the pressure limit"),
    ]
    if "queue" in s:
        q = s["queue"]
        away = q["vehicles_balked"] + q["vehicles_left_queue"]
        rows += [("wait p95", f"{q['wait_s']['p95']:.0f} s", f"max {q['wait_s']['max']:.0f} s, longest queue "
                                                           f"{q['max_queue_length']}"),
                 ("turned away", str(away), f"{q['vehicles_balked']} balked, {q['vehicles_left_queue']} left the queue")]
    energy = s.get("energy") or {}
    if energy.get("kwh_per_kg_dispensed") is not None:
        days = int(s.get("days", 1))
        rows.append(("electricity", f"{energy['kwh_per_kg_dispensed']:.2f} kWh/kg",
                     f"{energy['total_kwh'] / days:.0f} kWh per day over the run of {days} days" if days > 1
                     else f"{energy['total_kwh']:.0f} kWh in the day"))
    cost = s.get("cost") or {}
    if cost.get("levelised_cost_per_kg") is not None:
        fails = "" if s["verdict"]["passed"] else " (station fails its verdict)"
        rows.append(("levelised cost", f"{cost['levelised_cost_per_kg']:.2f} {cost['currency']}/kg",
                     f"per kg needed{fails}; station {cost['station_share_per_kg']:.2f}; every one of "
                     f"{cost['operating_days_per_year']:g} days a year as "
                     + ("the run's mean day" if _several_days(s) else "this one")
                     + f" at {cost['utilisation'] * 100:g} % utilisation"))
    lowest = [(name, v) for name, v in (s.get("lowest_bank_pressure_mpa") or {}).items() if v]
    if lowest:
        name, value = min(lowest, key=lambda item: item[1]["pressure_mpa"])
        rows.append(("lowest bank pressure", f"{value['pressure_mpa']:.1f} MPa",
                     f"{value['bank']} at {value['time_s'] / 3600:.1f} h"))
    storage = s.get("storage")
    if storage:
        start = s.get("start") or {}
        how = ("full banks" if start.get("mode") != "periodic" else
               f"periodic, {'steady' if start.get('converged') else 'not steady'} after {start.get('iterations')} runs")
        rows.append(("storage", f"{storage['start_kg']:.1f} → {storage['end_kg']:.1f} kg",
                     f"{'held' if storage['held'] else 'did not hold'} within {storage['tolerance_kg']:.2f} kg; "
                     f"start: {how}"))
    if "steady_state" in s:
        steady = s["steady_state"]
        after = "day 2" if s["days"] == 2 else f"days 2–{s['days']}"  # the first falls from the run's start
        rows.append(("storage trend", f"{steady['storage_trend_kg_per_day']:+.1f} kg/day",
                     f"over {after}; "
                     f"{'held' if steady['last_day_held'] else 'did not hold'}"))
    return rows


_STYLE = """
body { font-family: sans-serif; max-width: 68em; margin: 2em auto; padding: 0 1em; color: #222; }
.verdict { font-size: 1.4em; font-weight: bold; padding: 0.6em 1em; color: white; border-radius: 0.3em; }
.verdict.passed { background: PASSED; } .verdict.failed { background: FAILED; }
.headline { display: flex; flex-wrap: wrap; gap: 0.8em; margin: 1em 0; }
.headline div { border: 1px solid #ccc; border-radius: 0.3em; padding: 0.5em 0.9em; min-width: 10em; }
.headline b { display: block; font-size: 1.5em; } .headline span { color: #555; font-size: 0.9em; }
table { border-collapse: collapse; } th, td { text-align: left; padding: 0.2em 1em; border-bottom: 1px solid #ddd; }
h3 { margin-bottom: 0.3em; } figure { margin: 2em 0; } img { max-width: 100%; } figcaption { color: #555; }
.interactive { width: 100%; }
"""


# The categories of the levelised cost, each with its parts: the keys of the summary's breakdown_per_kg
# and parts_per_kg.
_COST_CATEGORIES = (
    ("capital", "capital, its return and income tax, less the depreciation's tax saving", ()),
    ("replacements", "replacements of wearing parts", ()),
    ("fixed_operation", "fixed operation", ("labour", "maintenance", "insurance", "property_tax", "rent")),
    ("electricity", "electricity", ("electricity_energy", "demand_charge")),
    ("hydrogen", "hydrogen", ("hydrogen_bought", "deliveries")),
    ("unserved", "unserved kg at their penalty", ()),
)


def _cost_section(summary: Mapping[str, Any], tornado: str | None, table: Any) -> str:
    """The levelised cost by category and part, per kg needed; then the tornado of a sensitivity table."""
    cost = summary.get("cost") or {}
    breakdown, parts = cost.get("breakdown_per_kg") or {}, cost.get("parts_per_kg") or {}
    if cost.get("levelised_cost_per_kg") is None or "station_share_per_kg" not in cost:
        return ""  # a day that needed nothing, or a run folder from before the cash flow
    currency = html.escape(str(cost.get("currency", "")))
    rows = []
    for key, name, sub_parts in _COST_CATEGORIES:
        rows.append(f"<tr><th>{html.escape(name)}</th><td>{breakdown[key]:.2f}</td></tr>")
        rows += [f"<tr><td>&nbsp;&nbsp;{html.escape(part.replace('_', ' '))}</td><td>{parts[part]:.2f}</td></tr>"
                 for part in sub_parts if part in parts]
    rows.append(f"<tr><th>station's share</th><td>{cost['station_share_per_kg']:.2f}</td></tr>")
    rows.append(f"<tr><th>levelised cost</th><td><b>{cost['levelised_cost_per_kg']:.2f}</b></td></tr>")
    fails = "" if summary["verdict"]["passed"] else " The station fails its verdict."
    text = (f"<h2>Cost</h2><p>{currency} per kg needed, over {cost['operating_days_per_year']:g} days a year "
            f"at {cost['utilisation'] * 100:g} % utilisation.{fails}</p>"
            f"<table class='cost'>{''.join(rows)}</table>")
    if tornado is not None:
        columns = ["low_value", "high_value", "low", "high", "swing"]
        cells = "".join(
            f"<tr><th>{html.escape(str(key))}</th>" + "".join(f"<td>{html.escape(_cell(row[c]))}</td>" for c in columns)
            + "</tr>" for key, row in table.iterrows())
        text += (f'<figure id="sensitivity.png"><img src="data:image/png;base64,{tornado}" alt="sensitivity">'
                 f"<figcaption>The levelised cost at each key's low and high value (sensitivity.png)"
                 f"</figcaption></figure><table class='sensitivity'><tr><th>key</th>"
                 + "".join(f"<th>{c.replace('_', ' ')}</th>" for c in columns) + f"</tr>{cells}</table>")
    return text


def _caption(file: str, summary: Mapping[str, Any]) -> str:
    caption = FIGURES[file]
    return caption.replace("over the day", "over the run") if _several_days(summary) else caption


def _page(result: Result, images: Mapping[str, str], interactive: Mapping[str, str], plotly_js: str,
          cost: str = "") -> str:
    """The page; `plotly_js` is the <script> element that gives plotly.js (inline, or a shared file)."""
    summary = result.summary
    name = result.station.name if result.station is not None else None
    title = f"h2station report{' · ' + name if name else ''}"
    passed = bool(summary["verdict"]["passed"])
    cards = "".join(f"<div>{html.escape(what)}<b>{html.escape(figure)}</b><span>{html.escape(detail)}</span></div>"
                    for what, figure, detail in headline(summary))
    figures = "".join(
        f'<figure id="{html.escape(file)}"><img src="data:image/png;base64,{data}" alt="{html.escape(_caption(file, summary))}">'
        f"<figcaption>{html.escape(_caption(file, summary))} ({html.escape(file)})"
        + (f' · <a href="#interactive-{html.escape(file)}">interactive version</a>' if file in interactive else "")
        + "</figcaption></figure>"
        for file, data in images.items()
    )
    plots = "".join(f'<div class="interactive" id="interactive-{html.escape(file)}">{fragment}</div>'
                    for file, fragment in interactive.items())
    topics = "".join(
        f"<h3>{html.escape(topic)}</h3><table class='summary'>"
        + "".join(f"<tr><th title=\"{html.escape(k)}\">{html.escape(label(k, _group(k)))}</th>"
                  f"<td>{html.escape(v)}</td></tr>" for k, v in rows) + "</table>"
        for topic, rows in summary_topics(summary)
    )
    style = _STYLE.replace("PASSED", PASSED_COLOUR).replace("FAILED", FAILED_COLOUR)
    interactive_section = (
        f"<h2>Interactive figures</h2><p>The same time series to zoom and point at (the day every 20 s, "
        f"each fill every second).</p>{plotly_js}{plots}" if plots else "")
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<style>{style}</style>
</head>
<body>
<h1>{html.escape(title)}</h1>
<p class="verdict {'passed' if passed else 'failed'}">{html.escape(verdict(summary))}</p>
<div class="headline">{cards}</div>
<section class="station">{_station_section(result)}</section>
{cost}
<h2>Figures</h2>
{figures}
{interactive_section}
<h2>Summary</h2>
{topics}
</body>
</html>
"""


PLOTLY_MODES = ("inline", "shared")
PLOTLY_FILE = "plotly.min.js"


def write_report(result_or_run_dir: Result | str | os.PathLike[str], directory: str | os.PathLike[str],
                 sensitivity: Any = None, plotly: str = "inline",
                 plotly_dir: str | os.PathLike[str] | None = None) -> Path:
    """Writes report.html and the figures (PNG) into `directory` (created if needed); returns the
    page's path. The figures drawn from the time series, and the interactive ones, are left out for a
    day run without it; the dispenser timeline and the queue are shown for a run with arrivals, the
    days for a run of several days, those of the energy and cost for a run folder that has them. With
    `sensitivity` (a table of h2station.sensitivity) the cost section adds its tornado, sensitivity.png.

    `plotly` is "inline" (the page holds plotly.js, some 3.5 MB, and works alone) or "shared" (the page
    loads plotly.min.js from `plotly_dir`, which gets the file once: by default the folder that holds
    `directory`, or, for a report folder inside a run folder, the folder that holds the run folder, so
    that the reports of the runs of one folder share one copy and the run folders stay runs' alone)."""
    from . import interactive

    if plotly not in PLOTLY_MODES:
        raise ValueError(f"plotly is {plotly!r}; it must be one of {', '.join(PLOTLY_MODES)}")
    result = result_or_run_dir if isinstance(result_or_run_dir, Result) else read_run(result_or_run_dir)
    directory = Path(directory)
    # What the report reads: the run folder's files and the station's; each file it writes goes in whole.
    inputs: list[str | os.PathLike[str]] = list(result.station.inputs) if result.station is not None else []
    if not isinstance(result_or_run_dir, Result):
        inputs += [Path(result_or_run_dir) / name for name in result.files]
    directory.mkdir(parents=True, exist_ok=True)
    images = {}
    for file in figures_of(result):
        picture = io.BytesIO()
        DRAW[file](result).savefig(picture, format="png", dpi=110, bbox_inches="tight")
        write_whole(directory / file, picture.getvalue(), inputs)
        images[file] = base64.b64encode(picture.getvalue()).decode("ascii")
    plots = {}
    if result.has_timeseries:
        plots = {file: interactive.fragment(draw(result), f"plot-{file.removesuffix('.png')}")
                 for file, draw in interactive.DRAW.items()}
    tornado = None
    if sensitivity is not None:
        from .figures import tornado as draw_tornado

        currency = str((result.summary.get("cost") or {}).get("currency", ""))
        draw_tornado(sensitivity, currency).savefig(directory / "sensitivity.png", dpi=110, bbox_inches="tight")
        tornado = base64.b64encode((directory / "sensitivity.png").read_bytes()).decode("ascii")
    script = ""
    if plots and plotly == "inline":
        script = f"<script>{interactive.plotly_script()}</script>"
    elif plots:
        shared = Path(plotly_dir) if plotly_dir is not None else directory.resolve().parent
        if plotly_dir is None and (shared / SUMMARY_FILE).is_file():
            shared = shared.parent
        shared.mkdir(parents=True, exist_ok=True)
        code = interactive.plotly_script()
        target = shared / PLOTLY_FILE
        if not target.is_file() or target.read_text(encoding="utf-8") != code:
            write_whole(target, code.encode("utf-8"), inputs)
        script = f'<script src="{html.escape(Path(os.path.relpath(target, directory.resolve())).as_posix())}"></script>'
    page = directory / REPORT_FILE
    write_whole(page, _page(result, images, plots, script, _cost_section(result.summary, tornado, sensitivity))
                .encode("utf-8"), inputs)
    return page
