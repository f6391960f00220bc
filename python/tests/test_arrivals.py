"""Stations with arrivals from Python: their keys, their fills with dispensers, arrivals and waits, the
queue in every sweep row, and the largest demand a service level allows."""

import pickle

import pandas as pd
import pytest

import h2station
from conftest import example, run_program
from test_run import PROGRAM_FILES, without_wall_time


@pytest.fixture(scope="module")
def arrivals():
    return h2station.load(example("arrivals"))


@pytest.fixture(scope="module")
def arrivals_day(arrivals):
    return h2station.run(arrivals)


def bank_only_with_list(tmp_path, lines, **arrivals_keys):
    """The bank-only example with an arrival list of `lines` beside it (and more [arrivals] keys)."""
    (tmp_path / "arrivals.csv").write_text("arrival_s\n" + "".join(f"{line}\n" for line in lines))
    extra = "".join(f"{key} = {value}\n" for key, value in arrivals_keys.items())
    station = tmp_path / "station.toml"
    station.write_text(example("bank-only").read_text() + f'\n[arrivals]\nfile = "arrivals.csv"\n{extra}')
    return h2station.load(station)


def test_the_day_in_python_is_the_programs(program, tmp_path, arrivals_day):
    expected = run_program(program, "arrivals", tmp_path / "program")
    saved = arrivals_day.save(tmp_path / "python")
    for file in PROGRAM_FILES:
        assert without_wall_time({file: (saved / file).read_bytes()}) == without_wall_time(
            {file: (expected / file).read_bytes()}
        ), file


def test_fills_name_the_dispenser_the_arrival_and_the_wait(arrivals_day):
    fills = arrivals_day.fills
    columns = list(fills.columns)
    assert columns[:6] == ["fill", "dispenser", "hour", "position", "arrival_s", "wait_s"]
    assert str(fills["dispenser"].dtype) == "Int64"
    connected = fills[fills["fill"].notna()]
    assert set(connected["dispenser"]) <= {1, 2, 3, 4}
    assert (connected["start_s"] == connected["arrival_s"] + connected["wait_s"]).all()
    left = fills[fills["fill"].isna()]
    assert left["dispenser"].isna().all()
    assert set(left["end_reason"]) <= {"balked", "left-queue", "not-connected"}
    assert (left["end_reason"] == "balked").sum() == arrivals_day.summary["queue"]["vehicles_balked"]
    # The same table read back from the run's files.
    read = h2station.Result({"fills.csv": arrivals_day.files["fills.csv"]}, summary=arrivals_day.summary).fills
    pd.testing.assert_frame_equal(read, fills, check_exact=False, atol=5e-2)


def test_the_time_series_shows_the_queue_and_every_dispenser(arrivals_day):
    series = arrivals_day.timeseries
    for d in range(1, 5):
        for column in ("hose_pressure_mpa", "flow_g_per_s", "vehicle_pressure_mpa", "vehicle_temperature_c",
                       "vehicle_soc_percent"):
            assert f"d{d}_{column}" in series
    assert "hose_pressure_mpa" not in series
    assert series["queue_length"].dtype == "int64"
    assert series["queue_length"].max() == arrivals_day.summary["queue"]["max_queue_length"]
    flows = sum(series[f"d{d}_flow_g_per_s"] for d in range(1, 5))
    assert (series["mass_flow_g_per_s"] - flows).abs().max() < 1e-9


def test_the_arrival_keys_set_and_travel_with_the_station(arrivals, tmp_path):
    assert arrivals.get("arrivals.generate") == "poisson"
    assert arrivals.get("arrivals.arrival_soc_percent") == [5.0, 35.0]
    assert arrivals.get("arrivals.file") is None
    narrower = arrivals.with_overrides({"arrivals.arrival_soc_percent": [20, 30], "arrivals.max_queue": 0})
    assert narrower.get("arrivals.arrival_soc_percent") == [20.0, 30.0]
    # A setting of another key keeps the range.
    assert narrower.with_overrides({"arrivals.seed": 5}).get("arrivals.arrival_soc_percent") == [20.0, 30.0]
    day = h2station.run(narrower, timeseries=False)
    assert day.summary["queue"]["max_queue_length"] == 0
    soc = day.fills["initial_soc_percent"]
    assert soc.min() >= 20.0 - 1e-9 and soc.max() < 30.0
    assert pickle.loads(pickle.dumps(narrower)) == narrower
    with pytest.raises(h2station.StationError, match="arrivals.arrival_soc_percent: is \\[30, 20\\] %"):
        arrivals.set("arrivals.arrival_soc_percent", [30, 20])


def test_a_station_carries_its_arrival_list(tmp_path):
    station = bank_only_with_list(tmp_path, [100, 100, 200], max_queue=0)
    assert station.get("arrivals.file").endswith("arrivals.csv")
    (tmp_path / "arrivals.csv").unlink()  # the station holds what the list held
    moved = pickle.loads(pickle.dumps(station)).with_overrides({"dispensers.count": 2})
    fills = h2station.run(moved, timeseries=False).fills
    assert list(fills["arrival_s"]) == [100.0, 100.0, 200.0]
    assert list(fills["dispenser"].fillna(0)) == [1, 2, 0]  # the third finds both busy and no room to wait
    assert fills["end_reason"].iloc[2] == "balked"


def test_every_sweep_row_has_the_queue_figures(arrivals):
    table = h2station.sweep(arrivals, {"arrivals.max_queue": [0, 6]}, workers=2)
    assert table["error"].isna().all()
    for column in ("queue.wait_s.p95", "queue.vehicles_balked", "queue.vehicles_left_queue",
                   "queue.max_queue_length", "queue.busiest_hour.fills", "queue.dispenser_utilisation_percent.4"):
        assert column in table
    assert table.loc[0, "queue.max_queue_length"] == 0
    assert table.loc[0, "queue.vehicles_balked"] > table.loc[1, "queue.vehicles_balked"]


def test_a_service_level_decides_a_row_by_the_verdicts_judge():
    # A row's figures, and the thresholds of its station's [verdict] (no wait limit of its own).
    row = {"queue.wait_s.p95": 250.0, "passed": True, "error": None,
           "verdict.figures.wait_p95_s": 250.0, "verdict.figures.vehicles_turned_away": 0,
           "verdict.figures.vehicles_to_target_percent": 100.0, "verdict.figures.fill_time_p95_s": 200.0,
           "verdict.thresholds.vehicles_to_target_percent": 100.0, "verdict.thresholds.fill_time_p95_s": 300.0,
           "verdict.thresholds.wait_p95_s": None}
    level = h2station.ServiceLevel(wait_p95_s=300)
    cases = [
        ({}, True),
        ({"verdict.figures.wait_p95_s": 301.0}, False),
        ({"verdict.figures.vehicles_turned_away": 1}, False),
        ({"verdict.figures.vehicles_to_target_percent": 90.0}, False),  # the station's verdict holds too
        ({"verdict.figures.fill_time_p95_s": 400.0}, False),
        ({"error": "timed out"}, False),
    ]
    for change, expected in cases:
        assert level({**row, **change}) is expected, change
    assert h2station.ServiceLevel(wait_p95_s=300, turned_away=2)({**row, "verdict.figures.vehicles_turned_away": 2})
    assert h2station.ServiceLevel(fill_time_p95_s=450)({**row, "verdict.figures.fill_time_p95_s": 400.0})
    reasons = h2station.sweeps.judge({**row, "verdict.figures.wait_p95_s": 301.0}, level.thresholds())["reasons"]
    assert [r["text"] for r in reasons] == ["wait p95 301 s above 300 s"]
    with pytest.raises(h2station.StationError, match="needs a station with arrivals"):
        level({"passed": True})


def test_a_service_level_and_the_stations_own_verdict_give_the_same_capacity(arrivals):
    # One judge decides both; the full start keeps the search to one day a case.
    arrivals = arrivals.with_overrides({"day.start": "full"})
    kwargs = dict(low=0.3, high=1.2, tolerance=0.15, steps=4, workers=4)
    by_level = h2station.largest_served_demand(arrivals, condition=h2station.ServiceLevel(wait_p95_s=300), **kwargs)
    by_station = h2station.largest_served_demand(arrivals.with_overrides({"verdict.max_wait_p95_s": 300}), **kwargs)
    assert by_level.scale is not None and by_level.bracket[1] - by_level.bracket[0] <= 0.15
    assert by_level.scale == by_station.scale and by_level.bracket == by_station.bracket
    assert by_level.scan["served"].tolist() == by_station.scan["served"].tolist()
    scan = by_level.scan
    assert scan["served"].tolist() == [h2station.ServiceLevel(wait_p95_s=300)(row) for _, row in scan.iterrows()]
    at = scan[scan["demand.scale"] == by_level.scale].iloc[0]
    assert at["queue.wait_s.p95"] <= 300 and at["queue.vehicles_balked"] + at["queue.vehicles_left_queue"] == 0


def test_an_arrival_list_has_no_demand_to_scale(tmp_path):
    with pytest.raises(h2station.StationError, match="arrivals.file: the arrival list fixes the run's vehicles"):
        h2station.largest_served_demand(bank_only_with_list(tmp_path, [100]))
