"""Results that load cleanly: a day in memory and its folder read back give equal DataFrames, tables
of days always have their columns, notes are warnings, the right exceptions, and a station written as
a station file loads as the same station."""

import glob
import warnings

import numpy as np
import pandas as pd
import pytest

import h2station
from conftest import EXAMPLES, example

TABLES = ("timeseries", "hourly", "fills", "events", "energy", "days")


@pytest.mark.parametrize("name", ["bank-only", "arrivals"])
def test_a_day_in_memory_and_its_folder_read_back_give_equal_tables(tmp_path, name):
    day = h2station.run(h2station.load(example(name)))
    again = h2station.read_run(day.save(tmp_path / "out"))
    # The types are the same; the values as far as the files print them (two decimals at the least).
    for table in TABLES:
        memory, read = getattr(day, table), getattr(again, table)
        if table == "timeseries":  # pandas compares near values one by one: the rows beyond by numpy
            np.testing.assert_allclose(memory.to_numpy(float), read.to_numpy(float), rtol=0, atol=0.0051)
            memory, read = memory.iloc[::97], read.iloc[::97]
        pd.testing.assert_frame_equal(memory, read, check_exact=False, rtol=0, atol=0.0051, obj=table)


def test_the_files_of_a_station_file_run_are_headed_by_the_names_of_the_tables(bank_only_day):
    for file, table in (("timeseries.csv", bank_only_day.timeseries), ("hourly.csv", bank_only_day.hourly)):
        assert bank_only_day.files[file].split(b"\n", 1)[0].decode().split(",") == list(table.columns)


def test_a_sweep_whose_every_case_fails_still_has_its_columns(bank_only):
    table = h2station.sweep(bank_only, [{"banks.hp.volume_m3": 0}, {"banks.hp.volume_m3": -1}], workers=1)
    assert table["error"].notna().all()
    for column in ("passed", "verdict", "vehicles_to_target_percent", "dispensed_kg"):
        assert column in table
    assert str(table["passed"].dtype) == "boolean" and table["dispensed_kg"].dtype == "float64"


def test_notes_are_warnings_of_their_own_category(tmp_path):
    station = tmp_path / "station.toml"
    station.write_text(example("bank-only").read_text() + "\n")
    quiet = h2station.load(station)
    with pytest.warns(h2station.StationNote):
        quiet.set("banks.mp.pressure_mpa", 95)
    with warnings.catch_warnings():
        warnings.simplefilter("error", h2station.StationNote)
        quiet.set("demand.scale", 1.1)  # the note is known: it is not given again


def test_the_right_exceptions(tmp_path):
    assert h2station.load(EXAMPLES / "gh2-delivery").name == "gh2-delivery"  # a folder's station.toml
    with pytest.raises(IsADirectoryError):
        h2station.load(EXAMPLES)
    with pytest.raises(FileNotFoundError):
        h2station.load(tmp_path / "nope.toml")
    with pytest.raises(FileNotFoundError):
        h2station.fill(tmp_path / "nope.toml")


@pytest.mark.parametrize("path", sorted(glob.glob(str(EXAMPLES / "*" / "station.toml"))))
def test_a_station_written_as_a_station_file_loads_as_a_station_of_the_same_day(tmp_path, path):
    station = h2station.load(path).set("banks.hp.count", 2)
    written = tmp_path / "written.toml"
    text = station.to_toml(written)
    with warnings.catch_warnings():
        warnings.simplefilter("error", h2station.StationNote)
        again = h2station.load(written)
    used = h2station._core.relevant(station.values)
    assert [v for v, u in zip(again.values, used) if u] == [v for v, u in zip(station.values, used) if u]
    assert again.cost == station.cost and again.files.keys() == station.files.keys()
    assert again.hourly_demand() == station.hourly_demand() and written.read_text() == text


def test_a_written_station_runs_the_same_day(tmp_path):
    station = h2station.load(example("pipeline")).set("demand.scale", 1.2)
    again = h2station.load(station.to_toml(tmp_path / "station.toml") and tmp_path / "station.toml")
    first, second = (h2station.run(s, timeseries=False).files for s in (station, again))
    for name in ("hourly.csv", "fills.csv", "events.csv", "energy.csv"):
        assert first[name] == second[name], name
