"""schemas/station.schema.json: made from the parameter table, it takes every example station and
every station Station.to_toml writes, and refuses what the reader refuses."""

import glob
import json
import tomllib

import jsonschema
import pytest

import h2station
from h2station.schema import schema_text
from conftest import EXAMPLES, ROOT

SCHEMA = ROOT / "schemas" / "station.schema.json"
STATIONS = sorted(glob.glob(str(EXAMPLES / "*" / "station.toml")))


@pytest.fixture(scope="module")
def validator():
    return jsonschema.Draft202012Validator(json.loads(SCHEMA.read_text()))


def test_the_committed_schema_is_the_one_the_parameter_table_makes():
    assert SCHEMA.read_text() == schema_text(), "write it again: python3 -m h2station.schema > " + str(SCHEMA)


@pytest.mark.parametrize("path", STATIONS)
def test_every_example_and_its_written_station_file_are_valid(validator, path, tmp_path):
    validator.validate(tomllib.loads(open(path).read()))
    validator.validate(tomllib.loads(h2station.load(path).to_toml()))


@pytest.mark.parametrize("addition", [
    "colour = 1",                          # an unknown key
    '[banks.hp]\ncount = 1.5',             # a count that is no whole number
    'supply = "trailer"',                  # a word of none of the supplies
    "[banks.hp]\nvolume_m3 = 0",           # out of its range
    "[fill]\nstop_at_limits = 1",          # a flag is true or false
])
def test_what_the_reader_refuses_the_schema_refuses(validator, tmp_path, addition):
    text = (EXAMPLES / "bank-only" / "station.toml").read_text()
    # The addition replaces a key the example gives, or adds one.
    document = tomllib.loads(text)
    change = tomllib.loads(addition)
    for section, value in change.items():
        if isinstance(value, dict):
            document.setdefault(section, {}).update(value)
        else:
            document[section] = value
    with pytest.raises(jsonschema.ValidationError):
        validator.validate(document)
    station = tmp_path / "station.toml"
    station.write_text(text + "\n# an edit\n")
    with pytest.raises(h2station.StationError):
        h2station.load(station).update({k if not isinstance(v, dict) else f"{k}.{kk}": (v if not isinstance(v, dict)
                                        else vv) for k, v in change.items() for kk, vv in
                                        (v.items() if isinstance(v, dict) else [(None, None)])})
