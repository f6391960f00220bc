"""The sensitivity of the levelised cost: each key at its value ± the spread against days run with those
values, its order, its whole numbers and refusals, its command and its place in the report."""

import subprocess
import sys

import pandas as pd
import pytest

import h2station
from h2station.cost_search import LEVELISED_COST
from h2station.sensitivity import SENSITIVITY_COLUMNS
from conftest import example

KEYS = ["cost.rent_per_year", "cost.utilisation", "banks.hp.count", "cost.lifetime_years"]


@pytest.fixture(scope="module")
def gh2():
    return h2station.load(example("gh2-delivery"))


@pytest.fixture(scope="module")
def table(gh2):
    return h2station.sensitivity(gh2, KEYS, spread=0.2, workers=2)


def cost_with(station, overrides):
    return h2station.run(station.with_overrides(overrides), timeseries=False).summary["cost"]["levelised_cost_per_kg"]


def test_each_side_is_the_cost_of_a_day_run_with_that_value(gh2, table):
    assert list(table.columns) == list(SENSITIVITY_COLUMNS) and set(table.index) == set(KEYS)
    assert table["base"].unique().tolist() == pytest.approx([cost_with(gh2, {})])
    row = table.loc["cost.utilisation"]
    assert (row["low_value"], row["high_value"]) == pytest.approx((0.64, 0.96))
    assert row["low"] == pytest.approx(cost_with(gh2, {"cost.utilisation": 0.64}))
    assert row["high"] == pytest.approx(cost_with(gh2, {"cost.utilisation": 0.96}))
    assert row["change_low"] > 0 > row["change_high"]  # less use, dearer kg
    # The rent is a fixed yearly cost: the cost moves by the same amount either way.
    rent = table.loc["cost.rent_per_year"]
    assert rent["change_high"] == pytest.approx(-rent["change_low"]) and rent["change_high"] > 0


def test_the_largest_swing_comes_first_and_whole_numbers_stay_whole(table):
    assert table["swing"].is_monotonic_decreasing
    assert table.index[0] == "cost.utilisation"
    banks = table.loc["banks.hp.count"]
    assert (banks["base_value"], banks["low_value"], banks["high_value"]) == (3, 2, 4)  # 2.4 and 3.6, rounded
    life = table.loc["cost.lifetime_years"]
    assert (life["low_value"], life["high_value"]) == (16, 24)
    assert table["error"].isna().all()


def test_a_value_the_key_cannot_take_leaves_its_side_empty_with_the_reason(gh2):
    full = gh2.with_overrides({"cost.utilisation": 1.0, "cost.utilisation_first_year": 1.0})
    row = h2station.sensitivity(full, ["cost.utilisation"], workers=1).loc["cost.utilisation"]
    assert row["low"] == pytest.approx(cost_with(full, {"cost.utilisation": 0.8}))
    assert pd.isna(row["high"]) and "cost.utilisation: is 1.2" in row["error"]
    assert row["swing"] == pytest.approx(abs(row["change_low"]))


@pytest.mark.parametrize("keys, spread, message", [
    (["cost.utilisation"], 1.0, "spread is 1"),
    ([], 0.2, "no keys"),
    (["supply"], 0.2, "supply: is 'gh2-delivery', not a number"),
    (["cost.utilisatio"], 0.2, 'did you mean "cost.utilisation"'),
])
def test_what_cannot_be_varied_is_refused_before_any_day_runs(gh2, keys, spread, message):
    with pytest.raises(ValueError, match=message):
        h2station.sensitivity(gh2, keys, spread=spread)


def test_the_command_writes_the_table_and_its_tornado_and_the_report_adds_them(tmp_path):
    done = subprocess.run(
        [sys.executable, "-m", "h2station", "sensitivity", str(example("gh2-delivery")), "cost.discount_rate",
         "cost.demand_charge_per_kw_month", "--spread", "0.5", "--out", str(tmp_path), "--workers", "2"],
        check=True, capture_output=True, text=True)
    assert "2 keys at ±50 %; the levelised cost" in done.stdout and "moves most with cost.discount_rate" in done.stdout
    written = pd.read_csv(tmp_path / "sensitivity.csv", index_col="key")
    assert list(written.index) == ["cost.discount_rate", "cost.demand_charge_per_kw_month"]
    assert written.loc["cost.discount_rate", "low_value"] == pytest.approx(0.05)
    assert (tmp_path / "sensitivity.png").stat().st_size > 0
    run = h2station.run(h2station.load(example("gh2-delivery")), timeseries=False).save(tmp_path / "run")
    subprocess.run([sys.executable, "-m", "h2station", "report", str(run), "--sensitivity",
                    str(tmp_path / "sensitivity.csv"), "--out", str(tmp_path / "report")], check=True)
    page = (tmp_path / "report" / "report.html").read_text()
    assert "<h2>Cost</h2>" in page and "demand charge" in page and 'id="sensitivity.png"' in page
    assert "<th>cost.discount_rate</th>" in page and (tmp_path / "report" / "sensitivity.png").exists()
