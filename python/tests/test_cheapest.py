"""The cheapest station that works: its requirements, its agreement with a plain sweep of the same grid,
its order, its command; and the energy and cost a day in memory gives with it."""

import math
import pickle
import subprocess
import sys

import pandas as pd
import pytest

import h2station
from h2station.cost_search import (COST_BREAKDOWN, LEVELISED_COST, STATION_SHARE, Requirement, parse_requirement, requirement,
                                   requirements_met)
from conftest import example

# On the tube-trailer example's first day from full banks, one HP bank or one MP compressor unit leaves
# vehicles below target; the others serve everyone, at different costs. (Its steady day, the default
# start, serves no case of the grid in full: test_the_cheapest_judge_the_steady_day.)
GRID = {"banks.hp.count": [1, 2, 3], "compressors.mp.units": [1, 2]}
REQUIRE = {"vehicles_to_target_percent": ">= 100", "safety.over_temperature_fills": "== 0"}


@pytest.fixture(scope="module")
def gh2():
    return h2station.load(example("gh2-delivery")).with_overrides({"day.start": "full"})


@pytest.fixture(scope="module")
def grid_sweep(gh2):
    return h2station.sweep(gh2, GRID)


@pytest.fixture(scope="module")
def found(gh2):
    return h2station.cheapest(gh2, GRID, require=REQUIRE)


def test_the_cheapest_are_the_sweeps_cases_that_meet_every_requirement_in_order_of_cost(grid_sweep, found):
    met = grid_sweep[(grid_sweep["vehicles_to_target_percent"] >= 100)
                     & (grid_sweep["safety.over_temperature_fills"] == 0) & grid_sweep["error"].isna()]
    assert 0 < len(met) < len(grid_sweep)  # the grid holds both
    expected = met.sort_values(LEVELISED_COST, kind="stable")
    assert list(found.index) == list(expected.index)
    figures = [c for c in grid_sweep.columns if not c.startswith("wall_time")]
    pd.testing.assert_frame_equal(found[figures], expected[figures])
    assert found[LEVELISED_COST].is_monotonic_increasing
    assert (found["vehicles_to_target_percent"] >= 100).all()


def test_each_row_leads_with_its_case_its_cost_and_the_cost_breakdown_that_adds_up_to_it(found):
    assert list(found.columns[:12]) == ["banks.hp.count", "compressors.mp.units", LEVELISED_COST, STATION_SHARE,
                                        *COST_BREAKDOWN, "vehicles_to_target_percent",
                                        "safety.over_temperature_fills"]
    total = found[list(COST_BREAKDOWN)].sum(axis=1)
    assert (total - found[LEVELISED_COST]).abs().max() < 1e-9
    station = found[[f"cost.breakdown_per_kg.{part}" for part in
                     ("capital", "replacements", "fixed_operation", "electricity")]].sum(axis=1)
    assert (station - found[STATION_SHARE]).abs().max() < 1e-9


def test_without_requirements_a_station_works_when_its_day_passes(gh2, grid_sweep):
    passing = h2station.cheapest(gh2, GRID)
    assert set(passing.index) == set(grid_sweep.index[grid_sweep["passed"] == True])  # noqa: E712
    assert passing["passed"].all()


def test_the_cheapest_judge_the_steady_day_and_a_pick_holds_for_a_week_from_full():
    pipeline = h2station.load(example("pipeline"))
    table = h2station.cheapest(pipeline, {"banks.volume_scale": [0.6, 1.0]})
    assert len(table) > 0 and (table["start.mode"] == "periodic").all() and table["start.converged"].all()
    pick = table.iloc[0]
    week = pipeline.with_overrides({"banks.volume_scale": float(pick["banks.volume_scale"]), "day.days": 7,
                                    "day.start": "full"})
    assert h2station.run(week, timeseries=False).passed


def test_a_threshold_among_the_requirements_judges_every_case_with_it(gh2):
    slow = {"banks.hp.count": [1]}
    assert h2station.cheapest(gh2, slow).empty  # one HP bank fails the fill time (and the vehicles)
    relaxed = h2station.cheapest(gh2, slow, require=["verdict.max_fill_time_s = 3600",
                                                      "verdict.min_vehicles_to_target_percent = 70"])
    assert len(relaxed) == 1 and relaxed["passed"].all()
    assert relaxed["verdict.thresholds.fill_time_p95_s"].tolist() == [3600]


def test_a_case_that_cannot_run_is_never_among_the_cheapest(gh2):
    table = h2station.cheapest(gh2, [{"banks.hp.count": 3}, {"banks.hp.count": -1}], require={"passed": True})
    assert list(table.index) == [0]


@pytest.mark.parametrize(
    "figure, condition, expected",
    [("served_percent", ">= 99.5", Requirement("served_percent", ">=", 99.5)),
     ("safety.over_pressure_fills", "==0", Requirement("safety.over_pressure_fills", "==", 0)),
     ("fill_duration_s.max", ("<", 300), Requirement("fill_duration_s.max", "<", 300)),
     ("passed", True, Requirement("passed", "==", True)),
     ("supply.mode", '!= "none"', Requirement("supply.mode", "!=", "none"))],
)
def test_a_condition_is_an_operator_and_a_value(figure, condition, expected):
    assert requirement(figure, condition) == expected


@pytest.mark.parametrize("condition", [100, "about 100", "=> 100", ">=", ("~", 1), None])
def test_a_condition_without_an_operator_and_a_value_is_refused_before_any_day_runs(gh2, condition):
    with pytest.raises(ValueError, match="served_percent: the requirement"):
        h2station.cheapest(gh2, GRID, require={"served_percent": condition})


@pytest.mark.parametrize(
    "text, expected",
    [("vehicles_to_target_percent >= 100", Requirement("vehicles_to_target_percent", ">=", 100)),
     ("fill_duration_s.max<=240.5", Requirement("fill_duration_s.max", "<=", 240.5)),
     ("passed == true", Requirement("passed", "==", True))],
)
def test_a_requirement_is_written_figure_operator_value(text, expected):
    assert parse_requirement(text) == expected


@pytest.mark.parametrize("text", ["served_percent", ">= 100", ""])
def test_a_requirement_without_its_figure_or_operator_is_refused(text):
    with pytest.raises(ValueError, match="FIGURE OP VALUE"):
        parse_requirement(text)


def test_a_figure_no_case_has_is_named_with_the_nearest_ones(grid_sweep):
    with pytest.raises(ValueError, match=r"vehicles_to_target \(did you mean [^)]*vehicles_to_target_percent"):
        requirements_met(grid_sweep, {"vehicles_to_target": ">= 100"})


def test_a_missing_figure_never_meets_a_requirement():
    table = pd.DataFrame({"peak_gas_temperature_c": [80.0, None, math.nan, 90.0], "error": [None] * 4})
    assert requirements_met(table, ["peak_gas_temperature_c <= 85"]).tolist() == [True, False, False, False]


def test_the_cheapest_command_writes_its_table_in_order(tmp_path):
    grid = tmp_path / "grid.toml"
    grid.write_text('[grid]\n"banks.hp.count" = [1, 3]\n"day.start" = ["full"]\n'
                    '[require]\nvehicles_to_target_percent = ">= 100"\n')
    done = subprocess.run(
        [sys.executable, "-m", "h2station", "cheapest", str(example("gh2-delivery")), str(grid),
         "--require", "safety.over_temperature_fills == 0", "--out", str(tmp_path), "--workers", "2"],
        check=True, capture_output=True, text=True)
    assert "1 of 2 cases meet every requirement; the cheapest is case 1 at" in done.stdout
    written = pd.read_csv(tmp_path / "cheapest.csv", index_col="case")
    assert list(written.index) == [1] and written["banks.hp.count"].tolist() == [3]
    assert list(written.columns[:3]) == ["banks.hp.count", "day.start", LEVELISED_COST]


def test_the_command_refuses_a_requirement_it_cannot_read(tmp_path):
    grid = tmp_path / "grid.toml"
    grid.write_text('[grid]\n"banks.hp.count" = [3]\n')
    done = subprocess.run([sys.executable, "-m", "h2station", "cheapest", str(example("gh2-delivery")), str(grid),
                           "--require", "cheap"], capture_output=True, text=True)
    assert done.returncode == 2 and "FIGURE OP VALUE" in done.stderr
    assert not (tmp_path / "cheapest.csv").exists()


# -- the energy and cost of a day in memory ------------------------------------------------------

def test_a_days_energy_by_hour_adds_up_to_its_summary(gh2):
    day = h2station.run(gh2)
    energy = day.energy
    assert len(energy) == 24 and energy["hour"].tolist() == list(range(24))
    summary = day.summary["energy"]
    for column in ("hp_compressor_kwh", "mp_compressor_kwh", "precooling_kwh", "total_kwh"):
        assert energy[column].sum() == pytest.approx(summary[column], rel=1e-12)
    assert summary["kwh_per_kg_dispensed"] == pytest.approx(summary["total_kwh"] / day.summary["dispensed_kg"])


def test_the_compressor_power_of_every_step_adds_up_to_the_compression_energy(gh2):
    day = h2station.run(gh2)
    power = day.power
    assert list(power.columns) == ["time_s", "hp_compressor_kw", "mp_compressor_kw"]
    assert power["time_s"].iloc[0] == 1.0 and power["time_s"].is_monotonic_increasing
    summary = day.summary["energy"]
    assert power["hp_compressor_kw"].sum() / 3600 == pytest.approx(summary["hp_compressor_kwh"], rel=1e-9)
    assert power["mp_compressor_kw"].sum() / 3600 == pytest.approx(summary["mp_compressor_kwh"], rel=1e-9)
    assert (power["hp_compressor_kw"] >= 0).all() and power["hp_compressor_kw"].max() > 0


def test_the_power_is_kept_only_with_the_time_series(gh2, tmp_path):
    quick = h2station.run(gh2, timeseries=False)
    with pytest.raises(ValueError, match="timeseries=True"):
        quick.power
    saved = h2station.read_run(h2station.run(gh2).save(tmp_path))
    with pytest.raises(ValueError, match="timeseries=True"):
        saved.power
    pd.testing.assert_frame_equal(saved.energy, quick.energy, atol=5e-7, rtol=0)  # the file prints six decimals


def test_a_cost_figure_set_on_the_station_prices_its_day(gh2):
    dearer = h2station.run(gh2.with_overrides({"cost.hydrogen_per_kg.gh2": 10.0}), timeseries=False).summary["cost"]
    plain = h2station.run(gh2, timeseries=False).summary["cost"]
    # Per kg needed: the kg bought are those dispensed.
    share = plain["per_day"]["dispensed_kg"] / plain["per_day"]["needed_kg"]
    assert dearer["parts_per_kg"]["hydrogen_bought"] == pytest.approx(10.0 * share)
    assert plain["parts_per_kg"]["hydrogen_bought"] == pytest.approx(7.0 * share)
    assert dearer["levelised_cost_per_kg"] - plain["levelised_cost_per_kg"] == pytest.approx(3.0 * share)
    assert dearer["capital"] == plain["capital"]


def test_a_stations_cost_figures_travel_with_it_into_every_case(gh2):
    dearer = gh2.with_overrides({"cost.hydrogen_per_kg.gh2": 10.0})
    assert pickle.loads(pickle.dumps(dearer)) == dearer != gh2
    table = h2station.sweep(dearer, [{"banks.hp.count": 3}, {"cost.dispenser_each": 0.0}])
    assert (table["cost.per_day.hydrogen"] / table["cost.per_day.hydrogen_bought_kg"]).tolist() == \
        pytest.approx([10.0, 10.0])
    assert table["cost.capital_by_component.dispensers"].tolist()[1] == 0.0


@pytest.mark.parametrize(
    "key, value, message",
    [("cost.discount_rate", -0.1, "--set: cost.discount_rate: is -0.1; it must be at least 0 and at most 1"),
     ("cost.lifetime_years", 0, "--set: cost.lifetime_years: is 0 years; it must be at least 1"),
     ("cost.dispenser_each", -5, "--set: cost.dispenser_each: is -5; it must be at least 0"),
     ("compressors.hp.motor_efficiency", 1.5, "--set: compressors.hp.motor_efficiency: is 1.5; it must be above 0")],
)
def test_a_bad_cost_or_energy_figure_raises_its_line(gh2, key, value, message):
    with pytest.raises(h2station.StationError) as raised:
        gh2.with_overrides({key: value})
    assert raised.value.messages[0].startswith(message)
