"""A station as a value: the values of its keys, its hourly demand, the contents of the files it names
and the property tables it reads. Once loaded, a station never reads its station file again."""

from __future__ import annotations

import atexit
import difflib
import errno
import hashlib
import html
import math
import os
import shutil
import stat
import tempfile
import threading
import tomllib
import warnings
from pathlib import Path
from typing import Any, Iterable, Mapping

from . import _core

PARAMETERS: tuple[dict[str, Any], ...] = tuple(_core.parameters())
"""The parameter table, in table order: one dict per key with its position in the parameter file
(None for a key of the station file alone, such as demand.scale), station-file key, unit, kind
(number, count, flag or word), words, default, range and description."""

_BY_KEY = {info["key"]: info for info in PARAMETERS}
_INDEX = {info["key"]: index for index, info in enumerate(PARAMETERS)}

DEMAND_SCALE = "demand.scale"
"""The key of the factor on every hour's demand (a key of the table like the others)."""
DEMAND_HOURLY = "demand.hourly_kg"
ARRIVAL_FILE = "arrivals.file"
ARRIVAL_SOC = "arrivals.arrival_soc_percent"
VEHICLE_LAYERS = "vehicle.layers"
PROTOCOL_TABLE = "fill.protocol_table"
DAILY_SCALE = "demand.daily_scale"
WEATHER_FILE = "day.weather_file"
AMBIENT = "day.ambient_c"
DAYS = "day.days"
EXTRA_KEYS = (DEMAND_HOURLY, VEHICLE_LAYERS, PROTOCOL_TABLE, DAILY_SCALE, WEATHER_FILE, ARRIVAL_FILE, ARRIVAL_SOC)
"""Keys of a station beyond the parameter table: the hourly demand (24 values, kg) that
`demand.source = "profile"` reads, the vehicle tank's wall layers, the fill protocol's table, the factor
of each day of a run, the weather file, the arrival list of a station with arrivals (the file it was
read from; the station carries its contents) and the state-of-charge range [low, high] (%) of generated
arrivals."""

NO_RUN_INPUTS: dict[str, Any] = {"day_profile": None, "daily_scale": None, "ambient_c": None,
                                 "ambient_each_day": False}
"""A station whose every day is alike, at the ambient temperature of day.ambient_c."""

_LAYER_KEYS = ("thickness_m", "density_kg_per_m3", "heat_capacity_j_per_kgk", "conductivity_w_per_mk", "nodes")
_Layer = tuple[float, float, float, float, int]  # thickness, density, heat capacity, conductivity, nodes (SI)
_ProtocolRow = tuple[float, float, float]  # ambient temperature, ramp rate, end pressure (SI)


def _layer(values: Iterable[Any]) -> _Layer:
    thickness, density, heat_capacity, conductivity, nodes = values
    return float(thickness), float(density), float(heat_capacity), float(conductivity), int(nodes)


def _protocol_row(values: Iterable[Any]) -> _ProtocolRow:
    ambient, ramp, end = values
    return float(ambient), float(ramp), float(end)

TABLE_DIRECTORY = str(Path(__file__).resolve().parent / "data" / "hydrogen") + os.sep
"""The property tables shipped with the package."""

COST_KEYS: tuple[dict[str, Any], ...] = tuple(_core.cost_keys())
"""The cost keys, as the station file names them under [cost] (cost.electricity_per_kwh, ...): one
dict each with its key, unit, the key that gives the same figure another way (or None) and its
description. A station holds a figure for each (None for the one of a pair it does not use)."""

_COST = {info["key"]: info for info in COST_KEYS}

COST_FILE = str(Path(__file__).resolve().parent / "data" / "costs" / "default.toml")
"""The default cost figures shipped with the package, each with its source."""


class StationNote(UserWarning):
    """A note of the station's checks: a value that runs but deserves a look (a pressure above the
    banks' rating, a key the station does not use). Loading or changing a station warns each new note
    with this category, so `warnings.filterwarnings("error", category=StationNote)` makes them errors
    and `"ignore"` silences them."""


def _warn_notes(notes: Iterable[str], known: Iterable[str] = (), stacklevel: int = 3) -> None:
    """Warns each of `notes` that is not among `known` (a note is known by what it says, wherever the
    value came from)."""
    def said(note: str) -> str:
        return note.split(": note: ", 1)[-1]

    seen = {said(note) for note in known}
    for note in notes:
        if said(note) not in seen:
            warnings.warn(note, StationNote, stacklevel=stacklevel)


def setting_value(text: str) -> Any:
    """The value of a `KEY=VALUE` setting's text as the command line takes it: a TOML value (a number,
    true/false, a quoted text, a list), else the text itself (a bare word such as pipeline)."""
    try:
        return tomllib.loads(f"v = {text}")["v"]
    except tomllib.TOMLDecodeError:
        return text.strip()


def settings_of(settings: Iterable[str]) -> dict[str, Any]:
    """`KEY=VALUE` settings as {key: value}, in their order, later settings winning."""
    values: dict[str, Any] = {}
    for setting in settings:
        key, _, text = setting.partition("=")
        values.pop(key.strip(), None)
        values[key.strip()] = setting_value(text)
    return values


class StationError(ValueError):
    """A station that cannot be read or run, or a value a key cannot take.

    `messages` holds one line per problem, as `key: what is wrong`.
    """

    def __init__(self, messages: str | Iterable[str]):
        if isinstance(messages, str):
            messages = [messages]
        self.messages: list[str] = list(messages)
        super().__init__("\n".join(self.messages))


def parameter(key: str) -> dict[str, Any]:
    """The table entry of a station-file key; raises StationError for an unknown key."""
    info = _BY_KEY.get(key)
    if info is None:
        raise StationError(_unknown_key(key))
    return info


def keys() -> list[str]:
    """Every key a station has: the parameter table's in table order, then the extra keys (EXTRA_KEYS),
    then the cost keys."""
    return [info["key"] for info in PARAMETERS] + list(EXTRA_KEYS) + list(_COST)


def _unknown_key(key: str) -> str:
    close = difflib.get_close_matches(str(key), keys(), n=1)
    hint = f' (did you mean "{close[0]}"?)' if close else ""
    return f'{key}: no such key{hint}'


def _station_value(info: Mapping[str, Any], number: float | None) -> Any:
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


def _hourly(value: Iterable[float]) -> list[float]:
    try:
        hourly = [float(v) for v in value]
    except TypeError:
        raise StationError(f"{DEMAND_HOURLY}: {value!r} is not a list of 24 numbers") from None
    if len(hourly) != 24 or not all(math.isfinite(v) and v >= 0 for v in hourly):
        raise StationError(f"{DEMAND_HOURLY}: needs 24 finite numbers of at least 0 (kg per hour)")
    return hourly


def _errors(values: list[float | None]) -> list[str]:
    """The errors the station's checks find, as `key: what is wrong`."""
    return [
        f'{PARAMETERS[position]["key"]}: {message}'
        for position, severity, message in _core.check(values)
        if severity == "error"
    ]


_properties: dict[str, Any] = {}
_properties_lock = threading.Lock()
_default_cost: list[dict[str, Any]] = []  # the shipped cost file's figures, read on first use


def default_cost() -> dict[str, Any]:
    """The figures of the cost file shipped with the package, by key (read once per process)."""
    with _properties_lock:
        if not _default_cost:
            try:
                _default_cost.append(_core.read_cost_file(COST_FILE))
            except ValueError as error:
                raise StationError(str(error).splitlines()) from None
        return _copied(_default_cost[0])


def _copied(cost: Mapping[str, Any]) -> dict[str, Any]:
    return {key: list(value) if isinstance(value, list) else value for key, value in cost.items()}


def properties(directory: str | None = None) -> Any:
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


# -- the files a station names, carried with it ---------------------------------------------------

_copies: dict[tuple[str, str], str] = {}
_copies_lock = threading.Lock()
_copies_folder: list[str] = []  # made on the first copy, removed when the process ends


def _local_copy(name: str, data: bytes) -> str:
    """A file of this process that holds `data`, named like `name` (so that messages about it read as
    they would of the original): written once per content into a private temporary folder."""
    digest = hashlib.sha256(data).hexdigest()
    with _copies_lock:
        path = _copies.get((digest, name))
        if path is None or not os.path.isfile(path):
            if not _copies_folder:
                _copies_folder.append(tempfile.mkdtemp(prefix="h2station-"))
                atexit.register(shutil.rmtree, _copies_folder[0], True)
            folder = Path(_copies_folder[0]) / digest[:32]
            folder.mkdir(exist_ok=True)
            path = str(folder / (Path(name).name or "file"))
            Path(path).write_bytes(data)
            _copies[(digest, name)] = path
        return path


_MOST_CARRIED_BYTES = 64 << 20
"""More than any file a station names may hold (the reader's own limits are lower)."""


def _read_input(path: str) -> bytes:
    """The bytes of a file a station names, which the station's reader has just accepted. It is read
    as the reader reads it: opened without waiting, and only when it is still a regular file of
    bounded size."""
    with open(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC), "rb") as file:
        if not stat.S_ISREG(os.fstat(file.fileno()).st_mode):
            raise StationError(f"{path}: not a regular file")
        data = file.read(_MOST_CARRIED_BYTES + 1)
    if len(data) > _MOST_CARRIED_BYTES:
        raise StationError(f"{path}: holds more than {_MOST_CARRIED_BYTES >> 20} MiB")
    return data


class Station:
    """A hydrogen refuelling station ready to run one day, as a value.

    A station holds the value of every key of the parameter table (as the parameter file writes them:
    MPa, °C, kg, kg/h, s, codes as numbers; the keys of the station file alone, such as demand.scale,
    after the 67), its hourly demand (`demand.hourly_kg`, or the contents of the profile that
    `demand.file` names), and the directory of the property tables (None: the package's own). Read and
    change it by the station file's keys::

        station = h2station.load("examples/gh2-delivery/station.toml")
        station.get("banks.hp.count")        # 3
        station.set("banks.hp.count", 3)     # checked like the command line; StationError if not
        station.set("supply", "pipeline")    # words for codes, true/false for flags
        station.set("demand.scale", 1.5)

    `vehicle.layers` (a list of dicts with the keys of [[vehicle.layers]]) and `fill.protocol_table`
    (a path to set; `get` gives its rows as (ambient_c, ramp_mpa_per_min, end_pressure_mpa)) are set
    and read like the other keys, and travel with the station as its values do.

    A station reads its files when it is loaded (or when a setting names a new one) and never again:
    it pickles to plain values with the contents of every file its station file named, so it runs the
    same day in another process, on a cluster worker in another folder, or after its files changed.
    """

    def __init__(
        self, values: Iterable[float | None], *, hourly_demand: Iterable[float] | None = None,
        table_directory: str | None = None, name: str | None = None, source: str | None = None,
        place: str | None = None, cost: Mapping[str, Any] | None = None,
    ):
        self._values = _all_values(values)
        self._hourly = None if hourly_demand is None else _hourly(hourly_demand)
        self._cost = _copied(cost) if cost is not None else default_cost()
        self._profile = self._hourly
        self._files: dict[str, tuple[str, bytes]] = {}
        self._notes: list[str] = []  # of its checks, warned once each (StationNote)
        self._read_files: list[str] = []
        self._arrivals: dict[str, Any] | None = None
        self._layers: list[_Layer] = []  # the vehicle's wall in SI units; []: the station's
        self._protocol: list[_ProtocolRow] = []  # the fill protocol table's rows in SI units
        self._run_inputs: dict[str, Any] = dict(NO_RUN_INPUTS)
        self.table_directory: str | None = table_directory
        """The property-table directory, an absolute path ending in the separator (None: the tables
        shipped with the package)."""
        self.name: str | None = name
        """A short name for reprs and reports, e.g. the example's folder."""
        self.source: str | None = source
        """The file the station was loaded from, as it was named (None for a station made from values)."""
        self._settings: list[str] = []
        self._place = place or "station"  # where the values came from, in the messages of their checks
        errors = _errors(self._values)
        if errors:
            raise StationError(errors)

    # -- values by key ---------------------------------------------------------------------------

    def get(self, key: str) -> Any:
        """The value of `key` as the station file writes it: a word, true/false, a count or a number
        (None for an optional key that is not given, such as demand.daily_kg; day.ambient_c given as
        24 hourly values is their list)."""
        if key == DEMAND_HOURLY:
            return None if self._hourly is None else list(self._hourly)
        if key == ARRIVAL_FILE:
            return self._files[ARRIVAL_FILE][0] if ARRIVAL_FILE in self._files else None
        if key == ARRIVAL_SOC:
            soc = self._arrivals and self._arrivals["soc_range"]
            return None if soc is None else list(soc)
        if key in _COST:
            value = self._cost.get(key)
            return list(value) if isinstance(value, list) else value
        if key == VEHICLE_LAYERS:
            return [dict(zip(_LAYER_KEYS, layer)) for layer in self._layers] or None
        if key == PROTOCOL_TABLE:
            return [(a - 273.15, r * 60e-6, p * 1e-6) for a, r, p in self._protocol] or None
        if key == DAILY_SCALE:
            factors = self._run_inputs["daily_scale"]
            return None if factors is None else list(factors)
        if key == WEATHER_FILE:
            return self.files.get(WEATHER_FILE)
        if key == AMBIENT and self._run_inputs["ambient_each_day"]:
            return list(self._run_inputs["ambient_c"])
        info = parameter(key)
        return _station_value(info, self._values[_INDEX[key]])

    def set(self, key: str, value: Any) -> Station:
        """Sets `key` to `value` (as the station file writes it) after the station's checks; returns the
        station.

        The station is checked with the setting exactly as `h2station run --set KEY=VALUE` checks a
        station file, so a value the key cannot take, or one that leaves the station with a value out
        of its range, raises StationError with the command line's lines and leaves the station as it
        was. A path a setting gives (demand.file, day.tables) is taken from the working directory.
        """
        return self.update({key: value})

    def update(self, overrides: Mapping[str, Any]) -> Station:
        """Sets every key of the dict `overrides` together, all or none; returns the station."""
        settings = [f"{key}={_toml_value(value)}" for key, value in overrides.items()]
        # The files the station carries stand where its file named them, before the new settings; an
        # ambient set replaces the weather file's, as a setting replaces a file's.
        carried = {_local_copy(name, data): (key, name, data) for key, (name, data) in self._files.items()
                   if not (key == WEATHER_FILE and AMBIENT in overrides)}
        kept = [f"{key}={_toml_value(path)}" for path, (key, _, _) in carried.items()]
        if self.get(ARRIVAL_SOC) is not None:
            kept.append(f"{ARRIVAL_SOC}={_toml_value(self.get(ARRIVAL_SOC))}")
        try:
            resolved = _core.resolve_station_values(
                self._values, self._hourly, self.table_directory or TABLE_DIRECTORY, self._place, kept + settings,
                self._layers, self._protocol, self._run_inputs, self._cost, COST_FILE,
            )
        except ValueError as error:
            raise StationError(str(error).splitlines()) from None
        if resolved["errors"]:
            raise StationError(resolved["errors"])
        _warn_notes(resolved["notes"], self._notes, stacklevel=4)
        self._notes = list(resolved["notes"])
        self._adopt(resolved, carried)
        self._settings += settings
        return self

    def _adopt(self, resolved: Mapping[str, Any], carried: Mapping[str, tuple[str, str, bytes]]) -> None:
        """Takes the values of a resolved station; a file it names that the station does not carry yet
        is read now."""
        files = {}
        for key, path in resolved["files"].items():
            _, name, data = carried.get(path) or (key, os.path.abspath(path), _read_input(path))
            files[key] = (name, data)
        self._values = _all_values(resolved["values"])
        self._cost = resolved["cost"]
        self._layers = [_layer(layer) for layer in resolved["vehicle_layers"]]
        self._protocol = [_protocol_row(row) for row in resolved["protocol_table"]]
        self._files = files
        # A file whose figures the station took in keeps being known by name, so that no output replaces it.
        self._read_files = list(dict.fromkeys([*getattr(self, "_read_files", []),
                                               *(os.path.abspath(p) for p in resolved.get("read_files", []))]))
        self._arrivals = resolved["arrivals"]
        self._run_inputs = dict(resolved["run_inputs"])
        self._profile = resolved["profile"]
        # A profile the station's demand file gave stays with that file; hourly values are the station's.
        self._hourly = None if "demand.file" in files else resolved["profile"]
        if resolved["table_directory_given"]:
            self.table_directory = os.path.join(os.path.abspath(resolved["table_directory"]), "")

    @classmethod
    def _resolved(cls, resolved: Mapping[str, Any], *, name: str | None, source: str) -> Station:
        """The station of a station file as the reader resolved it (checked there, as the command line
        checks it)."""
        station = cls.__new__(cls)
        station.__setstate__({"values": resolved["values"], "hourly_demand": None, "profile": None, "files": {},
                              "arrivals": None,
                              "table_directory": None, "name": name, "source": source, "settings": [],
                              "place": source, "cost": resolved["cost"]})
        station._adopt(resolved, {})
        return station

    def with_overrides(self, overrides: Mapping[str, Any]) -> Station:
        """A copy of the station with the keys of `overrides` set."""
        return self.copy().update(overrides)

    def copy(self) -> Station:
        """An independent copy."""
        copy = Station.__new__(Station)
        copy.__setstate__(self.__getstate__())
        return copy

    def items(self) -> list[tuple[str, Any]]:
        """(key, value) of every key, in table order."""
        return [(key, self.get(key)) for key in keys()]

    @property
    def settings(self) -> dict[str, Any]:
        """The keys set since the station was loaded (or made), with their values, later ones winning."""
        return settings_of(self._settings)

    def differs_from_defaults(self) -> dict[str, tuple[Any, Any]]:
        """The keys the station uses that have a default and another value: {key: (value, default)}, in
        table order."""
        differs = {}
        for index, (info, used) in enumerate(zip(PARAMETERS, _core.relevant(self._values))):
            value = self._values[index]
            if used and info["default"] is not None and value is not None and value != float(info["default"]):
                differs[info["key"]] = (_station_value(info, value), _station_value(info, float(info["default"])))
        return differs

    def findings(self) -> list[tuple[str, str, str]]:
        """Every finding of the station's checks, notes included, as (key, severity, message)."""
        return [
            (PARAMETERS[position]["key"], severity, message)
            for position, severity, message in _core.check(self._values)
        ]

    @property
    def values(self) -> list[float | None]:
        """The value of every key of the parameter table, in table order: the 67 numbers of the
        parameter file, then the keys of the station file alone (None for an optional key not given)."""
        return list(self._values)

    @property
    def cost(self) -> dict[str, Any]:
        """The cost figures by key (cost.electricity_per_kwh, ...): the shipped cost file's, under a cost
        file and the [cost] section the station file gives, under the settings. They travel with the
        station: a cost file is read once, like every file the station names."""
        return _copied(self._cost)

    @property
    def files(self) -> dict[str, str]:
        """The files the station's keys named and the station carries, by key: {"demand.file": path,
        "day.weather_file": path}."""
        return {key: name for key, (name, _) in self._files.items()}

    @property
    def inputs(self) -> list[str]:
        """Every file the station was made from: its station file, the files it carries and those whose
        figures it took in (a cost file, a protocol table). No output of the package replaces one."""
        return list(dict.fromkeys(p for p in (self.source, *self.files.values(), *self._read_files) if p))

    def hourly_demand(self) -> list[float]:
        """The station's demand in each hour of the day (kg), after `demand.scale` or `demand.daily_kg`
        (of the first day, for a profile by day; before `demand.daily_scale`)."""
        try:
            return _core.day_demand(self._values, self._unscaled_demand())
        except ValueError as error:
            raise StationError(str(error)) from None

    def _unscaled_demand(self) -> list[float]:
        """The hourly demand of the station's demand source, before its scales."""
        source = self.get("demand.source")
        base: Iterable[float]
        if source == "built-in":
            base = _core.BUILTIN_HOURLY_DEMAND
        elif source == "profile":
            if self._profile is None:
                raise StationError(
                    f'demand.source: is "profile", but the station has no {DEMAND_HOURLY} '
                    "(load a paths file that names a demand profile, or set the key)"
                )
            base = self._profile
        else:
            base = [0.0] * 24  # a demand source without a profile schedules no vehicle
        return list(base)

    def parameter_text(self) -> str:
        """The station as a positional parameter file, one number per line, each named after it. The
        keys of the station file alone are not in it: the file runs with their defaults."""
        lines = []
        for info, value in zip(PARAMETERS[: _core.PARAMETER_COUNT], self._values):
            lines.append(f'{value:<16.17g} [{info["position"]}] {info["key"]} {info["unit"]}'.rstrip())
        return "\n".join(lines) + "\n"

    # -- pickling and display --------------------------------------------------------------------

    def to_toml(self, path: str | os.PathLike[str] | None = None) -> str:
        """The station as a station file: every key the station uses with its value, by section, and
        the files it read by their absolute paths; written to `path` when given. `load` of that file
        gives a station of the same day: the same value of every key it uses (a key it does not use,
        such as a supply's keys under another supply, is left out, as `h2station convert` leaves it)."""
        used = dict(zip((info["key"] for info in PARAMETERS), _core.relevant(self._values)))
        sections: dict[str, list[str]] = {}
        entries = [(key, value) for key, value in self.items() if value is not None and used.get(key, True)]
        written = {key for key, _ in entries}
        entries += [(key, os.path.abspath(name)) for key, name in self.files.items()
                    if key not in written or key == WEATHER_FILE]
        for key, value in entries:
            if key == AMBIENT and WEATHER_FILE in self.files:
                continue  # the weather file gives it
            section, _, name = key.rpartition(".")
            sections.setdefault(section, []).append(f"{name} = {_toml_value(value)}")
        origin = f" (from {self.source})" if self.source else ""
        text = f"# Station{' ' + self.name if self.name else ''}{origin}, written by h2station {_core.__version__}.\n"
        for section, lines in sections.items():
            text += ("\n" if section else "") + (f"[{section}]\n" if section else "") + "\n".join(lines) + "\n"
        if path is not None:
            Path(path).write_text(text, encoding="utf-8")
        return text

    def __getstate__(self) -> dict[str, Any]:
        return {
            "values": list(self._values),
            "hourly_demand": None if self._hourly is None else list(self._hourly),
            "profile": None if self._profile is None else list(self._profile),
            "files": dict(self._files),
            "read_files": list(self._read_files),
            "arrivals": self._arrivals,
            "vehicle_layers": [list(layer) for layer in self._layers],
            "protocol_table": [list(row) for row in self._protocol],
            "run_inputs": dict(self._run_inputs),
            "table_directory": self.table_directory,
            "name": self.name,
            "source": self.source,
            "settings": list(self._settings),
            "place": self._place,
            "cost": _copied(self._cost),
            "notes": list(self._notes),
        }

    def __setstate__(self, state: Mapping[str, Any]) -> None:
        self._values = _all_values(state["values"])
        if "demand_scale" in state:  # a station pickled when the scale was kept beside the 67 values
            self._values[_INDEX["demand.scale"]] = float(state["demand_scale"])
        self._hourly = None if state["hourly_demand"] is None else list(state["hourly_demand"])
        profile = state.get("profile", self._hourly)  # stations pickled before they carried files
        self._profile = None if profile is None else list(profile)
        self._files = dict(state.get("files") or {})
        self._read_files = list(state.get("read_files") or [])
        self._arrivals = state.get("arrivals")
        self._layers = [_layer(layer) for layer in state.get("vehicle_layers") or []]
        self._protocol = [_protocol_row(row) for row in state.get("protocol_table") or []]
        self._run_inputs = dict(state.get("run_inputs") or NO_RUN_INPUTS)
        self.table_directory = state["table_directory"]
        self.name = state["name"]
        source = state.get("source")
        self.source = source[0] if isinstance(source, (tuple, list)) else source
        self._settings = list(state.get("settings") or [])
        self._place = state.get("place", "station")
        self._cost = _copied(state["cost"]) if state.get("cost") is not None else default_cost()
        self._notes = list(state.get("notes") or [])

    def __eq__(self, other: object) -> bool:
        # Two stations are equal when they run the same day, however they were read or set.
        def day(state: Mapping[str, Any]) -> dict[str, Any]:
            return {k: v for k, v in state.items() if k not in ("name", "source", "settings", "place", "notes")}

        return isinstance(other, Station) and day(self.__getstate__()) == day(other.__getstate__())

    def __repr__(self) -> str:
        banks = "/".join(str(self.get(f"banks.{c}.count")) for c in ("hp", "mp", "lp"))
        name = f"{self.name} · " if self.name else ""
        scale = self.get("demand.scale")
        scale = f" × {scale:g}" if scale != 1.0 else ""
        days = self.get(DAYS)
        days = f" · {days} days" if days > 1 else ""
        return (
            f"<Station {name}supply {self.get('supply')} · {self.get('form')} · banks {banks} HP/MP/LP · "
            f"{self.get('dispensers.count')} dispensers · demand {sum(self.hourly_demand_or_zero()):.1f} kg"
            f"{scale}{days}>"
        )

    def _repr_html_(self) -> str:
        rows = [("station", self.name or "—"), ("file", self.source or "—"),
                ("supply", f"{self.get('supply')} · form {self.get('form')}")]
        for code in ("hp", "mp", "lp"):
            count = self.get(f"banks.{code}.count")
            rows.append((f"{code.upper()} banks", f"{count} × {self.get(f'banks.{code}.volume_m3'):g} m³ at "
                                                  f"{self.get(f'banks.{code}.pressure_mpa'):g} MPa" if count else "none"))
        rows += [("dispensers", str(self.get("dispensers.count"))),
                 ("demand of the day", f"{sum(self.hourly_demand_or_zero()):.1f} kg")]
        rows += [(f"set: {key}", str(value)) for key, value in self.settings.items()]
        body = "".join(f"<tr><th style='text-align:left'>{html.escape(k)}</th><td>{html.escape(str(v))}</td></tr>"
                       for k, v in rows)
        return f"<table>{body}</table>"

    def hourly_demand_or_zero(self) -> list[float]:
        """The hourly demand, or 24 zeros when a profile demand has no hours yet."""
        try:
            return self.hourly_demand()
        except StationError:
            return [0.0] * 24


def _all_values(values: Iterable[float | None]) -> list[float | None]:
    """The values of every key of the table: `values` gives all of them, or the 67 of a parameter file
    (the keys of the station file alone then take their defaults, but for those whose default is sounder
    than the parameter file's day, which keep that day's values). None stands for an optional key
    that is not given."""
    values = [None if v is None else float(v) for v in values]
    parameter_file = len(values) == _core.PARAMETER_COUNT
    # A station of an earlier, shorter table (a pickle) lacks the keys added since: they take defaults.
    if _core.PARAMETER_COUNT <= len(values) < _core.PARAMETER_TABLE_SIZE:
        values += [None if info["default"] is None else float(info["default"])
                   for info in PARAMETERS[len(values):]]
    if parameter_file:
        # The parameter file's day: the keys whose default is sounder keep the values of that day.
        for key, value in _core.SPECIFIED_DAY_VALUES.items():
            values[_INDEX[key]] = value
    if len(values) != _core.PARAMETER_TABLE_SIZE:
        raise StationError(
            f"a station needs {_core.PARAMETER_COUNT} parameter values, or {_core.PARAMETER_TABLE_SIZE} with "
            f"the keys of the station file alone; {len(values)} were given"
        )
    return values


def _toml_value(value: Any) -> str:
    """`value` as a station file (and `--set`) writes it."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    if isinstance(value, Mapping):
        return "{" + ", ".join(f"{k} = {_toml_value(v)}" for k, v in value.items()) + "}"
    if isinstance(value, float) and not math.isfinite(value):
        return "nan" if math.isnan(value) else ("inf" if value > 0 else "-inf")
    return repr(value)


def _missing(path: Path) -> FileNotFoundError:
    return FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), str(path))


def load(path: str | os.PathLike[str]) -> Station:
    """Reads a station from a file (or the station.toml of a folder) and returns it; raises
    FileNotFoundError for a file that is not there, IsADirectoryError for a folder without
    station.toml, and StationError for a file that is not a station (with the command line's lines).
    Each note of the checks is a warning of category StationNote.

    A station file (`.toml`) is read and checked as `h2station run` reads it, with the profile its
    `demand.file` names. A file that gives all 67 numbers is a positional parameter file; any other
    file is read as a paths file (five lines: parameter file, demand profile, time-series file, table
    directory, hourly file), whose parameter file, demand profile (read when `demand.source` is
    "profile") and table directory are taken relative to the paths file's folder. The output paths of
    a paths file are not used: `Result.save(DIR)` chooses where a day's files go. A bare parameter file
    reads the property tables shipped with the package.

    What the files held is read once, now: the station never reads them again (see Station).
    """
    path = Path(path)
    if path.is_dir() and (path / "station.toml").is_file():
        path = path / "station.toml"
    elif path.is_dir():
        raise IsADirectoryError(errno.EISDIR, f"{os.strerror(errno.EISDIR)}, and holds no station.toml", str(path))
    if not path.exists():
        raise _missing(path)
    name = path.resolve().parent.name or None
    if path.suffix == ".toml":
        resolved = _core.resolve_station_file(str(path), [])
        if resolved["errors"]:
            raise StationError(resolved["errors"])
        _warn_notes(resolved["notes"])
        station = Station._resolved(resolved, name=name, source=str(path))
        station._notes = list(resolved["notes"])
        return station
    numbers = _core.read_parameter_file(str(path))
    if len(numbers) == _core.PARAMETER_COUNT:
        return Station(numbers, name=name, source=str(path), place=str(path))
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
    station = Station(numbers, hourly_demand=hourly, table_directory=table_directory, name=folder.resolve().name
                      or None, source=str(path), place=str(path))
    station.hourly_demand()  # a profile demand must have its profile
    return station
