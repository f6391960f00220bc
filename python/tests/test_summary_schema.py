"""summary.json against its JSON Schema (schemas/summary.schema.json): every example's day and a day
that fails its verdict follow it, and what is no summary does not."""

import copy
import json

import jsonschema
import pytest

import h2station
from conftest import EXAMPLES, ROOT, example

SCHEMA = json.loads((ROOT / "schemas" / "summary.schema.json").read_text(encoding="utf-8"))
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def test_the_schema_is_a_schema():
    jsonschema.Draft202012Validator.check_schema(SCHEMA)


@pytest.mark.parametrize("name", sorted(p.parent.name for p in EXAMPLES.glob("*/station.toml")))
def test_every_examples_summary_follows_the_schema(name):
    summary = h2station.run(h2station.load(example(name)), timeseries=False).summary
    VALIDATOR.validate(summary)
    assert summary["schema_version"] == 3


def test_a_failed_verdict_follows_the_schema():
    station = h2station.load(example("gh2-delivery"))
    station.set("banks.hp.count", 1)
    summary = h2station.run(station, timeseries=False).summary
    VALIDATOR.validate(summary)
    verdict = summary["verdict"]
    assert not verdict["passed"]
    assert [r["criterion"] for r in verdict["reasons"]] == ["vehicles_to_target_percent", "fill_time_p95_s"]
    for reason in verdict["reasons"]:  # each names its figure and threshold, as the judge compared them
        assert reason["figure"] == verdict["figures"][reason["criterion"]]
        assert reason["threshold"] == verdict["thresholds"][reason["criterion"]]
    assert verdict["reasons"][0]["figure"] == summary["vehicles_to_target_percent"] < 100


def _without(summary, key):
    del summary[key]


@pytest.mark.parametrize("change", [
    lambda s: _without(s, "verdict"),
    lambda s: s.update(schema_version=1),
    lambda s: s.update(unknown_key=1),
    lambda s: s["verdict"].update(passed="yes"),
    lambda s: s["verdict"]["reasons"].append({"criterion": "vehicles_below_target", "threshold": 0, "figure": 1,
                                              "text": ""}),
    lambda s: s.update(vehicles_to_target_percent=101),
    lambda s: s["hours"].pop(),
    lambda s: s["supply"].update(mode="teleport"),
    lambda s: s["lowest_bank_pressure_mpa"].update(HP={"pressure_mpa": 1.0}),
], ids=["no verdict", "old version", "unknown key", "passed not a flag", "reason of no criterion",
        "share above 100", "23 hours", "unknown supply", "incomplete bank"])
def test_the_schema_refuses_what_is_no_summary(bank_only_day, change):
    summary = copy.deepcopy(bank_only_day.summary)
    VALIDATOR.validate(summary)
    change(summary)
    with pytest.raises(jsonschema.ValidationError):
        VALIDATOR.validate(summary)


def test_a_day_outside_its_fill_protocol_follows_the_schema():
    station = h2station.load(example("bank-only")).update({
        "fill.protocol": "table", "fill.protocol_table": str(ROOT / "data" / "fill-protocols" / "h70-precool-40.csv"),
        "day.ambient_c": 45.0})
    summary = h2station.run(station, timeseries=False).summary
    VALIDATOR.validate(summary)
    assert {vehicle["end_reason"] for vehicle in summary["unserved_vehicles"]} == {"outside-protocol"}
    assert summary["dispensed_kg"] == 0
