"""The report of one day: a page that leads with the answer (the verdict, the headline figures, the
station), then the figures as PNG files and as interactive plots, then the summary by topic. The page
holds everything it shows, plotly.js included, so it works offline."""

from __future__ import annotations

import base64
import html
import os
from pathlib import Path
from typing import Any, Iterator, Mapping

from . import _core
from .figures import DRAW, FIGURES, figures_of
from .result import Result, read_run, recorded_settings, safety_flags, verdict_text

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
    ("Fills", ("fills", "fill_duration_s", "peak_gas_temperature_c", "peak_vehicle_pressure_mpa")),
    ("Safety screening", ("safety",)),
    ("Storage", ("storage_start_kg", "storage_end_kg", "lowest_bank_pressure_mpa", "balance_error_kg",
                 "balance_max_step_error_kg")),
    ("Supply", ("supply",)),
    ("Compressors", ("compressors",)),
    ("Queue", ("queue",)),
    ("Energy", ("energy",)),
    ("Cost", ("cost",)),
    ("Run", ("events_recorded", "events_not_recorded", "wall_time_s", "schema_version")),
)
_SHOWN_ELSEWHERE = ("verdict", "hours", "unserved_vehicles", "station")  # the verdict bar, figures, station
# The supply keys of each supply mode (by prefix); the others do not apply to the station.
_SUPPLY_KEYS: dict[str, tuple[str, ...]] = {
    "none": (), **{supply["mode"]: (supply["summary_prefix"],) for supply in _core.supplies()}}
_LONGEST_LIST = 20


def _cell(value: Any) -> str:
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, float):
        return f"{value:.6g}"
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
            parts[0] == "cost" and len(parts) == 3 and parts[1] in ("capital_by_component", "sizes")):
        return bool(value)
    return True


def _rows(table: Mapping[str, Any], prefix: str = "") -> Iterator[tuple[str, Any]]:
    for key, value in table.items():
        if isinstance(value, dict):
            yield from _rows(value, f"{prefix}{key}.")
        else:
            yield f"{prefix}{key}", value


def summary_topics(summary: Mapping[str, Any]) -> list[tuple[str, list[tuple[str, str]]]]:
    """The summary's rows that apply to this station, by topic: (topic, [(key, shown value), ...])."""
    placed = {key: title for title, keys in _TOPICS for key in keys}
    topics: dict[str, list[tuple[str, str]]] = {title: [] for title, _ in _TOPICS}
    topics["Other"] = []
    for top, value in summary.items():
        if top in _SHOWN_ELSEWHERE:
            continue
        rows = _rows(value, f"{top}.") if isinstance(value, dict) else [(top, value)]
        for key, shown in rows:
            if _applies(key, shown, summary):
                topics[placed.get(top, "Other")].append((key, _cell(shown)))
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

def verdict(summary: Mapping[str, Any]) -> str:
    """The verdict as the page's first line: passed or failed with its reasons."""
    return f"The day {verdict_text(summary)}."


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
        rows.append(("electricity", f"{energy['kwh_per_kg_dispensed']:.2f} kWh/kg",
                     f"{energy['total_kwh']:.0f} kWh in the day"))
    cost = s.get("cost") or {}
    if cost.get("levelised_cost_per_kg") is not None:
        rows.append(("levelised cost", f"{cost['levelised_cost_per_kg']:.2f} {cost['currency']}/kg",
                     f"every one of {cost['operating_days_per_year']:g} days a year as this one"))
    lowest = [(name, v) for name, v in (s.get("lowest_bank_pressure_mpa") or {}).items() if v]
    if lowest:
        name, value = min(lowest, key=lambda item: item[1]["pressure_mpa"])
        rows.append(("lowest bank pressure", f"{value['pressure_mpa']:.1f} MPa",
                     f"{value['bank']} at {value['time_s'] / 3600:.1f} h"))
    if "steady_state" in s:
        steady = s["steady_state"]
        rows.append(("storage trend", f"{steady['storage_trend_kg_per_day']:+.1f} kg/day",
                     f"over {s['days']} days; the last day {'held' if steady['last_day_held'] else 'did not hold'}"))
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


def _page(result: Result, images: Mapping[str, str], interactive: Mapping[str, str], plotly_js: str) -> str:
    summary = result.summary
    name = result.station.name if result.station is not None else None
    title = f"h2station report{' · ' + name if name else ''}"
    passed = bool(summary["verdict"]["passed"])
    cards = "".join(f"<div>{html.escape(what)}<b>{html.escape(figure)}</b><span>{html.escape(detail)}</span></div>"
                    for what, figure, detail in headline(summary))
    figures = "".join(
        f'<figure id="{html.escape(file)}"><img src="data:image/png;base64,{data}" alt="{html.escape(FIGURES[file])}">'
        f"<figcaption>{html.escape(FIGURES[file])} ({html.escape(file)})"
        + (f' · <a href="#interactive-{html.escape(file)}">interactive version</a>' if file in interactive else "")
        + "</figcaption></figure>"
        for file, data in images.items()
    )
    plots = "".join(f'<div class="interactive" id="interactive-{html.escape(file)}">{fragment}</div>'
                    for file, fragment in interactive.items())
    topics = "".join(
        f"<h3>{html.escape(topic)}</h3><table class='summary'>"
        + "".join(f"<tr><th>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>" for k, v in rows) + "</table>"
        for topic, rows in summary_topics(summary)
    )
    style = _STYLE.replace("PASSED", PASSED_COLOUR).replace("FAILED", FAILED_COLOUR)
    interactive_section = (
        f"<h2>Interactive figures</h2><p>The same time series to zoom and point at (the day every 20 s, "
        f"each fill every second).</p><script>{plotly_js}</script>{plots}" if plots else "")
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
<h2>Figures</h2>
{figures}
{interactive_section}
<h2>Summary</h2>
{topics}
</body>
</html>
"""


def write_report(result_or_run_dir: Result | str | os.PathLike[str], directory: str | os.PathLike[str]) -> Path:
    """Writes report.html and the figures (PNG) into `directory` (created if needed); returns the
    page's path. The figures drawn from the time series, and the interactive ones, are left out for a
    day run without it; the dispenser timeline and the queue are shown for a run with arrivals, the
    days for a run of several days, those of the energy and cost for a run folder that has them."""
    from . import interactive

    result = result_or_run_dir if isinstance(result_or_run_dir, Result) else read_run(result_or_run_dir)
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    images = {}
    for file in figures_of(result):
        DRAW[file](result).savefig(directory / file, dpi=110, bbox_inches="tight")
        images[file] = base64.b64encode((directory / file).read_bytes()).decode("ascii")
    plots = {}
    if result.has_timeseries:
        plots = {file: interactive.fragment(draw(result), f"plot-{file.removesuffix('.png')}")
                 for file, draw in interactive.DRAW.items()}
    page = directory / REPORT_FILE
    script = interactive.plotly_script() if plots else ""
    page.write_text(_page(result, images, plots, script), encoding="utf-8")
    return page
