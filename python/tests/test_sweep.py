"""Sweeps over cases on every core, their sweep files, and the search for the largest served demand."""

import subprocess
import sys

import pandas as pd
import pytest

import h2station
import h2station.sweeps as sweeping
from h2station.__main__ import read_sweep_file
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
    singles = []
    for case in h2station.expand_cases(GRID):
        summary = h2station.run(bank_only.with_overrides(case), timeseries=False).summary
        singles.append({**case, **sweeping._figures(summary), "error": None})
    assert comparable(grid_sweep).equals(comparable(pd.DataFrame(singles)))
    assert grid_sweep["vehicles_scheduled"].nunique() > 1


def test_a_failing_case_reports_its_error_and_the_others_run(bank_only):
    table = h2station.sweep(bank_only, [{"demand.scale": 0.5}, {"banks.hp.count": -2}, {"nothing.here": 1}])
    assert table["error"].tolist()[0] is None
    assert table["error"][1].startswith("--set: banks.hp.count: is -2; it must be at least 0 and at most 250")
    assert table["error"][2].startswith("--set: nothing.here: unknown key")
    assert table["vehicles_scheduled"][0] > 0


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
    subprocess.run(
        [sys.executable, "-m", "h2station", "sweep", str(example("bank-only")), str(tmp_path / "sweep.toml"),
         "--out", str(tmp_path / "out")],
        check=True, stdout=subprocess.DEVNULL,
    )
    written = pd.read_csv(tmp_path / "out" / "sweep.csv", index_col="case")
    expected = pd.read_csv(__import__("io").StringIO(grid_sweep.to_csv(lineterminator="\n")), index_col="case")
    assert comparable(written).equals(comparable(expected))


def test_the_capacity_search_brackets_the_largest_served_scale():
    station = h2station.load(example("gh2-delivery"))
    found = h2station.largest_served_demand(station, low=0.5, high=4.0, tolerance=0.2, steps=6)
    served, failed = found.bracket
    assert found.scale == served and 0 < failed - served <= 0.2
    scan = found.scan.set_index("demand.scale")["served"]
    assert scan[served] and not scan[failed]
    check = h2station.run(station.with_overrides({"demand.scale": served}), timeseries=False).summary
    assert check["vehicles_served_to_target"] == check["vehicles_scheduled"]


@pytest.fixture
def fake_days(monkeypatch):
    """Sweeps whose cases are served exactly at the scales `served` accepts, without running days."""
    def install(served):
        def fake_sweep(station, cases, client=None, workers=None):
            scales = cases["demand.scale"]
            ok = [served(s) for s in scales]
            return pd.DataFrame({"demand.scale": scales, "vehicles_scheduled": 10,
                                 "vehicles_served_to_target": [10 if o else 9 for o in ok], "error": None})
        monkeypatch.setattr(sweeping, "sweep", fake_sweep)
    return install


@pytest.mark.parametrize(
    "served, scale, later, note",
    [(lambda s: s <= 1.234, 1.234, [], ""),
     (lambda s: s <= 1.234 or 2.4 <= s <= 2.6, 1.234, [(1.5, 2.5)], ""),
     (lambda s: True, 3.0, [], "served up to high; raise high"),
     (lambda s: False, None, [], "not served at low; lower low")],
)
def test_the_search_reports_later_successes_and_open_ends(bank_only, fake_days, served, scale, later, note):
    fake_days(served)
    found = h2station.largest_served_demand(bank_only, low=0.5, high=3.0, tolerance=0.001, steps=6)
    assert found.scale == pytest.approx(scale, abs=0.001) if scale is not None else found.scale is None
    assert found.later_successes == later
    assert found.note == note
