"""Run folders made by `h2station run` (as a job array would) gathered into the table of a sweep."""

import json
import subprocess
import sys

import pandas as pd
import pytest

import h2station
from h2station.collect import run_folders
from h2station.station import setting_value
from conftest import example, run_program
from test_sweep import comparable

CASES = [{"banks.hp.count": 1}, {"banks.hp.count": 3, "demand.scale": 1.5}, {}]


@pytest.fixture(scope="module")
def runs(program, tmp_path_factory):
    """Three run folders of the bank-only example in runs/case-N, one per case, as a job array makes them."""
    folder = tmp_path_factory.mktemp("runs")
    for number, case in enumerate(CASES):
        settings = [f"{key}={value}" for key, value in case.items()]
        run_program(program, "bank-only", folder / f"case-{number}", *settings, options=["--no-timeseries"])
    return folder


def test_collected_runs_give_the_rows_of_the_same_sweep(runs, bank_only):
    table = h2station.collect([runs])
    swept = h2station.sweep(bank_only, CASES)
    assert table["run"].tolist() == [str(runs / f"case-{n}") for n in range(3)]
    assert table["error"].isna().all()
    pd.testing.assert_frame_equal(comparable(table.drop(columns="run")), comparable(swept), check_dtype=False)
    assert table.dtypes.drop("run").equals(swept.dtypes)


def test_run_folders_are_found_at_any_depth_in_natural_order(tmp_path):
    for name in ("b/run-10", "b/run-9", "a", "c/deep/er"):
        (tmp_path / name).mkdir(parents=True)
        (tmp_path / name / "summary.json").write_text("{}")
    (tmp_path / "empty").mkdir()
    assert run_folders([tmp_path / "b", tmp_path]) == [
        tmp_path / "b" / "run-9", tmp_path / "b" / "run-10", tmp_path / "a", tmp_path / "c" / "deep" / "er"]
    for missing in (tmp_path / "empty", tmp_path / "nowhere"):
        with pytest.raises(FileNotFoundError):
            run_folders([missing])


def test_an_unreadable_summary_is_a_row_with_its_error(runs, tmp_path):
    broken = tmp_path / "broken"
    broken.mkdir()
    (broken / "summary.json").write_text('{"verdict": ')  # cut short
    table = h2station.collect([runs / "case-0", broken])
    assert table["error"][0] is None and table["vehicles_scheduled"][0] > 0
    assert table["error"][1].startswith(f"{broken / 'summary.json'}: not JSON")
    assert pd.isna(table["vehicles_scheduled"][1])


@pytest.mark.parametrize(
    "text, value",
    [("3", 3), ("1.5", 1.5), ("true", True), ('"pipeline"', "pipeline"), ("pipeline", "pipeline"),
     ("[1, 2]", [1, 2]), (" 2 ", 2)],
)
def test_a_setting_reads_as_the_command_line_takes_it(text, value):
    assert setting_value(text) == value


def test_the_collect_command_writes_the_table(runs, tmp_path):
    done = subprocess.run([sys.executable, "-m", "h2station", "collect", str(runs), "-o", str(tmp_path / "t.csv")],
                          check=True, capture_output=True, text=True)
    assert done.stdout == f"{tmp_path / 't.csv'}: 3 runs, 0 unreadable\n"
    written = pd.read_csv(tmp_path / "t.csv", index_col="case")
    assert written["banks.hp.count"].tolist()[:2] == [1, 3] and written["passed"].notna().all()
    to_stdout = subprocess.run([sys.executable, "-m", "h2station", "collect", str(runs), "-o", "-"],
                               check=True, capture_output=True, text=True)
    assert to_stdout.stdout.splitlines()[0] == (tmp_path / "t.csv").read_text().splitlines()[0]
    assert "3 runs" in to_stdout.stderr


def test_a_run_folder_records_its_station_file_and_settings(runs):
    recorded = json.loads((runs / "case-1" / "summary.json").read_text())["station"]
    assert recorded == {"file": str(example("bank-only")), "settings": ["banks.hp.count=3", "demand.scale=1.5"]}
