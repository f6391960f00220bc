"""The JSON Schema of the station file, made from the parameter table: every key with its type, range,
unit, default and meaning, so that a TOML editor can check a station file as it is typed and complete
its keys. The schema is committed as schemas/station.schema.json; write it again with

    python3 -m h2station.schema > schemas/station.schema.json

(a test compares the two). A station file names it in its first line for editors that read such a
directive: `#:schema ../../schemas/station.schema.json`.
"""

from __future__ import annotations

import json
import math
from typing import Any

from . import _core
from .station import PARAMETERS

SCHEMA_ID = "https://h2station.invalid/schemas/station.schema.json"

# The keys of the station file outside the parameter table: what each holds.
_HOURS: dict[str, Any] = {"type": "array", "items": {"type": "number"}, "minItems": 24, "maxItems": 24}
_EXTRA: dict[str, dict[str, Any]] = {
    "demand.file": {"type": "string", "description": "a demand profile (CSV of hour,kg), relative to the station file"},
    "demand.hourly_kg": {**_HOURS, "items": {"type": "number", "minimum": 0},
                         "description": "the demand of each hour from 0 to 23, kg"},
    "demand.daily_scale": {"type": "array", "items": {"type": "number", "minimum": 0}, "minItems": 1,
                           "description": "a factor on each day's demand, one per day of the run (the last "
                                          "repeats)"},
    "day.tables": {"type": "string", "description": "the property-table folder; default: the tables shipped "
                                                    "with h2station"},
    "day.weather_file": {"type": "string", "description": "a weather file (CSV of hour,ambient_c), the ambient "
                                                          "temperature of every hour of the run"},
    "arrivals.file": {"type": "string", "description": "an arrival file (CSV): one vehicle a line"},
    "arrivals.arrival_soc_percent": {"type": "array", "items": {"type": "number", "minimum": 0, "maximum": 100},
                                     "minItems": 2, "maxItems": 2,
                                     "description": "generated vehicles arrive with a state of charge drawn "
                                                    "uniformly from this range, %"},
    "vehicle.layers": {"type": "array", "minItems": 1, "description": "the vehicle tank's wall, inside out",
                       "items": {"type": "object", "additionalProperties": False,
                                 "properties": {name: {"type": "integer" if name == "nodes" else "number",
                                                       "exclusiveMinimum": 0}
                                                for name in ("thickness_m", "density_kg_per_m3",
                                                             "heat_capacity_j_per_kgk", "conductivity_w_per_mk",
                                                             "nodes")}}},
    "fill.protocol_table": {"type": "string", "description": "a file of ambient_c,ramp_mpa_per_min,"
                                                             "end_pressure_mpa, one row per ambient temperature"},
    "cost.file": {"type": "string", "description": "a cost file, the keys of the [cost] section"},
}


def _number_schema(info: dict[str, Any]) -> dict[str, Any]:
    low, high, low_open, high_open = info["range"]
    schema: dict[str, Any] = {"type": "integer" if info["kind"] == "count" else "number"}
    if math.isfinite(low):
        schema["exclusiveMinimum" if low_open else "minimum"] = low
    if math.isfinite(high):
        schema["exclusiveMaximum" if high_open else "maximum"] = high
    return schema


def _value_schema(info: dict[str, Any]) -> dict[str, Any]:
    if info["kind"] == "word":
        schema: dict[str, Any] = {"type": "string", "enum": [word for word, _ in info["words"]]}
    elif info["kind"] == "flag":
        schema = {"type": "boolean"}
    else:
        schema = _number_schema(info)
    if info["key"] == "day.ambient_c":  # one temperature, or 24, one for each hour
        schema = {"oneOf": [schema, {**_HOURS, "items": schema}]}
    unit = info["unit"] if info["unit"] not in ("code", "0/1", "count") else ""
    schema["description"] = info["description"] + (f" ({unit})" if unit else "")
    default = info["default"]
    if default is not None:
        if info["kind"] == "word":
            schema["default"] = next(word for word, code in info["words"] if code == default)
        elif info["kind"] == "flag":
            schema["default"] = bool(default)
        else:
            schema["default"] = int(default) if info["kind"] == "count" else default
    return schema


def _cost_schema(info: dict[str, Any]) -> dict[str, Any]:
    if info["key"] == "cost.currency":
        schema: dict[str, Any] = {"type": "string"}
    elif info["key"] == "cost.electricity_per_kwh":
        schema = {"oneOf": [{"type": "number", "minimum": 0}, {**_HOURS, "items": {"type": "number", "minimum": 0}}]}
    else:
        schema = {"type": "number", "minimum": 0}
    unit = f" ({info['unit']})" if info["unit"] else ""
    schema["description"] = info["description"] + unit
    return schema


def _place(root: dict[str, Any], key: str, schema: dict[str, Any]) -> None:
    node = root
    *sections, name = key.split(".")
    for section in sections:
        node = node["properties"].setdefault(section, {"type": "object", "additionalProperties": False,
                                                       "properties": {}})
    node["properties"][name] = schema


def station_schema() -> dict[str, Any]:
    """The JSON Schema (draft 2020-12) of a station file, as a dict."""
    root: dict[str, Any] = {
        "$schema": "https://json-schema.org/draft/2020-12/schema",
        "$id": SCHEMA_ID,
        "title": "h2station station file",
        "description": "A station of h2station: its supply, banks, compressors, dispensers, fill, vehicle, "
                       "demand, arrivals, day and cost. Every key is optional where the parameter table "
                       "gives a default.",
        "type": "object",
        "additionalProperties": False,
        "properties": {},
    }
    for info in PARAMETERS:
        _place(root, info["key"], _value_schema(info))
    for key, schema in _EXTRA.items():
        _place(root, key, schema)
    for info in _core.cost_keys():
        _place(root, info["key"], _cost_schema(info))
    return root


def schema_text() -> str:
    """The schema as schemas/station.schema.json holds it."""
    return json.dumps(station_schema(), indent=2, ensure_ascii=False) + "\n"


if __name__ == "__main__":
    print(schema_text(), end="")
