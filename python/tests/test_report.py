"""The report: a page that leads with the verdict, its figures as PNG files and interactive plots, all of
which render in a real browser without a console error."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pandas as pd
import pytest

import h2station
from h2station.day_series import fill_curves, fill_span, queue_curve, running_periods, storage_by_class
from h2station.figures import ARRIVAL_FIGURES, DRAW, FIGURES, RUN_FIGURES, TIME_SERIES_FIGURES, figures_of
from h2station.interactive import DRAW as INTERACTIVE
from h2station.reports import FAILED_COLOUR, PASSED_COLOUR, headline, label, summary_topics, verdict
from conftest import example

ONE_DAY_FIGURES = [name for name in FIGURES if name not in RUN_FIGURES and name not in ARRIVAL_FIGURES]
DAYS_FIGURES = [name for name in FIGURES if name not in ARRIVAL_FIGURES]
"""The figures of a day, and of a run of several days, without arrivals."""

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Put first in the page: records every console error and uncaught exception, then, once the page has
# loaded, how many images decoded, how many plotly plots drew their SVG, and the verdict's colour.
PAGE_CHECK = """<script>
window.pageErrors = [];
const record = (text) => window.pageErrors.push(String(text));
window.addEventListener("error", (event) => record(event.message));
window.addEventListener("unhandledrejection", (event) => record(event.reason));
const consoleError = console.error;
console.error = (...parts) => { record(parts.join(" ")); consoleError(...parts); };
window.addEventListener("load", () => setTimeout(() => {
  const images = Array.from(document.images);
  const plots = Array.from(document.querySelectorAll(".interactive .js-plotly-plot"));
  const drawn = plots.filter(p => p.querySelector("svg.main-svg") && p.getBoundingClientRect().height > 100);
  const marks = document.createElement("div");
  marks.id = "marks";
  marks.dataset.images = images.length;
  marks.dataset.loaded = images.filter(i => i.complete && i.naturalWidth > 0).length;
  marks.dataset.plots = plots.length;
  marks.dataset.drawn = drawn.length;
  const verdict = document.querySelector(".verdict");  // a report's; other pages have none
  marks.dataset.verdict = verdict ? getComputedStyle(verdict).backgroundColor : "";
  marks.dataset.errors = JSON.stringify(window.pageErrors);
  document.body.appendChild(marks);
}, 500));
</script>"""


def chromium():
    path = os.environ.get("H2STATION_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not path:
        pytest.fail("no chromium on PATH: install Debian's chromium or set H2STATION_CHROMIUM")
    return path


def rendered(page, tmp_path):
    """The marks PAGE_CHECK leaves on `page` once it has loaded in headless Chromium."""
    checked = tmp_path / "checked.html"
    checked.write_text(page.read_text(encoding="utf-8").replace("<head>", "<head>" + PAGE_CHECK, 1),
                       encoding="utf-8")
    with tempfile.TemporaryDirectory() as profile:
        command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--virtual-time-budget=20000", "--dump-dom", checked.as_uri()]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        dom = subprocess.run(command, check=True, capture_output=True, text=True, timeout=180).stdout
    marks = re.search(r'<div id="marks"([^>]*)>', dom)
    assert marks, dom[-2000:]
    return {name: json.loads(value.replace("&quot;", '"')) if name == "errors" else value
            for name, value in re.findall(r'data-(\w+)="([^"]*)"', marks[1])}


def css_rgb(colour):
    return "rgb({}, {}, {})".format(*(int(colour[i:i + 2], 16) for i in (1, 3, 5)))


@pytest.fixture(scope="module")
def failing_day():
    """The tube-trailer example with one HP bank: its steady day leaves vehicles below target."""
    return h2station.run(h2station.load(example("gh2-delivery")).set("banks.hp.count", 1))


@pytest.fixture(scope="module")
def passing_day():
    day = h2station.run(h2station.load(example("gh2-delivery")).set("demand.scale", 0.5))
    assert day.passed
    return day


@pytest.fixture(scope="module")
def failing_report(failing_day, tmp_path_factory):
    return h2station.report(failing_day, tmp_path_factory.mktemp("failing"))


def test_the_report_writes_every_figure_as_a_png(failing_report, failing_day):
    assert figures_of(failing_day) == ONE_DAY_FIGURES
    for name in ONE_DAY_FIGURES:
        assert (failing_report.parent / name).read_bytes()[:8] == PNG_SIGNATURE, name
    for name in ARRIVAL_FIGURES:  # a day without arrivals has no queue
        assert not (failing_report.parent / name).exists()


def test_the_page_leads_with_the_verdict_then_the_figures_then_the_summary(failing_report, failing_day):
    page = failing_report.read_text(encoding="utf-8")
    body = page[page.index("<body>"):]
    order = [body.index(mark) for mark in ('class="verdict failed"', 'class="headline"', 'class="station"',
                                           "<h2>Figures</h2>", "<h2>Interactive figures</h2>", "<h2>Summary</h2>")]
    assert order == sorted(order)
    share = failing_day.summary["vehicles_to_target_percent"]
    assert f"The day failed: vehicles to target {share:.1f} % below 100.0 %, fill time p95 " in body
    assert f"{failing_day.summary['vehicles_to_target_percent']:.1f} %" in body[:body.index("<h2>Figures")]
    assert len(re.findall(r'<img src="data:image/png;base64,', page)) == len(ONE_DAY_FIGURES)
    assert len(re.findall(r'class="interactive"', page)) == len(INTERACTIVE)
    markup = re.sub(r"<script>.*?</script>", "", page, flags=re.S)
    assert not re.search(r'(src|href)="(?!data:|#)', markup) and not re.search(r"<script[^>]*src=", page)


def test_the_page_names_the_station_file_and_what_was_set(failing_report):
    station = failing_report.read_text(encoding="utf-8").split('<section class="station">')[1].split("</section>")[0]
    assert str(example("gh2-delivery")) in station
    assert "banks.hp.count = 1" in station


@pytest.mark.parametrize(
    "name, absent, present",
    [("trailer-swap", ["supply.gh2_delivery_limit", "supply.lh2_deliveries", "supply.pipeline_kg",
                       "energy.production_kwh"],
      ["supply.swaps_completed", "supply.mode", "energy.mp_compressor_kwh"]),
     ("bank-only", ["supply.gh2_deliveries", "supply.swap_limit", "compressors.hp.starts", "energy.hp_compressor_kwh",
                    "cost.capital_by_component.compressors", "cost.sizes.hp_compressor_unit_kw"],
      ["supply.mode", "energy.precooling_kwh", "energy.total_kwh", "cost.capital_by_component.storage"]),
     ("gh2-delivery", ["supply.lh2_pumped_kg", "compressors.hp_is_booster", "energy.lh2_pump_kwh",
                       "cost.capital_by_component.electrolyser"],
      ["supply.gh2_delivery_limit", "compressors.hp.starts", "energy.kwh_per_kg_dispensed",
       "cost.levelised_cost_per_kg", "cost.breakdown_per_kg.hydrogen"])],
)
def test_the_summary_leaves_out_what_does_not_apply_to_the_station(name, absent, present):
    summary = h2station.run(h2station.load(example(name)), timeseries=False).summary
    shown = {key for _, rows in summary_topics(summary) for key, _ in rows}
    assert not shown & set(absent) and set(present) <= shown
    topics = [topic for topic, _ in summary_topics(summary)]
    assert topics[0] == "Service" and "Other" not in topics  # every key has its topic


def test_the_fills_axis_is_the_typical_fills_and_the_outliers_are_named():
    fills = pd.DataFrame({"fill": [1, 2, 3, 4, None], "duration_s": [180.0, 190.0, 185.0, 3600.0, None],
                          "end_reason": ["target-soc"] * 3 + ["stalled", "not-connected"]})
    span = fill_span(fills)
    assert span.axis_s == 190.0
    assert span.outliers[["fill", "end_reason"]].values.tolist() == [[4, "stalled"]]
    quick_and_slow = fills.assign(duration_s=[180.0, 600.0, 620.0, 640.0, None])  # not one outlier
    assert fill_span(quick_and_slow).axis_s == 640.0 and fill_span(quick_and_slow).outliers.empty


def test_the_storage_plot_holds_the_hydrogen_of_the_banks(failing_day):
    storage = storage_by_class(failing_day.timeseries)
    assert list(storage) == ["HP", "MP", "LP"]
    start = sum(kilograms.iloc[0] for kilograms in storage.values())
    assert start == pytest.approx(failing_day.summary["storage_start_kg"], abs=0.05)


def test_the_compressors_run_when_their_events_say(failing_day):
    periods = {p.name: p for p in running_periods(failing_day.events)}
    summary = failing_day.summary["compressors"]
    for code in ("hp", "mp"):
        period = periods[f"{code.upper()} compressor"]
        assert len(period.starts) == summary[code]["starts"]
        assert (period.ends >= period.starts).all() and (period.starts[1:] >= period.ends[:-1]).all()
        assert period.hours_running == pytest.approx(summary[code]["running_hours"], rel=0.05)


@pytest.fixture(scope="module")
def two_days():
    return h2station.run(h2station.load(example("gh2-delivery")).set("day.days", 2))


@pytest.mark.parametrize("day, colour, figures", [("failing_day", FAILED_COLOUR, ONE_DAY_FIGURES),
                                                  ("passing_day", PASSED_COLOUR, ONE_DAY_FIGURES),
                                                  ("two_days", FAILED_COLOUR, DAYS_FIGURES)])
def test_every_figure_renders_in_a_browser_without_an_error(request, tmp_path, day, colour, figures):
    result = request.getfixturevalue(day)
    marks = rendered(h2station.report(result, tmp_path / "report"), tmp_path)
    assert marks["errors"] == []
    assert figures_of(result) == figures
    assert int(marks["images"]) == int(marks["loaded"]) == len(figures)
    assert int(marks["plots"]) == int(marks["drawn"]) == len(INTERACTIVE)
    assert marks["verdict"] == css_rgb(colour)


def test_the_report_command_reads_a_run_folder(failing_day, tmp_path):
    failing_day.save(tmp_path / "run")
    subprocess.run([sys.executable, "-m", "h2station", "report", str(tmp_path / "run"), "--out",
                    str(tmp_path / "report")], check=True, stdout=subprocess.DEVNULL)
    h2station.report(tmp_path / "run", tmp_path / "api")
    page = (tmp_path / "report" / "report.html").read_bytes()
    assert page == (tmp_path / "api" / "report.html").read_bytes()
    assert verdict(failing_day.summary).encode() in page and b"banks.hp.count = 1" in page
    for name in ONE_DAY_FIGURES:
        assert (tmp_path / "report" / name).read_bytes() == (tmp_path / "api" / name).read_bytes()


def test_the_headline_gives_the_electricity_and_the_cost_per_kg(failing_day):
    cards = {what: (figure, detail) for what, figure, detail in headline(failing_day.summary)}
    energy, cost = failing_day.summary["energy"], failing_day.summary["cost"]
    assert cards["electricity"][0] == f"{energy['kwh_per_kg_dispensed']:.2f} kWh/kg"
    assert cards["levelised cost"][0] == f"{cost['levelised_cost_per_kg']:.2f} USD/kg"
    assert "365 days a year" in cards["levelised cost"][1]


def test_the_energy_and_cost_figures_draw_every_consumer_and_part(failing_day):
    energy_figure = DRAW["energy.png"](failing_day)
    labels = [text.get_text() for text in energy_figure.axes[0].get_legend().get_texts()]
    assert [label.split(":")[0] for label in labels] == ["HP compressor", "MP compressor", "precooling"]
    heights = sum(bar.get_height() for bar in energy_figure.axes[0].patches)
    assert heights == pytest.approx(failing_day.summary["energy"]["total_kwh"])
    cost_figure = DRAW["cost.png"](failing_day)
    stacked = sum(bar.get_height() for bar in cost_figure.axes[0].patches)
    assert stacked == pytest.approx(failing_day.summary["cost"]["levelised_cost_per_kg"])
    widths = sum(bar.get_width() for bar in cost_figure.axes[1].patches) * 1000.0
    assert widths == pytest.approx(failing_day.summary["cost"]["capital"])


def test_a_run_folder_from_before_the_energy_was_kept_is_reported_without_it(failing_day, tmp_path):
    run = failing_day.save(tmp_path / "run")
    (run / "energy.csv").unlink()
    summary = json.loads((run / "summary.json").read_text())
    del summary["energy"], summary["cost"]
    (run / "summary.json").write_text(json.dumps(summary))
    page = h2station.report(run, tmp_path / "report").read_text(encoding="utf-8")
    drawn = sorted(p.name for p in (tmp_path / "report").glob("*.png"))
    assert drawn == sorted(set(ONE_DAY_FIGURES) - {"energy.png", "cost.png"})
    assert "kWh/kg" not in page[:page.index("<h2>Figures")]
    with pytest.raises(ValueError, match="no energy.csv"):
        h2station.read_run(run).energy


def test_a_day_without_time_series_reports_what_it_has(bank_only, tmp_path):
    page = h2station.report(h2station.run(bank_only, timeseries=False), tmp_path)
    expected = sorted(set(ONE_DAY_FIGURES) - set(TIME_SERIES_FIGURES))
    assert sorted(p.name for p in tmp_path.glob("*.png")) == expected
    text = page.read_text(encoding="utf-8")
    assert text.count("<img ") == len(expected) and "Interactive figures" not in text


@pytest.fixture(scope="module")
def arrivals_day():
    """The example with arrivals: four dispensers, a queue at the evening peak."""
    return h2station.run(h2station.load(example("arrivals")))


@pytest.mark.parametrize("day, colour", [("arrivals_day", FAILED_COLOUR)])
def test_a_day_with_arrivals_shows_its_dispensers_and_queue(request, tmp_path, day, colour):
    result = request.getfixturevalue(day)
    assert figures_of(result) == [name for name in FIGURES if name not in RUN_FIGURES]
    page = h2station.report(result, tmp_path / "report")
    for name in ARRIVAL_FIGURES:
        assert (page.parent / name).read_bytes()[:8] == PNG_SIGNATURE, name
    text = page.read_text(encoding="utf-8")
    assert "<h3>Queue</h3>" in text and "wait p95" in text and "turned away" in text
    marks = rendered(page, tmp_path)
    assert marks["errors"] == []
    assert int(marks["images"]) == int(marks["loaded"]) == len(FIGURES) - len(RUN_FIGURES)
    assert int(marks["plots"]) == int(marks["drawn"]) == len(INTERACTIVE)
    assert marks["verdict"] == css_rgb(colour)


def test_the_queue_over_the_day_follows_the_waits():
    fills = pd.DataFrame({"arrival_s": [10.0, 10.0, 20.0, 30.0, 40.0], "wait_s": [0.0, 15.0, 20.0, 5.0, 0.0]})
    times, counts = queue_curve(fills)
    # 10–25 s: the second; 20–40 s: the third; 30–35 s: the fourth.
    assert times.tolist() == [0.0, 10.0, 20.0, 25.0, 30.0, 35.0, 40.0]
    assert counts.tolist() == [0, 1, 2, 1, 2, 1, 0]


def test_the_queue_curve_and_the_fills_of_a_day_with_arrivals_agree_with_its_summary(arrivals_day):
    _, counts = queue_curve(arrivals_day.fills)
    assert counts.max() == arrivals_day.summary["queue"]["max_queue_length"]
    curves = fill_curves(arrivals_day.timeseries, arrivals_day.fills)
    connected = arrivals_day.fills.dropna(subset=["fill"])
    assert sorted(curves) == sorted(int(f) for f in connected["fill"])
    for fill in connected.head(20).itertuples():
        curve = curves[int(fill.fill)]
        # A fill's curve is its own vehicle's, at the dispenser it was filled at.
        assert curve["vehicle_pressure_mpa"].iloc[-1] == pytest.approx(fill.final_pressure_mpa, abs=1e-9)
        assert curve["vehicle_temperature_c"].max() == pytest.approx(fill.peak_gas_temperature_c, abs=1e-9)


def test_a_run_of_days_reports_its_storage_over_the_run_and_each_days_service(two_days, tmp_path):
    page = h2station.report(two_days, tmp_path).read_text(encoding="utf-8")
    assert (tmp_path / "days.png").read_bytes()[:8] == PNG_SIGNATURE
    trend = two_days.summary["steady_state"]["storage_trend_kg_per_day"]
    headline = page[page.index('class="headline"'):page.index('class="station"')]
    assert "storage trend" in headline and f"{trend:+.1f} kg/day" in headline and "over day 2" in headline
    storage = h2station.figures.storage(two_days)
    assert storage.axes[0].get_xlim() == (0.0, 48.0)
    one_day = h2station.report(h2station.run(h2station.load(example("gh2-delivery")), timeseries=False),
                               tmp_path / "one")
    assert not (tmp_path / "one" / "days.png").exists() and "storage trend" not in one_day.read_text(encoding="utf-8")


def test_a_run_of_days_with_arrivals_draws_its_dispensers_and_queue_over_the_run(tmp_path):
    result = h2station.run(h2station.load(example("arrivals")).set("day.days", 2), timeseries=False)
    assert figures_of(result) == [name for name in FIGURES if name not in TIME_SERIES_FIGURES]
    for draw in (h2station.figures.dispenser_timeline, h2station.figures.queue):
        assert draw(result).axes[0].get_xlim() == (0.0, 48.0)
    # Vehicles arrive on both days, each one of the day it arrived in.
    arrivals = result.fills["arrival_s"]
    assert (arrivals < 86400).any() and (arrivals >= 86400).any()
    assert (result.fills["day"] == arrivals // 86400 + 1).all()


def test_the_summary_names_each_figure_in_words_with_its_unit(failing_day):
    rows = {key: shown for _, topic in summary_topics(failing_day.summary) for key, shown in topic}
    assert rows["dispensed_kg"].endswith(" kg") and rows["served_percent"].endswith(" %")
    assert rows["cost.levelised_cost_per_kg"].endswith(" USD/kg")
    assert rows["energy.total_kwh"] == f"{failing_day.summary['energy']['total_kwh']:,.0f} kWh"
    assert label("compressors.hp.moved_kg", "compressors") == "HP · moved"
    assert label("lowest_bank_pressure_mpa.HP.pressure_mpa") == "lowest bank pressure · HP · pressure"


def test_a_run_of_days_is_the_run_and_its_electricity_per_day(two_days):
    assert verdict(two_days.summary).startswith("The run ")
    cards = {what: detail for what, _, detail in headline(two_days.summary)}
    assert "per day over the run of 2 days" in cards["electricity"]


def test_shared_plotly_is_one_file_beside_the_run_folders(failing_day, tmp_path):
    pages = []
    for name in ("a-out", "b-out"):
        failing_day.save(tmp_path / name)
        pages.append(h2station.report(tmp_path / name, tmp_path / name / "report", plotly="shared"))
    shared = tmp_path / "plotly.min.js"
    assert shared.stat().st_size > 1_000_000
    for page in pages:
        text = page.read_text(encoding="utf-8")
        assert '<script src="../../plotly.min.js"></script>' in text and len(text) < shared.stat().st_size
    # The run folder holds nothing but its run and its report: a run may replace it.
    assert sorted(p.name for p in (tmp_path / "a-out").iterdir() if not p.is_file()) == ["report"]


def test_the_interactive_time_axes_keep_their_ticks_on_zoom_and_hovers_give_units(failing_day):
    from h2station import interactive

    for file, draw in interactive.DRAW.items():
        figure = draw(failing_day)
        for axis in (figure.layout[name] for name in figure.layout if name.startswith("xaxis")):
            assert axis.dtick is None and axis.tickvals is None, file  # plotly's own ticks at every zoom
        for trace in figure.data:
            assert trace.hovertemplate and any(unit in trace.hovertemplate for unit in (" h", " min")), file
    hovers = {trace.hovertemplate for trace in interactive.bank_pressures(failing_day).data}
    assert all("MPa" in hover for hover in hovers)
