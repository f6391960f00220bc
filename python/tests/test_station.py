"""Loading stations, reading and changing them by key, and their checks."""

import os
import pickle
import shutil

import pytest

import h2station
from conftest import EXAMPLES, FIXTURES, ROOT, example, run_program
from h2station.station import _read_input, _toml_value

LINER = {"thickness_m": 0.004, "density_kg_per_m3": 2700.0, "heat_capacity_j_per_kgk": 900.0,
         "conductivity_w_per_mk": 167.0, "nodes": 20}
SHELL = {"thickness_m": 0.015, "density_kg_per_m3": 1500.0, "heat_capacity_j_per_kgk": 1494.0,
         "conductivity_w_per_mk": 1.0, "nodes": 40}
PROTOCOL_TABLE = ROOT / "data" / "fill-protocols" / "h70-precool-40.csv"


def test_station_file_paths_file_and_parameter_file_give_the_same_values():
    from_file = h2station.load(example("gh2-delivery"))
    from_paths = h2station.load(EXAMPLES / "gh2-delivery" / "paths.txt")
    from_parameters = h2station.load(EXAMPLES / "gh2-delivery" / "station.txt")
    assert from_file.values == from_paths.values == from_parameters.values
    assert from_file.hourly_demand() == from_paths.hourly_demand()
    assert from_file == from_parameters  # the package's tables: the paths file names a directory
    assert from_file.name == "gh2-delivery"


def test_a_station_file_reads_its_demand_profile():
    station = h2station.load(example("pipeline"))
    assert station.get("demand.source") == "profile"
    profile = (EXAMPLES / "pipeline" / "demand.csv").read_text().splitlines()
    hour, kg = next(line for line in profile if line[:1].isdigit()).split(",")[:2]
    assert station.hourly_demand()[int(hour)] == pytest.approx(float(kg))


def test_a_file_a_station_carries_is_read_only_while_it_is_a_regular_file(tmp_path):
    # The reader accepted the file; what lies there when the station takes its bytes is checked again.
    pipe = tmp_path / "demand.csv"
    os.mkfifo(pipe)
    with pytest.raises(h2station.StationError, match="not a regular file"):
        _read_input(str(pipe))  # at once: a pipe without a writer is never waited on
    pipe.unlink()
    pipe.write_text("hour,kg\n3,20\n")
    assert _read_input(str(pipe)) == b"hour,kg\n3,20\n"


def test_a_profile_demand_without_a_profile_is_refused():
    with pytest.raises(h2station.StationError, match="demand.source"):
        h2station.load(FIXTURES / "pipeline.txt").hourly_demand()


@pytest.mark.parametrize(
    "key, value",
    [("banks.hp.count", 3), ("supply", "pipeline"), ("vehicle.tank_class", "H35"),
     ("banks.refill_while_dispensing", True), ("fill.target_soc_percent", 90.5),
     ("demand.scale", 1.5), ("demand.hourly_kg", [1.0] * 24), ("demand.daily_kg", 600.0),
     ("banks.volume_scale", 2.0), ("vehicle.inner_diameter_m", 0.36), ("vehicle.heat_transfer", "woodfield"),
     ("fill.stop_at_limits", True), ("vehicle.layers", [LINER, SHELL]),
     ("fill.chiller_cop", 2.5), ("cost.currency", "EUR"), ("cost.dispenser_each", 120000.0),
     ("cost.electricity_per_kwh", [0.1] * 12 + [0.3] * 12)],
)
@pytest.mark.parametrize("form", ["station.toml", "station.txt"])
def test_set_then_get_gives_the_value_back(form, key, value):
    loaded = h2station.load(EXAMPLES / "bank-only" / form)
    station = loaded.copy().set(key, value)
    assert station.get(key) == value
    assert loaded.get(key) != value
    # The other keys keep their values; the demand keys keep each other.
    others = [k for k in h2station.keys() if k != key]
    assert [station.get(k) for k in others] == [loaded.get(k) for k in others]


@pytest.mark.parametrize(
    "key, value, message",
    [("banks.hp.count", 2.5, "--set: banks.hp.count: must be a whole number, not the number 2.5"),
     ("banks.hp.count", -1, "--set: banks.hp.count: is -1; it must be at least 0 and at most 250"),
     ("supply", "hydrogen", '--set: supply: is "hydrogen", which is not one of "none"'),
     ("banks.hp.dispensing", "yes", '--set: banks.hp.dispensing: must be true or false, not the text "yes"'),
     ("fill.target_soc_percent", 150.0, "--set: fill.target_soc_percent: is 150 %; it must be"),
     ("fill.target_soc_percent", "high", '--set: fill.target_soc_percent: must be a number in %, not the text'),
     ("banks.hp.cont", 1, "--set: banks.hp.cont: unknown key; did you mean banks.hp.count?"),
     ("demand.scale", -1.0, "--set: demand.scale: is -1; it must be at least 0"),
     ("demand.scale", 1e308, "--set: demand.scale: is 1e+308: the demand of hour 0 (2 kg) scaled by it is not"),
     ("demand.daily_kg", 1e9, "--set: demand.daily_kg: gives a demand the day cannot schedule: hour 0 needs"),
     ("banks.volume_scale", 0, "--set: banks.volume_scale: is 0; it must be above 0"),
     ("fill.chiller_cop", 0, "--set: fill.chiller_cop: is 0; it must be above 0"),
     ("cost.discount_rate", 2, "--set: cost.discount_rate: is 2; it must be at least 0 and at most 1"),
     ("cost.electricity_per_kwh", [0.1, 0.2], "--set: cost.electricity_per_kwh: holds 2 values; it must hold 24")],
)
@pytest.mark.parametrize("form", ["station.toml", "station.txt"])
def test_a_bad_value_raises_and_leaves_the_station_unchanged(form, key, value, message):
    # A station read from its station file and one read from its parameter file are checked alike.
    loaded = h2station.load(EXAMPLES / "bank-only" / form)
    station = loaded.copy()
    with pytest.raises(h2station.StationError) as raised:
        station.set(key, value)
    assert raised.value.messages[0].startswith(message)
    assert station == loaded


def test_a_setting_that_makes_a_given_value_relevant_names_where_the_value_came_from():
    station = h2station.load(EXAMPLES / "bank-only" / "station.txt")
    station.set("gh2.trigger_level_percent", 500)  # no GH2 supply: not checked
    with pytest.raises(h2station.StationError) as raised:
        station.set("supply", "gh2-delivery")
    place = str(EXAMPLES / "bank-only" / "station.txt")
    assert f"{place}: gh2.trigger_level_percent: is 500" in "\n".join(raised.value.messages)


def test_update_sets_all_or_nothing(bank_only):
    station = bank_only.copy()
    with pytest.raises(h2station.StationError):
        station.update({"banks.hp.count": 4, "fill.target_soc_percent": 500})
    assert station == bank_only
    assert station.update({"banks.hp.count": 4}).get("banks.hp.count") == 4


def test_a_relevant_value_out_of_range_is_caught_when_its_supply_is_chosen(bank_only):
    station = bank_only.copy()
    station.set("gh2.trigger_level_percent", 500)  # no GH2 supply: not checked
    with pytest.raises(h2station.StationError, match="gh2.trigger_level_percent: is 500"):
        station.set("supply", "gh2-delivery")


def test_a_station_pickles_to_an_equal_station(bank_only):
    station = bank_only.with_overrides({"demand.scale": 2.0})
    assert pickle.loads(pickle.dumps(station)) == station


def test_parameter_text_reads_back_as_the_same_station(bank_only, tmp_path):
    path = tmp_path / "station.txt"
    path.write_text(bank_only.with_overrides({"banks.lp.volume_m3": 0.123}).parameter_text())
    assert h2station.load(path).values == bank_only.with_overrides({"banks.lp.volume_m3": 0.123}).values


def test_a_daily_demand_is_refused_beside_a_demand_scale_whichever_is_set_first(bank_only):
    for first, second in [({"demand.scale": 2.0}, {"demand.daily_kg": 600}),
                          ({"demand.daily_kg": 600}, {"demand.scale": 2.0})]:
        station = bank_only.with_overrides(first)
        with pytest.raises(h2station.StationError, match="demand.daily_kg: is given together with demand.scale"):
            station.set(*next(iter(second.items())))
        assert station == bank_only.with_overrides(first)


def test_the_keys_of_the_station_file_alone_have_no_position_and_take_their_defaults():
    alone = [info for info in h2station.PARAMETERS if info["position"] is None]
    assert [info["key"] for info in alone][:3] == ["demand.scale", "demand.daily_kg", "banks.volume_scale"]
    assert [info["position"] for info in h2station.PARAMETERS[:67]] == list(range(67))
    station = h2station.load(EXAMPLES / "bank-only" / "station.txt")
    assert [station.get(info["key"]) for info in alone][:3] == [1.0, None, 1.0]
    assert len(station.values) == len(h2station.PARAMETERS)
    assert station.parameter_text().count("\n") == 67


def test_a_daily_demand_and_a_volume_scale_reach_the_day(bank_only):
    station = bank_only.with_overrides({"demand.daily_kg": 150, "banks.volume_scale": 2})
    assert sum(station.hourly_demand()) == 150
    scaled = h2station.run(station, timeseries=False).summary
    plain = h2station.run(bank_only, timeseries=False).summary
    assert scaled["demand_kg"] == pytest.approx(150, rel=1e-12)
    assert scaled["storage_start_kg"] == pytest.approx(2 * plain["storage_start_kg"], rel=1e-12)


def test_a_station_pickled_with_its_scale_beside_the_67_values_reads_back(bank_only):
    state = bank_only.__getstate__()
    state["values"] = state["values"][:67]
    state["demand_scale"] = 2.0
    station = h2station.Station.__new__(h2station.Station)
    station.__setstate__(state)
    assert station == bank_only.with_overrides({"demand.scale": 2.0})


def test_keys_cover_the_parameter_table_and_the_demand_keys():
    table = [info["key"] for info in h2station.PARAMETERS]
    assert h2station.keys()[: len(table)] == table
    assert {"demand.scale", "demand.daily_kg", "banks.volume_scale", "demand.hourly_kg"} <= set(h2station.keys())


@pytest.mark.parametrize("load", [h2station.load, h2station.run])
@pytest.mark.parametrize("name", ["missing.toml", "missing.txt"])
def test_a_missing_file_raises_file_not_found(load, name):
    with pytest.raises(FileNotFoundError) as raised:
        load(EXAMPLES / name)
    assert raised.value.filename == str(EXAMPLES / name)


def test_a_file_that_is_no_station_is_refused():
    with pytest.raises(h2station.StationError, match="a parameter file needs 67 numbers; 0 found"):
        h2station.load(EXAMPLES.parent / "README.md")


def test_a_loaded_station_never_reads_its_files_again(tmp_path):
    shutil.copytree(EXAMPLES / "pipeline", tmp_path / "pipeline")
    station = h2station.load(tmp_path / "pipeline" / "station.toml")
    demand = station.hourly_demand()
    file_text = (tmp_path / "pipeline" / "station.toml").read_text()
    (tmp_path / "pipeline" / "station.toml").write_text(file_text.replace("count = 3", "count = 1"))
    (tmp_path / "pipeline" / "demand.csv").write_text("0,1\n")
    banks = station.get("banks.hp.count")
    assert station.copy().set("dispensers.count", 2).hourly_demand() == demand
    swept = h2station.sweep(station, [{"dispensers.count": 1}, {"demand.scale": 1.0}])
    alone = h2station.run(station, timeseries=False).summary
    assert swept["error"].isna().all()
    for figure in ("demand_kg", "storage_start_kg"):  # the loaded profile and banks
        assert swept[figure].tolist() == [alone[figure]] * 2
    assert station.with_overrides({"demand.scale": 1.0}).get("banks.hp.count") == banks
    shutil.rmtree(tmp_path / "pipeline")  # nor needs them
    assert pickle.loads(pickle.dumps(station)).set("demand.scale", 2.0).hourly_demand() == [2 * kg for kg in demand]


def test_a_setting_that_names_a_new_file_reads_it_then(tmp_path, monkeypatch):
    (tmp_path / "other.csv").write_text("".join(f"{hour},2\n" for hour in range(24)))
    monkeypatch.chdir(tmp_path)
    station = h2station.load(example("pipeline")).set("demand.file", "other.csv")
    (tmp_path / "other.csv").unlink()
    assert station.hourly_demand() == [2.0] * 24
    assert station.files == {"demand.file": str(tmp_path / "other.csv")}
    assert station.copy().set("banks.hp.count", 2).hourly_demand() == [2.0] * 24


def test_a_station_knows_what_was_set_and_what_differs_from_the_defaults():
    station = h2station.load(example("gh2-delivery"))
    assert station.settings == {} and station.source == str(example("gh2-delivery"))
    station.set("banks.hp.count", 1).update({"dispensers.count": 2, "banks.volume_scale": 1.5})
    station.set("banks.hp.count", 2)
    assert station.settings == {"dispensers.count": 2, "banks.volume_scale": 1.5, "banks.hp.count": 2}
    differs = station.differs_from_defaults()
    assert differs["banks.volume_scale"] == (1.5, 1.0) and differs["compressors.hp.units"] == (2, 0)
    assert "banks.hp.count" not in differs  # a key without a default
    assert "swap.trailer_count" not in differs  # a key the station does not use
    assert all(value != default for value, default in differs.values())


def test_the_html_repr_shows_the_station_and_its_settings(bank_only):
    page = bank_only.with_overrides({"banks.hp.count": 4})._repr_html_()
    assert "<table>" in page and "4 × " in page and "set: banks.hp.count" in page


def test_the_repr_shows_the_supply_and_banks(bank_only):
    assert repr(bank_only).startswith("<Station bank-only · supply none · base · banks 2/2/3 HP/MP/LP")


@pytest.mark.parametrize("name", [n for n in h2station.__all__ if callable(getattr(h2station, n))])
def test_everything_public_has_its_own_docstring(name):
    value = getattr(h2station, name)
    assert value.__doc__ and value.__doc__ != type.__doc__
    for member in vars(value).values() if isinstance(value, type) else ():
        if callable(member) and not getattr(member, "__name__", "_").startswith("_"):
            assert member.__doc__, member


@pytest.mark.parametrize(
    "key, value",
    [("banks.hp.count", -1), ("supply", "trailer"), ("fill.target_soc_percent", 120), ("banks.hp.colour", 1)],
)
def test_a_bad_value_raises_the_command_lines_message(program, tmp_path, key, value):
    import subprocess

    station = h2station.load(example("gh2-delivery"))
    with pytest.raises(h2station.StationError) as raised:
        station.set(key, value)
    setting = f"{key}={h2station.station._toml_value(value)}"
    command = subprocess.run(
        [str(program), "run", str(example("gh2-delivery")), "--set", setting, "--out", str(tmp_path), "--quiet"],
        capture_output=True, text=True,
    )
    assert command.returncode == 2
    assert "\n".join(raised.value.messages) + "\n" == command.stderr
    assert station.get("banks.hp.count") == 3  # left as it was


def test_the_vehicle_layers_and_the_protocol_table_travel_with_the_station(program, tmp_path):
    settings = {"fill.protocol": "table", "fill.protocol_table": str(PROTOCOL_TABLE), "vehicle.layers": [LINER, SHELL],
                "day.ambient_c": 30.0}
    for form in ("station.toml", "station.txt"):
        station = h2station.load(EXAMPLES / "bank-only" / form).update(settings)
        assert station.get("fill.protocol_table") == pytest.approx([(0.0, 28.5, 81.0), (25.0, 18.5, 81.0),
                                                                     (40.0, 11.5, 81.0)])
        travelled = pickle.loads(pickle.dumps(station))
        assert travelled == station and travelled.get("vehicle.layers") == [LINER, SHELL]
        assert travelled != h2station.load(EXAMPLES / "bank-only" / form).update(
            {**settings, "vehicle.layers": [LINER]})
        # The day from Python is the command line's with the same settings.
        day = h2station.run(travelled, timeseries=False)
        out = run_program(program, "bank-only", tmp_path / form, *(f"{k}={_toml_value(v)}" for k, v in settings.items()))
        assert day.files["fills.csv"] == (out / "fills.csv").read_bytes()
        assert set(day.fills["end_reason"]) <= {"target-soc", "stalled", "hour-end", "not-connected"}


def test_a_table_protocol_without_its_table_is_refused():
    station = h2station.load(EXAMPLES / "bank-only" / "station.txt")
    with pytest.raises(h2station.StationError, match='fill.protocol: is "table", but fill.protocol_table is not given'):
        station.set("fill.protocol", "table")
