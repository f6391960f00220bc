"""Runs of several days and weather by the hour from Python: the days as a DataFrame, the same files as
the command line, the run's inputs kept with the station, sweeps and the capacity search over days."""

import pickle

import pandas as pd
import pytest

import h2station
from conftest import example, run_program
from test_run import without_wall_time

DAY_COLUMNS = [
    "day", "demand_kg", "needed_kg", "dispensed_kg", "served_percent", "vehicles_to_target",
    "vehicles_below_target", "vehicles_without_gas", "deliveries", "swaps", "supplied_kg", "storage_start_kg",
    "storage_end_kg", "lowest_hp_pressure_mpa", "lowest_mp_pressure_mpa", "lowest_lp_pressure_mpa",
    "peak_gas_temperature_c", "vehicles_scheduled", "balance_error_kg", "energy_kwh",
]
HOT_AFTERNOON = [15.0] * 12 + [35.0] * 5 + [15.0] * 7


@pytest.fixture(scope="module")
def two_days():
    station = h2station.load(example("gh2-delivery")).set("day.days", 2)
    return h2station.run(station, timeseries=False)


def test_the_days_are_a_frame_whose_storage_goes_on_from_day_to_day(two_days):
    days = two_days.days
    assert list(days.columns) == DAY_COLUMNS
    assert list(days["day"]) == [1, 2]
    assert days["storage_start_kg"][1] == days["storage_end_kg"][0]
    summary = two_days.summary
    assert days["dispensed_kg"].sum() == pytest.approx(summary["dispensed_kg"], rel=1e-12)
    assert days["vehicles_scheduled"].sum() == summary["vehicles_scheduled"]
    assert days["energy_kwh"].sum() == pytest.approx(summary["energy"]["total_kwh"], rel=1e-12)
    energy = two_days.energy  # every hour of the run, each with its day
    assert len(energy) == 48 and list(energy.columns[:2]) == ["day", "hour"]
    assert energy.groupby("day")["total_kwh"].sum().tolist() == pytest.approx(days["energy_kwh"].tolist())
    assert days["storage_end_kg"].iloc[-1] == summary["storage_end_kg"]
    assert summary["days"] == 2
    assert summary["steady_state"]["last_day_held"] == bool(days["storage_end_kg"][1] >= days["storage_start_kg"][1])
    assert set(two_days.fills["day"]) == {1, 2}
    assert two_days.events["day"].between(1, 2).all()
    assert "2 days" in repr(two_days)


def test_a_run_of_days_saves_and_reads_back_the_programs_files(program, tmp_path, two_days):
    expected = run_program(program, "gh2-delivery", tmp_path / "program", "day.days=2")
    saved = two_days.save(tmp_path / "python")
    assert sorted(p.name for p in saved.iterdir()) == sorted(p.name for p in expected.iterdir() if p.name != "timeseries.csv")
    for file in ("days.csv", "fills.csv", "events.csv", "hourly.csv", "summary.json", "summary.txt"):
        assert without_wall_time({file: (saved / file).read_bytes()}) == without_wall_time(
            {file: (expected / file).read_bytes()}), file
    back = h2station.read_run(saved).days
    # days.csv prints three decimals at the least
    pd.testing.assert_frame_equal(back, two_days.days, check_dtype=False, rtol=0, atol=5e-4)


def test_one_days_folder_gives_the_days_row_of_its_summary(tmp_path):
    day = h2station.run(h2station.load(example("gh2-delivery")), timeseries=False)
    assert "days.csv" not in day.files
    read = h2station.read_run(day.save(tmp_path)).days
    pd.testing.assert_frame_equal(read, day.days, check_dtype=False, rtol=1e-12)


def test_the_runs_inputs_are_set_like_keys_and_travel_with_the_station(tmp_path):
    station = h2station.load(example("bank-only"))
    station.update({"day.days": 3, "day.ambient_c": HOT_AFTERNOON, "demand.daily_scale": [1.0, 0.5]})
    assert station.get("day.ambient_c") == HOT_AFTERNOON
    assert station.get("demand.daily_scale") == [1.0, 0.5]
    with pytest.raises(h2station.StationError, match="demand.daily_scale: the factor of day 2 is -1"):
        station.set("demand.daily_scale", [1, -1])
    assert station.get("demand.daily_scale") == [1.0, 0.5]
    # A station that travels by its values (to a worker without the file) keeps its inputs, and a
    # setting of another key keeps them too.
    copy = pickle.loads(pickle.dumps(station))
    copy._source = None
    copy.set("fill.changeover_s", 120)
    assert copy.get("day.ambient_c") == HOT_AFTERNOON and copy.get("demand.daily_scale") == [1.0, 0.5]
    days = h2station.run(copy, timeseries=False).days
    assert days["demand_kg"].tolist() == pytest.approx([404.2, 202.1, 404.2], rel=1e-12)
    weather = tmp_path / "weather.csv"
    weather.write_text("hour,ambient_c\n" + "".join(f"{h},{10 + h % 5}\n" for h in range(72)))
    copy.set("day.weather_file", str(weather))
    assert copy.get("day.weather_file") == str(weather)
    assert copy.get("day.ambient_c") == 10.0
    with pytest.raises(h2station.StationError, match="gives 72 hours; a run of 4 days needs 96"):
        copy.set("day.days", 4)


def test_a_hot_afternoon_heats_its_fills_and_shows_in_the_time_series():
    station = h2station.load(example("bank-only")).set("day.ambient_c", 15.0).set("day.start", "full")
    cool = h2station.run(station, timeseries=False).fills
    hot_run = h2station.run(station.set("day.ambient_c", HOT_AFTERNOON))
    hot = hot_run.fills
    pairs = cool.merge(hot, on=["hour", "position"], suffixes=("_cool", "_hot")).dropna(subset=["fill_hot"])
    warmer = pairs["peak_gas_temperature_c_hot"] - pairs["peak_gas_temperature_c_cool"]
    afternoon = pairs["hour"].between(12, 16)
    night = (pairs["hour"] < 12) | (pairs["hour"] >= 21)
    assert (warmer[afternoon] > 5).all() and afternoon.sum() > 10
    assert (warmer[night].abs() < 0.1).all() and night.sum() > 10
    series = hot_run.timeseries
    hour = (series["time_s"] // 3600).clip(upper=23).astype(int)
    assert (series["ambient_temperature_c"] == hour.map(lambda h: HOT_AFTERNOON[h])).all()


def test_sweeps_and_the_capacity_search_take_days():
    station = h2station.load(example("gh2-delivery")).set("day.start", "full")  # days on a storage run down
    table = h2station.sweep(station, {"day.days": [1, 3]}, workers=2)
    assert list(table["day.days"]) == [1, 3]
    assert pd.isna(table["days"][0]) and table["days"][1] == 3
    assert table["vehicles_scheduled"][1] == 3 * table["vehicles_scheduled"][0]
    assert table["steady_state.storage_trend_kg_per_day"][1] < 0
    one = h2station.largest_served_demand(station, low=0.5, high=1.1, tolerance=0.1, steps=4, workers=4)
    week = h2station.largest_served_demand(station, low=0.5, high=1.1, tolerance=0.1, steps=4, workers=4, days=3)
    assert (week.scan["day.days"] == 3).all() if "day.days" in week.scan else (week.scan["days"] == 3).all()
    # A station that serves a day on its starting storage serves less over days of a run down storage.
    assert week.scale is not None and one.scale is not None and week.scale < one.scale
    assert week.demand_kg == pytest.approx(404.2 * week.scale, rel=1e-9)  # a day's, not the run's
