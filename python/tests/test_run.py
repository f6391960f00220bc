"""One day in memory: the same bytes as the command line, DataFrames with named columns, no lock."""

import argparse
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import h2station
from conftest import example, run_program

PROGRAM_FILES = ("timeseries.csv", "hourly.csv", "fills.csv", "events.csv", "energy.csv", "summary.json",
                 "summary.txt")


def without_wall_time(files):
    """The run folder's files without the lines that give the run's wall-clock time."""
    return {
        name: b"\n".join(line for line in data.split(b"\n") if b"wall time" not in line and b"wall_time" not in line)
        for name, data in files.items()
    }


@pytest.mark.parametrize("name", ["bank-only", "pipeline", "trailer-groups", "booster-lh2-pump"])
def test_saved_files_equal_the_programs_outputs(program, tmp_path, name):
    expected = run_program(program, name, tmp_path / "program")
    saved = h2station.run(h2station.load(example(name))).save(tmp_path / "python")
    for file in PROGRAM_FILES:
        assert without_wall_time({file: (saved / file).read_bytes()}) == without_wall_time(
            {file: (expected / file).read_bytes()}
        ), file


def test_save_never_replaces_a_file_the_station_was_made_from(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "fills.csv").write_bytes(example("pipeline").with_name("demand.csv").read_bytes())
    station_file = tmp_path / "station.toml"
    station_file.write_text(example("pipeline").read_text().replace('file = "demand.csv"', 'file = "out/fills.csv"'))
    result = h2station.run(h2station.load(str(station_file)), timeseries=False)
    profile = (out / "fills.csv").read_bytes()
    with pytest.raises(h2station.StationError, match="an input of the station"):
        result.save(out)
    assert sorted(p.name for p in out.iterdir()) == ["fills.csv"] and (out / "fills.csv").read_bytes() == profile
    # Elsewhere every file is written whole, and nothing else is left beside them.
    saved = result.save(tmp_path / "elsewhere")
    assert sorted(p.name for p in saved.iterdir()) == sorted(result.files)


def test_a_day_without_time_series_has_the_same_results(bank_only, bank_only_day):
    quick = h2station.run(bank_only, timeseries=False)
    assert not quick.has_timeseries
    with pytest.raises(ValueError, match="timeseries=True"):
        quick.timeseries
    expected = without_wall_time(bank_only_day.files)
    del expected["timeseries.csv"]
    assert without_wall_time(quick.files) == expected


def test_timeseries_columns_are_snake_case_with_units(bank_only_day):
    columns = bank_only_day.timeseries.columns
    for name in ("time_s", "lh2_storage_mass_kg", "hp1_pressure_mpa", "hp1_temperature_c", "lp3_mass_kg",
                 "mass_flow_g_per_s", "vehicle_soc_percent", "ambient_temperature_c"):
        assert name in columns
    assert all(c == c.lower() and " " not in c for c in columns)
    assert len(bank_only_day.timeseries) == bank_only_day.files["timeseries.csv"].count(b"\n") - 1


def test_the_tables_account_for_the_summary(bank_only_day):
    fills, summary = bank_only_day.fills, bank_only_day.summary
    assert fills["mass_kg"].sum() * summary["dispensers"] == pytest.approx(summary["dispensed_kg"], abs=1e-3)
    assert bank_only_day.hourly["dispensed_mass_kg"].sum() == pytest.approx(summary["dispensed_kg"], abs=1e-3)
    assert summary["vehicles_scheduled"] == len(bank_only_day.hourly) == len(fills) * summary["dispensers"]
    assert fills["reached_target"].sum() == summary["vehicles_served_to_target"]
    assert str(fills["reached_target"].dtype) == "boolean"
    assert (fills.loc[fills["reached_target"], "end_reason"] == "target-soc").all()
    assert list(bank_only_day.events.columns) == ["time_s", "kind", "detail", "mass_kg"]


def test_the_fills_match_the_time_series(bank_only_day):
    ts = bank_only_day.timeseries
    connected = bank_only_day.fills.dropna(subset=["fill"])
    assert len(connected) > 0
    for _, fill in connected.iterrows():
        rows = ts[ts["vehicle_number"] == fill["fill"]]
        assert fill["start_s"] < rows["time_s"].iloc[0] and rows["time_s"].iloc[-1] <= fill["end_s"] + 1
        assert rows["vehicle_temperature_c"].max() == pytest.approx(fill["peak_gas_temperature_c"], abs=0.01)


def test_a_scaled_demand_schedules_more_vehicles(bank_only, bank_only_day):
    doubled = h2station.run(bank_only.with_overrides({"demand.scale": 2.0}), timeseries=False)
    assert doubled.summary["demand_kg"] == pytest.approx(2 * bank_only_day.summary["demand_kg"])
    assert doubled.summary["vehicles_scheduled"] > bank_only_day.summary["vehicles_scheduled"]


def test_read_run_gives_back_the_saved_result(bank_only_day, tmp_path):
    again = h2station.read_run(bank_only_day.save(tmp_path))
    assert again.summary == bank_only_day.summary
    # The files print three to six decimals; the day in memory keeps every digit.
    pd.testing.assert_frame_equal(again.fills, bank_only_day.fills, check_dtype=False, check_exact=False,
                                  atol=1e-3, rtol=0)
    # numpy compares the 30 000 rows at once; pandas' tolerant comparison takes ten seconds for them.
    assert list(again.timeseries.columns) == list(bank_only_day.timeseries.columns)
    np.testing.assert_allclose(again.timeseries.to_numpy(float), bank_only_day.timeseries.to_numpy(float),
                               atol=0.01, rtol=0)
    assert repr(again) == repr(bank_only_day)


def test_the_time_series_in_memory_holds_the_unrounded_values(bank_only_day):
    printed = h2station.result.parse_timeseries(bank_only_day.files["timeseries.csv"])
    exact = bank_only_day.timeseries
    assert list(exact.columns) == list(printed.columns) and len(exact) == len(printed)
    difference = (exact["hp1_pressure_mpa"] - printed["hp1_pressure_mpa"]).abs()
    assert difference.max() <= 0.0005 + 1e-12  # the file prints three decimals
    assert difference.max() > 0


def test_the_repr_shows_the_verdict_and_the_key_figures(bank_only_day):
    s = bank_only_day.summary
    assert repr(bank_only_day) == (
        f"<Result failed: {s['verdict']['reasons'][0]['text']}, {s['verdict']['reasons'][1]['text']} · "
        f"{s['vehicles_to_target_percent']:.1f} % of vehicles to target · served {s['served_percent']:.1f} % · "
        f"{s['dispensed_kg']:.1f} kg · {s['vehicles_scheduled'] - s['vehicles_served_to_target']} unserved · "
        f"{len(h2station.result.safety_flags(s))} safety flags · "
        f"{s['energy']['kwh_per_kg_dispensed']:.2f} kWh/kg · {s['cost']['levelised_cost_per_kg']:.2f} USD/kg>"
    )
    assert bank_only_day.unserved == s["vehicles_scheduled"] - s["vehicles_served_to_target"]


@pytest.mark.parametrize("settings, passed", [({"banks.hp.count": 1}, False), ({"demand.scale": 0.5}, True)])
def test_the_notebook_view_leads_with_the_verdict_in_its_colour(settings, passed):
    day = h2station.run(h2station.load(example("gh2-delivery")).update(settings), timeseries=False)
    view = day._repr_html_()
    assert day.passed is passed
    assert ("#2a7a2a" in view) is passed and ("#b3261e" in view) is not passed
    assert f"Day · gh2-delivery: {'passed' if passed else 'failed: vehicles to target'}" in view


def test_fill_numbers_are_nullable_integers_whether_or_not_a_vehicle_went_without_gas(bank_only_day):
    """The bank-only day has vehicles never connected (no fill number); the pipeline day has none."""
    pipeline = h2station.run(h2station.load(example("pipeline")), timeseries=False).fills
    assert bank_only_day.fills["fill"].isna().any() and not pipeline["fill"].isna().any()
    for column, dtype in (("fill", "Int64"), ("hour", "Int64"), ("start_s", "float64"), ("mass_kg", "float64"),
                          ("over_pressure", "boolean"), ("end_reason", "object")):
        assert str(bank_only_day.fills[column].dtype) == str(pipeline[column].dtype) == dtype, column


def test_the_package_version_is_the_programs(program):
    shown = subprocess.run([str(program), "--version"], check=True, capture_output=True, text=True).stdout
    assert shown.splitlines()[0] == f"h2station {h2station.__version__}"
    module = subprocess.run([sys.executable, "-m", "h2station", "--version"], check=True, capture_output=True,
                            text=True).stdout
    assert module.splitlines()[0] == shown.splitlines()[0]


def test_every_option_of_the_command_line_says_what_it_does():
    from h2station.__main__ import parser

    def options(parser):
        for action in parser._actions:
            if hasattr(action, "choices") and isinstance(action.choices, dict):
                for name, command in action.choices.items():
                    yield from ((f"{name} {option}", help) for option, help in options(command))
            elif not isinstance(action, argparse._HelpAction):
                yield "/".join(action.option_strings) or action.dest, action.help

    shown = dict(options(parser()))
    assert {"--version", "sweep --workers", "capacity --workers", "sweep --scheduler", "collect -o/--output",
            "collect directories"} <= set(shown)
    assert [name for name, help in shown.items() if not help] == []


def test_a_station_that_cannot_be_laid_out_raises_its_message(bank_only):
    with pytest.raises(h2station.StationError, match="trailer groups need at least one bank per trailer"):
        bank_only.with_overrides(
            {"supply": "trailer-swap", "swap.form": "trailer-groups", "swap.bank_count": 0,
             "swap.max_swaps": 1, "swap.duration_s": 60, "swap.trigger_pressure_mpa": 5}
        )


def test_the_day_releases_the_interpreter_lock(bank_only):
    """Python code in this thread finishes a fixed amount of work while a day runs in another."""
    done_when_day_ended = []
    counter = [0]

    def day():
        h2station.run(bank_only, timeseries=False)
        done_when_day_ended.append(counter[0])

    worker = threading.Thread(target=day)
    worker.start()
    work = 300_000
    while counter[0] < work:
        counter[0] += 1
    worker.join()
    assert done_when_day_ended == [work]
