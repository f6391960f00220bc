"""Sweeps over cases in threads, their sweep files and tables, and the search for the largest served demand."""

import io
import math
import subprocess
import sys

import pandas as pd
import pytest

import h2station
import h2station.sweeps as sweeping
from h2station.__main__ import read_sweep_file
from h2station.result import summary_figures
from conftest import example

GRID = {"banks.hp.count": [1, 3], "demand.scale": [0.5, 1.5]}


def comparable(frame):
    """A sweep table without the columns that differ from run to run."""
    return frame.drop(columns=[c for c in frame.columns if c.startswith("wall_time")]).reset_index(drop=True)


@pytest.fixture(scope="module")
def grid_sweep(bank_only):
    return h2station.sweep(bank_only, GRID)


def test_a_grid_expands_to_every_combination_last_key_fastest():
    assert h2station.expand_cases(GRID) == [
        {"banks.hp.count": 1, "demand.scale": 0.5}, {"banks.hp.count": 1, "demand.scale": 1.5},
        {"banks.hp.count": 3, "demand.scale": 0.5}, {"banks.hp.count": 3, "demand.scale": 1.5},
    ]


def test_sweep_rows_equal_single_runs_of_the_same_cases(bank_only, grid_sweep):
    cases = h2station.expand_cases(GRID)
    singles = [summary_figures(h2station.run(bank_only.with_overrides(c), timeseries=False).summary) for c in cases]
    expected = h2station.result.case_table(cases, singles, [None] * len(cases))
    pd.testing.assert_frame_equal(comparable(grid_sweep), comparable(expected))
    assert grid_sweep["vehicles_scheduled"].nunique() > 1
    assert list(grid_sweep.columns[:4]) == ["banks.hp.count", "demand.scale", "passed", "verdict"]
    assert grid_sweep["passed"].tolist() == [s["passed"] for s in singles]


def test_a_failing_case_reports_its_error_and_the_others_run(bank_only):
    table = h2station.sweep(bank_only, [{"demand.scale": 0.5}, {"banks.hp.count": -2}, {"nothing.here": 1}])
    assert table["error"].tolist()[0] is None
    assert table["error"][1].startswith("--set: banks.hp.count: is -2; it must be at least 0 and at most 250")
    assert table["error"][2].startswith("--set: nothing.here: unknown key")
    assert table["vehicles_scheduled"][0] > 0


def test_a_case_that_raises_anything_fails_alone(bank_only, monkeypatch):
    real_run = sweeping.run

    def run_that_breaks(station, timeseries=True):
        if station.get("banks.hp.count") == 2:
            raise RuntimeError("the double broke")
        return real_run(station, timeseries=timeseries)

    monkeypatch.setattr(sweeping, "run", run_that_breaks)
    table = h2station.sweep(bank_only, {"banks.hp.count": [1, 2, 3]}, workers=2)
    assert table["error"].tolist() == [None, "RuntimeError: the double broke", None]
    assert table["vehicles_scheduled"].notna().tolist() == [True, False, True]


def test_sweep_columns_have_the_same_types_whether_or_not_a_case_failed(bank_only):
    """A count stays a (nullable) integer and a quantity a float, whatever the cases give."""
    whole = h2station.sweep(bank_only, [{"demand.scale": 0.5}, {"demand.scale": 1.0}])
    broken = h2station.sweep(bank_only, [{"demand.scale": 0.5}, {"banks.hp.count": -1}])
    for column in ("vehicles_scheduled", "fills", "compressors.hp.starts", "passed", "target_soc_percent",
                   "fill_duration_s.min", "dispensed_kg"):
        assert whole[column].dtype == broken[column].dtype, column
    assert str(broken["vehicles_scheduled"].dtype) == "Int64" and broken["vehicles_scheduled"].isna()[1]
    assert str(broken["passed"].dtype) == "boolean"
    assert broken["target_soc_percent"].dtype == "float64"  # 95 in summary.json: a quantity, not a count
    assert broken["demand.scale"].tolist()[0] == 0.5  # the overrides as they were given


def test_a_progress_bar_is_shown_when_asked_and_not_by_default_off_a_terminal(bank_only, capsys):
    h2station.sweep(bank_only, [{"demand.scale": 0.5}] * 3, progress=True)
    assert "3/3" in capsys.readouterr().err
    h2station.sweep(bank_only, [{"demand.scale": 0.5}] * 3)
    assert capsys.readouterr().err == ""


@pytest.mark.parametrize(
    "text",
    ['[grid]\n"banks.hp.count" = [1, 3]\n"demand.scale" = [0.5, 1.5]\n',
     "[grid]\nbanks.hp.count = [1, 3]\ndemand.scale = [0.5, 1.5]\n"],
)
def test_a_sweep_file_grid_takes_quoted_and_dotted_keys(tmp_path, text):
    (tmp_path / "sweep.toml").write_text(text)
    assert read_sweep_file(tmp_path / "sweep.toml") == GRID


def test_a_sweep_file_lists_cases(tmp_path):
    (tmp_path / "sweep.toml").write_text('[[cases]]\nsupply = "none"\n[[cases]]\ndemand.scale = 2.0\n')
    assert read_sweep_file(tmp_path / "sweep.toml") == [{"supply": "none"}, {"demand.scale": 2.0}]


@pytest.mark.parametrize("text", ["[grid]\na = [1]\n[[cases]]\nb = 1\n", "grid = 3\nother = 1\n", "[grid\n"])
def test_a_malformed_sweep_file_is_refused(tmp_path, text):
    (tmp_path / "sweep.toml").write_text(text)
    with pytest.raises(h2station.StationError):
        read_sweep_file(tmp_path / "sweep.toml")


def test_the_sweep_command_writes_the_sweep_table(tmp_path, grid_sweep):
    (tmp_path / "sweep.toml").write_text("[grid]\nbanks.hp.count = [1, 3]\ndemand.scale = [0.5, 1.5]\n")
    done = subprocess.run(
        [sys.executable, "-m", "h2station", "sweep", str(example("bank-only")), str(tmp_path / "sweep.toml"),
         "--out", str(tmp_path / "out"), "--workers", "2"],
        check=True, capture_output=True, text=True,
    )
    assert done.stdout == f"{tmp_path / 'out' / 'sweep.csv'}: 4 cases, 0 failed\n" and done.stderr == ""
    written = pd.read_csv(tmp_path / "out" / "sweep.csv", index_col="case")
    expected = pd.read_csv(io.StringIO(grid_sweep.to_csv(lineterminator="\n")), index_col="case")
    assert comparable(written).equals(comparable(expected))


def test_the_capacity_search_brackets_the_largest_passing_scale():
    station = h2station.load(example("gh2-delivery"))
    found = h2station.largest_served_demand(station, low=0.5, high=4.0, tolerance=0.2, steps=6)
    passed, failed = found.bracket
    assert found.scale == passed and 0 < failed - passed <= 0.2
    scan = found.scan.set_index("demand.scale")["served"]
    assert scan[passed] and not scan[failed]
    day = h2station.run(station.with_overrides({"demand.scale": passed}), timeseries=False)
    assert day.passed
    assert not h2station.run(station.with_overrides({"demand.scale": failed}), timeseries=False).passed
    # The answer reads in kilograms a day as well as in the scale.
    assert found.demand_kg == pytest.approx(day.summary["demand_kg"])
    assert f"{found.demand_kg:.1f} kg a day" in str(found) and f"{passed:.4g}" in str(found)


@pytest.fixture
def fake_days(monkeypatch):
    """Sweeps whose cases pass exactly at the scales `passes` accepts, without running days."""
    def install(passes):
        def fake_sweep(station, cases, **options):
            scales = cases["demand.scale"]
            return pd.DataFrame({"demand.scale": scales, "passed": [passes(s) for s in scales], "error": None})
        monkeypatch.setattr(sweeping, "sweep", fake_sweep)
    return install


@pytest.mark.parametrize(
    "passes, scale, later, note",
    [(lambda s: s <= 1.234, 1.234, [], ""),
     (lambda s: s <= 1.234 or 2.4 <= s <= 2.6, 1.234, [(1.5, 2.5)], ""),
     (lambda s: True, 3.0, [], "served up to high; raise high"),
     (lambda s: False, None, [], "not served at low; lower low")],
)
def test_the_search_reports_later_successes_and_open_ends(bank_only, fake_days, passes, scale, later, note):
    fake_days(passes)
    found = h2station.largest_served_demand(bank_only, low=0.5, high=3.0, tolerance=0.001, steps=6)
    assert found.scale == pytest.approx(scale, abs=0.001) if scale is not None else found.scale is None
    assert found.later_successes == later
    assert found.note == note


@pytest.mark.parametrize(
    "low, high, tolerance, error, message",
    [(math.nan, 3.0, 0.01, ValueError, "low is nan; it must be a finite number"),
     (0.5, math.inf, 0.01, ValueError, "high is inf; it must be a finite number"),
     (2.0, 1.0, 0.01, ValueError, "they need 0 <= low < high"),
     (1.0, 1.0, 0.01, ValueError, "they need 0 <= low < high"),
     (-0.5, 1.0, 0.01, ValueError, "they need 0 <= low < high"),
     (0.5, 3.0, 0.0, ValueError, "tolerance is 0; it must be above 0"),
     (0.5, 1e308, 0.01, h2station.StationError, "demand.scale"),
     ("1", 3.0, 0.01, ValueError, "low is '1'")],
)
def test_capacity_bounds_are_checked_before_any_day_runs(bank_only, monkeypatch, low, high, tolerance, error,
                                                          message):
    monkeypatch.setattr(sweeping, "sweep", lambda *a, **k: pytest.fail("a day ran"))
    with pytest.raises(error, match=message.replace("(", r"\(")):
        h2station.largest_served_demand(bank_only, low=low, high=high, tolerance=tolerance)
