"""A station: the values of its keys, its hourly demand and the property tables it reads."""

from __future__ import annotations

import difflib
import math
import os
import threading
from pathlib import Path

from . import _core

PARAMETERS = tuple(_core.parameters())
"""The parameter table, in table order: one dict per key with its position in the parameter file
(None for a key of the station file alone, such as demand.scale), station-file key, unit, kind
(number, count, flag or word), words, default, range and description."""

_BY_KEY = {info["key"]: info for info in PARAMETERS}
_INDEX = {info["key"]: index for index, info in enumerate(PARAMETERS)}

DEMAND_SCALE = "demand.scale"
"""The key of the factor on every hour's demand (a key of the table like the others)."""
DEMAND_HOURLY = "demand.hourly_kg"
EXTRA_KEYS = (DEMAND_HOURLY,)
"""Keys of a station beyond the parameter table: the hourly demand (24 values, kg) that
`demand.source = "profile"` reads."""

TABLE_DIRECTORY = str(Path(__file__).resolve().parent / "data" / "hydrogen") + os.sep
"""The property tables shipped with the package."""

COST_KEYS = tuple(_core.cost_keys())
"""The cost keys, as the station file names them under [cost] (cost.electricity_per_kwh, ...): one
dict each with its key, unit, the key that gives the same figure another way (or None) and its
description. A station holds a figure for each (None for the alternative not used)."""

_COST = {info["key"]: info for info in COST_KEYS}

COST_FILE = str(Path(__file__).resolve().parent / "data" / "costs" / "default.toml")
"""The default cost figures shipped with the package, each with its source."""


class StationError(ValueError):
    """A station that cannot be read or run, or a value a key cannot take.

    `messages` holds one line per problem, as `key: what is wrong`.
    """

    def __init__(self, messages):
        if isinstance(messages, str):
            messages = [messages]
        self.messages = list(messages)
        super().__init__("\n".join(self.messages))


def parameter(key):
    """The table entry of a station-file key; raises StationError for an unknown key."""
    info = _BY_KEY.get(key)
    if info is None:
        raise StationError(_unknown_key(key))
    return info


def keys():
    """Every key a station has: the parameter table's in table order, then demand.hourly_kg, then
    the cost keys."""
    return [info["key"] for info in PARAMETERS] + list(EXTRA_KEYS) + list(_COST)


def _unknown_key(key):
    close = difflib.get_close_matches(str(key), keys(), n=1)
    hint = f' (did you mean "{close[0]}"?)' if close else ""
    return f'{key}: no such key{hint}'


def _station_value(info, number):
    """The value of a parameter as the station file writes it, from its number in the parameter file
    (None for an optional key that is not given)."""
    if number is None:
        return None
    kind = info["kind"]
    if kind == "word":
        for word, code in info["words"]:
            if code == int(number + 1e-6):
                return word
        return number
    if kind == "flag":
        return bool(int(number + 1e-6))
    if kind == "count":
        return int(number + 1e-6)
    return number


def _hourly(value):
    try:
        hourly = [float(v) for v in value]
    except TypeError:
        raise StationError(f"{DEMAND_HOURLY}: {value!r} is not a list of 24 numbers") from None
    if len(hourly) != 24 or not all(math.isfinite(v) and v >= 0 for v in hourly):
        raise StationError(f"{DEMAND_HOURLY}: needs 24 finite numbers of at least 0 (kg per hour)")
    return hourly


def _errors(values):
    """The errors the station's checks find, as `key: what is wrong`."""
    return [
        f'{PARAMETERS[position]["key"]}: {message}'
        for position, severity, message in _core.check(values)
        if severity == "error"
    ]


_properties = {}
_properties_lock = threading.Lock()
_default_cost = None


def default_cost():
    """The cost figures of the shipped cost file, by key (read once per process)."""
    global _default_cost
    with _properties_lock:
        if _default_cost is None:
            try:
                _default_cost = _core.read_cost_file(COST_FILE)
            except ValueError as error:
                raise StationError(str(error).splitlines()) from None
        return dict(_default_cost)


def _copied(cost):
    return {key: list(value) if isinstance(value, list) else value for key, value in cost.items()}


def properties(directory=None):
    """The property tables of `directory` (the package's own by default), read once per process."""
    directory = directory or TABLE_DIRECTORY
    with _properties_lock:
        loaded = _properties.get(directory)
        if loaded is None:
            try:
                loaded = _core.Properties(directory)
            except ValueError as error:
                raise StationError(str(error)) from None
            _properties[directory] = loaded
        return loaded


class Station:
    """A hydrogen refuelling station ready to run one day.

    A station holds the value of every key of the parameter table (as the parameter file writes them:
    MPa, °C, kg, kg/h, s, codes as numbers; the keys of the station file alone, such as demand.scale,
    after the 67), the hourly demand of a `profile` demand source, and the directory of the property
    tables. Read and change it by the station file's keys::

        station = h2station.load("examples/gh2-delivery/station.toml")
        station.get("banks.hp.count")        # 3
        station.set("banks.hp.count", 3)     # checked like the command line; StationError if not
        station.set("supply", "pipeline")    # words for codes, true/false for flags
        station.set("demand.scale", 1.5)

    Stations pickle to plain values, so they travel to worker processes and cluster workers.
    """

    def __init__(
        self, values, *, hourly_demand=None, table_directory=None, name=None, source=None, place=None, cost=None,
    ):
        values = _all_values(values)
        self._values = values
        self._hourly = None if hourly_demand is None else _hourly(hourly_demand)
        self._cost = _copied(cost) if cost is not None else default_cost()
        self.table_directory = table_directory
        """The property-table directory (None: the tables shipped with the package)."""
        self.name = name
        """A short name for reprs and reports, e.g. the example's folder."""
        self._source = source  # (station file, settings) of a station read from a station file
        self._place = place or "station"  # where the values came from, in the messages of their checks
        errors = _errors(self._values)
        if errors:
            raise StationError(errors)

    # -- values by key ---------------------------------------------------------------------------

    def get(self, key):
        """The value of `key` as the station file writes it: a word, true/false, a count or a number
        (None for an optional key that is not given, such as demand.daily_kg)."""
        if key == DEMAND_HOURLY:
            return None if self._hourly is None else list(self._hourly)
        if key in _COST:
            value = self._cost.get(key)
            return list(value) if isinstance(value, list) else value
        info = parameter(key)
        return _station_value(info, self._values[_INDEX[key]])

    def set(self, key, value):
        """Sets `key` to `value` (as the station file writes it) after the station's checks.

        The station is checked with the setting exactly as `h2station run --set KEY=VALUE` checks a
        station file, so a value the key cannot take, or one that leaves the station with a value out
        of its range, raises StationError with the command line's lines and leaves the station as it
        was. Returns the station.
        """
        return self.update({key: value})

    def update(self, overrides):
        """Sets every key of the dict `overrides` together, all or none. Returns the station."""
        settings = [f"{key}={_toml_value(value)}" for key, value in overrides.items()]
        # A station file read on another machine (a cluster worker without the file) is set by value.
        if self._source is not None and os.path.isfile(self._source[0]):
            path, earlier = self._source
            self._adopt(_resolve(path, earlier + settings), (path, earlier + settings))
            return self
        try:
            resolved = _core.resolve_station_values(
                self._values, self._hourly, self.table_directory or TABLE_DIRECTORY, self._place, settings,
                self._cost, COST_FILE,
            )
        except ValueError as error:
            raise StationError(str(error).splitlines()) from None
        if resolved["errors"]:
            raise StationError(resolved["errors"])
        self._values = _all_values(resolved["values"])
        self._hourly = resolved["profile"]
        self._cost = resolved["cost"]
        return self

    def _adopt(self, resolved, source):
        self._values = _all_values(resolved["values"])
        self._hourly = resolved["profile"]
        self._cost = resolved["cost"]
        self.table_directory = resolved["table_directory"]
        self._source = source

    def with_overrides(self, overrides):
        """A copy of the station with the keys of `overrides` set."""
        return self.copy().update(overrides)

    def copy(self):
        """An independent copy."""
        copy = Station.__new__(Station)
        copy.__setstate__(self.__getstate__())
        return copy

    def items(self):
        """(key, value) of every key, in file order."""
        return [(key, self.get(key)) for key in keys()]

    def findings(self):
        """Every finding of the station's checks, notes included, as (key, severity, message)."""
        return [
            (PARAMETERS[position]["key"], severity, message)
            for position, severity, message in _core.check(self._values)
        ]

    @property
    def cost(self):
        """The cost figures by key (cost.electricity_per_kwh, ...): the shipped cost file's, under a cost
        file and the [cost] section the station file gives, under the settings."""
        return _copied(self._cost)

    @property
    def values(self):
        """The value of every key of the parameter table, in table order: the 67 numbers of the
        parameter file, then the keys of the station file alone (None for an optional key not given)."""
        return list(self._values)

    def hourly_demand(self):
        """The station's demand in each hour of the day (kg), after `demand.scale` or `demand.daily_kg`."""
        try:
            return _core.day_demand(self._values, self._unscaled_demand())
        except ValueError as error:
            raise StationError(str(error)) from None

    def _unscaled_demand(self):
        """The hourly demand of the station's demand source, before its scales."""
        source = self.get("demand.source")
        if source == "built-in":
            base = _core.BUILTIN_HOURLY_DEMAND
        elif source == "profile":
            if self._hourly is None:
                raise StationError(
                    f'demand.source: is "profile", but the station has no {DEMAND_HOURLY} '
                    "(load a paths file that names a demand profile, or set the key)"
                )
            base = self._hourly
        else:
            base = [0.0] * 24  # a demand source without a profile schedules no vehicle
        return list(base)

    def parameter_text(self):
        """The station as a positional parameter file, one number per line, each named after it. The
        keys of the station file alone are not in it: the file runs with their defaults."""
        lines = []
        for info, value in zip(PARAMETERS[: _core.PARAMETER_COUNT], self._values):
            lines.append(f'{value:<16.17g} [{info["position"]}] {info["key"]} {info["unit"]}'.rstrip())
        return "\n".join(lines) + "\n"

    # -- pickling and display --------------------------------------------------------------------

    def __getstate__(self):
        return {
            "values": list(self._values),
            "hourly_demand": None if self._hourly is None else list(self._hourly),
            "table_directory": self.table_directory,
            "name": self.name,
            "source": self._source,
            "place": self._place,
            "cost": _copied(self._cost),
        }

    def __setstate__(self, state):
        self._values = _all_values(state["values"])
        if "demand_scale" in state:  # a station pickled when the scale was kept beside the 67 values
            self._values[_INDEX["demand.scale"]] = float(state["demand_scale"])
        self._hourly = None if state["hourly_demand"] is None else list(state["hourly_demand"])
        self.table_directory = state["table_directory"]
        self.name = state["name"]
        self._source = state.get("source")
        self._place = state.get("place", "station")
        self._cost = _copied(state["cost"]) if state.get("cost") is not None else default_cost()

    def __eq__(self, other):
        # Two stations are equal when they run the same day, however they were read.
        def day(state):
            return {k: v for k, v in state.items() if k not in ("name", "source", "place")}

        return isinstance(other, Station) and day(self.__getstate__()) == day(other.__getstate__())

    def __repr__(self):
        banks = "/".join(str(self.get(f"banks.{c}.count")) for c in ("hp", "mp", "lp"))
        name = f"{self.name} · " if self.name else ""
        scale = self.get("demand.scale")
        scale = f" × {scale:g}" if scale != 1.0 else ""
        return (
            f"<Station {name}supply {self.get('supply')} · {self.get('form')} · banks {banks} HP/MP/LP · "
            f"{self.get('dispensers.count')} dispensers · demand {sum(self.hourly_demand_or_zero()):.1f} kg"
            f"{scale}>"
        )

    def hourly_demand_or_zero(self):
        """The hourly demand, or 24 zeros when a profile demand has no hours yet."""
        try:
            return self.hourly_demand()
        except StationError:
            return [0.0] * 24


def _all_values(values):
    """The values of every key of the table: `values` gives all of them, or the 67 of a parameter file
    (the keys of the station file alone then take their defaults). None stands for an optional key
    that is not given."""
    values = [None if v is None else float(v) for v in values]
    # A station of an earlier table (a pickle) lacks the keys added since: they take their defaults.
    if _core.PARAMETER_COUNT <= len(values) < _core.PARAMETER_TABLE_SIZE:
        values += [None if info["default"] is None else float(info["default"])
                   for info in PARAMETERS[len(values):]]
    if len(values) != _core.PARAMETER_TABLE_SIZE:
        raise StationError(
            f"a station needs {_core.PARAMETER_COUNT} parameter values, or {_core.PARAMETER_TABLE_SIZE} with "
            f"the keys of the station file alone; {len(values)} were given"
        )
    return values


def _toml_value(value):
    """`value` as a station file (and `--set`) writes it."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    if isinstance(value, float) and not math.isfinite(value):
        return "nan" if math.isnan(value) else ("inf" if value > 0 else "-inf")
    return repr(value)


def _resolve(path, settings):
    resolved = _core.resolve_station_file(str(path), list(settings))
    if resolved["errors"]:
        raise StationError(resolved["errors"])
    return resolved


def load(path):
    """Reads a station from a file.

    A station file (`.toml`) is read and checked as `h2station run` reads it; `set` on such a
    station reads it again with the setting, as `--set KEY=VALUE` does, so a bad value raises the
    command line's message. A file that gives all 67 numbers is a positional parameter file; any other file is read as a
    paths file (five lines: parameter file, demand profile, time-series file, table directory, hourly
    file), whose parameter file, demand profile (read when `demand.source` is "profile") and table
    directory are taken relative to the paths file's folder. The output paths of a paths file are
    not used: `Result.save(DIR)` chooses where a day's files go. A bare parameter file reads the
    property tables shipped with the package.
    """
    path = Path(path)
    if not path.is_file():
        raise StationError(f"{path}: no such file")
    if path.suffix == ".toml":
        resolved = _resolve(path, [])
        station = Station.__new__(Station)
        station.name = path.parent.name or None
        station._place = str(path)
        station._adopt(resolved, (str(path), []))
        return station
    numbers = _core.read_parameter_file(str(path))
    if len(numbers) == _core.PARAMETER_COUNT:
        return Station(numbers, name=path.parent.name or None, place=str(path))
    try:
        paths = _core.read_paths_file(str(path))
    except ValueError as error:
        raise StationError(
            f"{path}: neither a parameter file of {_core.PARAMETER_COUNT} numbers "
            f"({len(numbers)} found) nor a paths file: {error}"
        ) from None
    folder = path.parent
    parameter_file = folder / paths["parameter_file"]
    numbers = _core.read_parameter_file(str(parameter_file)) if parameter_file.is_file() else []
    if len(numbers) != _core.PARAMETER_COUNT:
        raise StationError(
            f"{parameter_file}: a parameter file needs {_core.PARAMETER_COUNT} numbers; {len(numbers)} found"
        )
    hourly = None
    profile = folder / paths["demand_profile_file"]
    if profile.is_file():
        hourly = _core.read_demand_profile(str(profile))
    # The table directory is a prefix put before the file names: keep its closing separator.
    table_directory = os.path.abspath(folder / paths["table_directory"])
    if paths["table_directory"].endswith("/"):
        table_directory += os.sep
    station = Station(
        numbers, hourly_demand=hourly, table_directory=table_directory, name=folder.name or None, place=str(path)
    )
    station.hourly_demand()  # a profile demand must have its profile
    return station
