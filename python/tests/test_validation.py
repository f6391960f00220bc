"""The fill laboratory from Python and the validation against published fills: the figures the
validation page of the docs (docs/validation.md) states, the two files of `validate`, and the page in
a browser."""

import json
import re
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import h2station
from h2station.validation import (
    COLUMNS, CORRELATIONS, DEFAULT_CORRELATION, UNCERTAINTY_COLUMNS, VALIDATION_DIRECTORY, compare,
)
from conftest import ROOT
from test_report import rendered

TOLERANCE = {"K": 0.5, "MPa": 0.05}  # of the validation page's figures
FIGURE_COLUMNS = ("largest_abs_difference", "mean_abs_difference", "peak_difference", "final_difference")


@pytest.fixture(scope="module")
def validation(tmp_path_factory):
    out = tmp_path_factory.mktemp("validation")
    return h2station.validate(out=out), out


def readme_figures():
    """The rows of the validation page's table: (experiment, quantity, correlation) -> unit, figures."""
    text = (ROOT / "docs" / "validation.md").read_text(encoding="utf-8")
    section = text[text.index("### The tank model against published fills"):]
    figures = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        quantity = re.fullmatch(r"(.+) \((K|MPa)\)", cells[1]) if len(cells) == 7 else None
        if quantity:
            figures[(cells[0], quantity[1], cells[2])] = (quantity[2], [float(c) for c in cells[3:]])
    return figures


def readme_shifts():
    """The rows of the validation page's table of unstated inputs: (experiment, input, value) -> the two shifts."""
    text = (ROOT / "docs" / "validation.md").read_text(encoding="utf-8")
    section = text[text.index("### The tank model against published fills"):]
    shifts = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[1].startswith("`"):
            shifts[(cells[0], cells[1].strip("`"), float(cells[2]))] = [float(c) for c in cells[3:]]
    return shifts


def test_every_figure_is_the_readmes(validation):
    table = validation[0].table
    stated = readme_figures()
    assert len(stated) == len(table) == 44
    for _, row in table.iterrows():
        key = (row["experiment"], row["quantity"], row["correlation"])
        unit, figures = stated[key]
        assert unit == row["unit"], key
        for column, figure in zip(FIGURE_COLUMNS, figures):
            assert abs(row[column] - figure) <= TOLERANCE[unit], (key, column, row[column], figure)


def test_every_shift_of_an_unstated_input_is_the_readmes(validation):
    shifts = validation[0].uncertainty
    stated = readme_shifts()
    assert len(stated) == len(shifts) == 21
    for _, row in shifts.iterrows():
        figures = stated[(row["experiment"], row["input"], row["value"])]
        for column, figure in zip(("largest_shift", "peak_shift"), figures):
            assert abs(row[column] - figure) <= TOLERANCE["K"], (row["input"], column, row[column], figure)


def test_the_default_correlation_is_the_closest_to_the_curves_of_the_mean_gas(validation):
    # The five curves of the mean gas: the three measured means and Woodfield's top and bottom.
    table = validation[0].table
    gas = table[(table["unit"] == "K") & table["quantity"].str.contains("gas temperature") &
                ~((table["experiment"] == "de-miguel-2015-discharge") & ~table["quantity"].str.startswith("mean"))]
    assert len(gas) == 5 * len(CORRELATIONS)
    by = gas.groupby("correlation")
    ranked = sorted(CORRELATIONS, key=lambda c: (by.get_group(c)["largest_abs_difference"].max(),
                                                 by.get_group(c)["mean_abs_difference"].mean()))
    assert ranked[0] == DEFAULT_CORRELATION


def test_validate_writes_the_table_and_a_page_with_a_figure_per_experiment(validation):
    result, out = validation
    written = pd.read_csv(out / "validation.csv")
    assert tuple(written.columns) == COLUMNS
    assert len(written) == len(result.table)
    assert set(written["correlation"]) == set(CORRELATIONS)
    np.testing.assert_allclose(written["mean_abs_difference"], result.table["mean_abs_difference"], atol=5e-4)
    shifts = pd.read_csv(out / "uncertainty.csv")
    assert tuple(shifts.columns) == UNCERTAINTY_COLUMNS and len(shifts) == len(result.uncertainty)
    # Every experiment has a band, and it holds the nominal curve.
    for name, (times, low, high) in result.bands.items():
        nominal = np.interp(times, *h2station.validation.model_curve(result.fills[name][DEFAULT_CORRELATION],
                                                                      "gas_temperature"))
        assert np.all(low <= nominal + 1e-9) and np.all(nominal <= high + 1e-9) and np.any(high - low > 1.0), name
    page = (out / "validation.html").read_text(encoding="utf-8")
    assert len(re.findall(r'<img src="data:image/png;base64,', page)) == len(result.experiments) == 4
    assert not re.search(r'(src|href)="(?!data:)', page)
    for experiment in result.experiments:
        assert experiment["citation"].split(",")[0] in page


def test_every_figure_of_the_page_loads_in_a_browser_without_an_error(validation, tmp_path):
    marks = rendered(validation[1] / "validation.html", tmp_path)
    assert marks["errors"] == []
    assert int(marks["images"]) == int(marks["loaded"]) == 4


def test_the_validate_command_writes_both_files(tmp_path):
    done = subprocess.run([sys.executable, "-m", "h2station", "validate", "--out", str(tmp_path)],
                          check=True, capture_output=True, text=True)
    assert "4 experiments, 44 comparisons" in done.stdout
    assert (tmp_path / "validation.csv").stat().st_size > 0
    assert (tmp_path / "validation.html").stat().st_size > 0


@pytest.mark.parametrize("case", [
    # (measured times, values, model times, values) -> the figures
    (([0.0, 1.0, 2.0], [10.0, 12.0, 11.0], [0.0, 2.0], [10.0, 14.0]),
     {"largest_abs_difference": 3.0, "mean_abs_difference": 1.0, "peak_difference": 2.0, "final_difference": 3.0}),
    # The model's peak between two points counts; its values outside the measured span do not.
    (([1.0, 3.0], [5.0, 5.0], [0.0, 1.0, 2.0, 3.0, 4.0], [50.0, 5.0, 9.0, 5.0, 50.0]),
     {"largest_abs_difference": 0.0, "mean_abs_difference": 0.0, "peak_difference": 4.0, "final_difference": 0.0}),
])
def test_the_comparison_takes_the_model_at_the_measured_points(case):
    (times, values, model_times, model_values), expected = case
    figures = compare(np.array(times), np.array(values), np.array(model_times), np.array(model_values))
    for key, value in expected.items():
        assert figures[key] == pytest.approx(value), key


def test_a_fill_from_python_is_the_commands(program, tmp_path):
    fill_file = VALIDATION_DIRECTORY / "woodfield-2007.toml"
    settings = {"heat_transfer": "woodfield", "run.time_step_s": 0.05}
    result = h2station.fill(fill_file, settings)
    arguments = [str(program), "fill", str(fill_file), "--out", str(tmp_path), "--quiet"]
    for setting in result.settings:
        arguments += ["--set", setting]
    subprocess.run(arguments, check=True)
    written = pd.read_csv(tmp_path / "fill.csv")
    assert list(written.columns) == list(result.timeseries.columns)
    assert len(written) == len(result.timeseries) == 48.6 / 0.05 + 1
    for column, decimals in (("time_s", 3), ("pressure_mpa", 4), ("gas_temperature_c", 2), ("mass_kg", 5)):
        np.testing.assert_allclose(written[column], result.timeseries[column], atol=0.51 * 10.0**-decimals)
    assert json.loads((tmp_path / "summary.json").read_text()) == result.summary
    assert result.summary["heat_transfer"] == "woodfield"
    assert "woodfield-2007.toml (woodfield): peak" in repr(result)


def test_a_refused_fill_raises_with_the_commands_lines():
    with pytest.raises(h2station.FillError) as refused:
        h2station.fill(VALIDATION_DIRECTORY / "woodfield-2007.toml", ["run.time_step_s=20", "tank.layers.1.nodes=1"])
    assert refused.value.messages == [
        "--set: tank.layers.1.nodes: is 1; a layer has at least 2 nodes and at most 1000",
        "--set: run.time_step_s: is 20 s; it must be a finite number at least 0.001 s and at most 10 s",
    ]
