"""The studio's web application (Flask): the page, its scripts, and the HTTP API over one workspace.

Every request must name this server as its Host, and a request from a page must come from this
server's own origin: a page of another site cannot drive the studio. Every path a request names is
taken through the workspace (workspace.py), bodies are limited to the size of a station file, and a
station is checked whole before anything is written or run."""

from __future__ import annotations

import itertools
import json
import math
import os
import re
import tempfile
import threading
import tomllib
from pathlib import Path
from typing import Any

import tomlkit
from flask import Flask, Response, jsonify, request, send_file, send_from_directory

from .. import _core, reports
from ..result import RUN_FILES, SUMMARY_FILE, read_run, recorded_settings, summary_figures, verdict_text
from ..station import PARAMETERS, setting_value
from . import plots
from .pool import DONE, Job, Pool
from .workspace import SWEEPS, Refused, Workspace

MAX_BODY_BYTES = 1 << 20
"""The largest request body: a station file's limit (1 MiB), as the command line reads one."""
STATIC = Path(__file__).resolve().parent / "static"
MAX_SWEEP_CASES = 400

# A problem line of the station checks: "WHERE: KEY: what is wrong", WHERE being "FILE:LINE" or "--set".
_PROBLEM = re.compile(r"^(?P<where>.*?): (?P<key>[a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*): (?P<what>.*)$")
_KEYS = {info["key"]: info for info in PARAMETERS}


def _group(key: str) -> str:
    """The station file's table that holds a key: "banks.hp" for banks.hp.count, "" for supply."""
    return key.rpartition(".")[0]


def parameter_table() -> list[dict[str, Any]]:
    """The parameter table as the editor shows it: every key with its group, unit, kind, words,
    default, range and meaning."""
    table = []
    for info in PARAMETERS:
        low, high, low_open, high_open = info["range"]
        finite = {"low": low if math.isfinite(low) else None, "high": high if math.isfinite(high) else None}
        table.append({"key": info["key"], "group": _group(info["key"]), "unit": info["unit"], "kind": info["kind"],
                      "words": [word for word, _ in info["words"]], "default": _shown(info, info["default"]),
                      "range": {**finite, "low_open": low_open, "high_open": high_open},
                      "description": info["description"]})
    return table


def _shown(info: dict[str, Any], value: float | None) -> str:
    """A key's value as the editor writes it: a word, true/false, a whole number or a number."""
    if value is None:
        return ""
    if info["kind"] == "word":
        return next((word for word, code in info["words"] if code == value), f"{value:g}")
    if info["kind"] == "flag":
        return "true" if value else "false"
    return f"{value:.15g}"


def _flat(table: dict[str, Any], prefix: str = "") -> dict[str, Any]:
    flat: dict[str, Any] = {}
    for key, value in table.items():
        if isinstance(value, dict):
            flat.update(_flat(value, f"{prefix}{key}."))
        else:
            flat[f"{prefix}{key}"] = value
    return flat


def _text_of(value: Any) -> str:
    """A value of the file as the editor shows it: a text without quotes, lists and numbers as TOML."""
    if isinstance(value, str):
        return value
    return tomlkit.item(value).as_string()


def _settings(body: dict[str, Any]) -> list[str]:
    """The request's settings as KEY=VALUE lines: keys of the parameter table only, so that no setting
    names a file (the station file's own keys do that)."""
    settings = body.get("settings") or {}
    if not isinstance(settings, dict):
        raise Refused("settings: a table of KEY: VALUE")
    lines = []
    for key, text in settings.items():
        if key not in _KEYS:
            raise Refused(f"{key!r}: not a key the studio sets")
        if not isinstance(text, str) or "\n" in text:
            raise Refused(f"{key}: a value is one line of text")
        lines.append(f"{key}={text}")
    return lines


def check_station(path: Path, settings: list[str], shown_as: str | None = None) -> dict[str, Any]:
    """The station file at `path` with `settings` over it, checked as `h2station check` does: its error
    and note lines, the errors by key (the key's message, as check prints it after the place), the value
    of every key and whether the station uses it."""
    resolved = _core.resolve_station_file(str(path), settings)
    errors = [line.replace(str(path), shown_as) if shown_as else line for line in resolved["errors"]]
    fields: dict[str, str] = {}
    for line in errors:
        found = _PROBLEM.match(line)
        if found and found["key"] in _KEYS:
            fields.setdefault(found["key"], f"{found['key']}: {found['what']}")
    values = resolved["values"]
    used = _core.relevant(values)
    return {"errors": errors, "notes": list(resolved["notes"]), "fields": fields,
            "values": {info["key"]: _shown(info, value) for info, value in zip(PARAMETERS, values)},
            "used": {info["key"]: bool(u) for info, u in zip(PARAMETERS, used)}}


def _set_key(document: Any, key: str, value: Any) -> None:
    """Sets a dotted key in a TOML document, inside whatever table or inline table holds it, making
    the missing tables (an inline one for the last level below a table, as the examples write banks)."""
    *tables, last = key.split(".")
    here = document
    for depth, name in enumerate(tables):
        if name not in here:
            here[name] = tomlkit.table() if depth == 0 else tomlkit.inline_table()
        here = here[name]
    here[last] = value


def station_text(text: str, settings: list[str]) -> str:
    """The station file's text with the settings written into it; its comments and layout stay."""
    document = tomlkit.parse(text)
    for setting in settings:
        key, _, value = setting.partition("=")
        _set_key(document, key, setting_value(value))
    return tomlkit.dumps(document)


def _write_beside(path: Path, text: str, *, replace: bool) -> dict[str, Any]:
    """Writes `text` to `path` through a hidden file beside it, checked as a station file first; puts it
    in place only when it has no error. Returns the check."""
    descriptor, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".studio", dir=path.parent)
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
        checked = check_station(Path(temporary), [], shown_as=str(path))
        if not checked["errors"]:
            if replace:
                os.replace(temporary, path)
            else:
                os.link(temporary, path)  # fails when the file exists: an upload never replaces one
        return checked
    finally:
        if os.path.exists(temporary):
            os.unlink(temporary)


class Studio:
    """The studio's state: its workspace, its pool, the program it runs, its sweeps."""

    def __init__(self, workspace: Workspace, pool: Pool, program: str):
        self.workspace = workspace
        self.pool = pool
        self.program = program
        self._lock = threading.Lock()

    def start_run(self, station: Path, settings: list[str], timeseries: bool, info: dict[str, Any]) -> Job:
        with self._lock:
            name = self.workspace.new_run_name(station.parent.name if station.name == "station.toml" else station.stem,
                                               {job.id for job in self.pool.jobs()})
            folder = self.workspace.run_folder(name)
            command = [self.program, "run", str(station), "--out", str(folder)]
            for setting in settings:
                command += ["--set", setting]
            if not timeseries:
                command.append("--no-timeseries")
            job = Job(id=name, kind="run", command=command, cwd=str(station.parent),
                      info={"station": self.workspace.relative(station), "settings": settings, **info})
            return self.pool.submit(job)

    def run_entry(self, name: str) -> dict[str, Any]:
        job = self.pool.get(name)
        entry = job.public() if job else {"id": name, "kind": "run", "state": DONE, "progress": {}, "message": "",
                                          "info": {}}
        summary_path = self.workspace.run_folder(name) / SUMMARY_FILE
        if entry["state"] == DONE and summary_path.is_file():
            summary = json.loads(summary_path.read_text())
            entry["passed"] = bool(summary["verdict"]["passed"])
            entry["verdict"] = verdict_text(summary)
            if not entry["info"]:
                recorded = summary.get("station") or {}
                station = self.recorded_station(recorded)
                entry["info"] = {"station": self.workspace.relative(station) if station else recorded.get("file"),
                                 "settings": recorded.get("settings") or []}
        return entry

    def recorded_station(self, recorded: dict[str, Any]) -> Path | None:
        """The station file a run's summary.json names, when it is a file of the workspace."""
        try:
            return self.workspace.path(Path(recorded["file"]).relative_to(self.workspace.root).as_posix())
        except (KeyError, TypeError, ValueError):  # none, or one outside the workspace
            return None

    def runs(self) -> list[dict[str, Any]]:
        names = set(self.workspace.run_names()) | {job.id for job in self.pool.jobs() if job.kind == "run"}
        return [self.run_entry(name) for name in sorted(names)]


def _refusal(status: int, message: str | list[str], **extra: Any) -> Response:
    lines = [message] if isinstance(message, str) else message
    response = jsonify({"error": lines[0] if lines else "refused", "errors": lines, **extra})
    response.status_code = status
    return response


def create_app(workspace: str | os.PathLike[str], *, program: str, jobs: int = 2, port: int = 0) -> Flask:
    """The studio's application over `workspace`, running at most `jobs` runs at once with the
    program `program`. `port` is the port the server listens on, the only one its Host may name."""
    studio = Studio(Workspace(workspace), Pool(jobs), program)
    app = Flask(__name__, static_folder=None)
    app.config["MAX_CONTENT_LENGTH"] = MAX_BODY_BYTES
    app.config["STUDIO"] = studio
    app.config["PORT"] = port
    sweep_numbers = itertools.count(1)
    capacity_numbers = itertools.count(1)  # next() of a count is atomic under the interpreter lock

    def own_hosts() -> set[str]:
        port_now = app.config["PORT"]
        return {f"127.0.0.1:{port_now}", f"localhost:{port_now}"}

    @app.before_request
    def guard() -> Response | None:
        if request.host not in own_hosts():
            return _refusal(403, f"the studio answers only requests for {sorted(own_hosts())[0]}, not {request.host}")
        origin = request.headers.get("Origin")
        if origin is not None and origin not in {f"http://{host}" for host in own_hosts()}:
            return _refusal(403, f"a request from the page of another site ({origin}) is refused")
        if request.method not in ("GET", "HEAD"):
            if request.content_length is not None and request.content_length > MAX_BODY_BYTES:
                return _refusal(413, f"the request is larger than {MAX_BODY_BYTES} bytes")
            if request.mimetype != "application/json":
                return _refusal(415, "the studio takes JSON requests only")
        return None

    @app.errorhandler(Refused)
    def refused(error: Refused) -> Response:
        return _refusal(400, str(error))

    @app.errorhandler(413)
    def too_large(_: Any) -> Response:
        return _refusal(413, f"the request is larger than {MAX_BODY_BYTES} bytes")

    @app.after_request
    def headers(response: Response) -> Response:
        response.headers["Content-Security-Policy"] = ("default-src 'self'; script-src 'self' 'unsafe-eval'; "
                                                       "style-src 'self' 'unsafe-inline'; img-src 'self' data:")
        response.headers["X-Content-Type-Options"] = "nosniff"
        response.headers["Cache-Control"] = "no-store"
        return response

    def body() -> dict[str, Any]:
        data = request.get_json(silent=True)
        if not isinstance(data, dict):
            raise Refused("the request's body is not a JSON object")
        return data

    def station_path(relative: Any) -> Path:
        path = studio.workspace.path(str(relative or ""))
        if not path.is_file() or path.suffix != ".toml":
            raise Refused(f"{relative}: not a station file (.toml) of the workspace")
        return path

    # -- the page --------------------------------------------------------------------------------

    @app.get("/")
    def page() -> Response:
        return send_from_directory(STATIC, "index.html")

    @app.get("/static/plotly.min.js")
    def plotly_js() -> Response:
        # plotly.js as the plotly package carries it (the one the reports embed).
        if "PLOTLY_JS" not in app.config:
            from ..interactive import plotly_script

            app.config["PLOTLY_JS"] = plotly_script()
        return Response(app.config["PLOTLY_JS"], mimetype="text/javascript")

    @app.get("/static/<name>")
    def static_file(name: str) -> Response:
        return send_from_directory(STATIC, name)

    # -- stations --------------------------------------------------------------------------------

    @app.get("/api/parameters")
    def parameters() -> Response:
        return jsonify(parameter_table())

    @app.get("/api/files")
    def files() -> Response:
        return jsonify(studio.workspace.station_files())

    @app.get("/api/file")
    def read_file() -> Response:
        path = station_path(request.args.get("path"))
        text = path.read_text(encoding="utf-8")
        try:
            given = {key: _text_of(value) for key, value in _flat(tomllib.loads(text)).items() if key in _KEYS}
        except tomllib.TOMLDecodeError as error:
            raise Refused(f"{request.args.get('path')}: {error}") from None
        return jsonify({"path": studio.workspace.relative(path), "text": text, "given": given,
                        "check": check_station(path, [])})

    @app.post("/api/check")
    def check() -> Response:
        data = body()
        return jsonify(check_station(station_path(data.get("path")), _settings(data)))

    @app.post("/api/save")
    def save() -> Response:
        data = body()
        path = station_path(data.get("path"))
        text = station_text(path.read_text(encoding="utf-8"), _settings(data))
        checked = _write_beside(path, text, replace=True)
        if checked["errors"]:
            return _refusal(400, checked["errors"], check=checked)
        return jsonify({"path": studio.workspace.relative(path), "text": text, "comments_kept": True})

    @app.get("/api/download")
    def download() -> Response:
        path = station_path(request.args.get("path"))
        return send_file(path, mimetype="application/toml", as_attachment=True, download_name=path.name)

    @app.post("/api/upload")
    def upload() -> Response:
        data = body()
        path = studio.workspace.path(str(data.get("path") or ""), must_exist=False)
        text = data.get("text")
        if path.suffix != ".toml" or not isinstance(text, str):
            raise Refused("an upload is a station file's text and a new path ending in .toml")
        if path.exists():
            raise Refused(f"{data.get('path')}: exists already; an upload never replaces a file")
        try:
            tomllib.loads(text)
        except tomllib.TOMLDecodeError as error:
            raise Refused(f"{data.get('path')}: not a TOML file: {error}") from None
        try:
            checked = _write_beside(path, text, replace=False)
        except FileExistsError:
            raise Refused(f"{data.get('path')}: exists already; an upload never replaces a file") from None
        if checked["errors"]:
            return _refusal(400, checked["errors"], check=checked)
        return jsonify({"path": studio.workspace.relative(path)})

    # -- runs ------------------------------------------------------------------------------------

    def checked_station(data: dict[str, Any]) -> tuple[Path, list[str]]:
        path = station_path(data.get("path"))
        settings = _settings(data)
        checked = check_station(path, settings)
        if checked["errors"]:
            raise _Unusable(checked)
        return path, settings

    @app.errorhandler(_Unusable)
    def unusable(error: _Unusable) -> Response:
        return _refusal(400, error.check["errors"], check=error.check)

    @app.post("/api/runs")
    def start_run() -> Response:
        data = body()
        path, settings = checked_station(data)
        job = studio.start_run(path, settings, bool(data.get("timeseries", True)), {})
        return jsonify(studio.run_entry(job.id))

    @app.get("/api/runs")
    def runs() -> Response:
        return jsonify({"runs": studio.runs(), "pool": studio.pool.status()})

    @app.get("/api/runs/<name>")
    def run(name: str) -> Response:
        if studio.pool.get(name) is None and not (studio.workspace.run_folder(name) / SUMMARY_FILE).is_file():
            return _refusal(404, f"{name}: no such run")
        return jsonify(studio.run_entry(name))

    @app.post("/api/runs/<name>/cancel")
    def cancel(name: str) -> Response:
        studio.workspace.run_folder(name)
        if studio.pool.cancel(name) is None:
            return _refusal(404, f"{name}: no such job")
        return jsonify(studio.run_entry(name))

    def finished(name: str) -> Path:
        folder = studio.workspace.run_folder(name)
        job = studio.pool.get(name)
        if (job and job.state != DONE) or not (folder / SUMMARY_FILE).is_file():
            raise Refused(f"{name}: not a finished run")
        return folder

    @app.get("/api/runs/<name>/result")
    def result(name: str) -> Response:
        folder = finished(name)
        day = read_run(folder)
        summary = day.summary
        return jsonify({"id": name, "passed": bool(summary["verdict"]["passed"]), "verdict": reports.verdict(summary),
                        "reasons": summary["verdict"].get("reasons") or [],
                        "headline": [{"what": w, "figure": f, "detail": d} for w, f, d in reports.headline(summary)],
                        "topics": reports.summary_topics(summary), "station": summary.get("station"),
                        "fills": json.loads(day.fills.to_json(orient="split", index=False)),
                        "figures": plots.figures(day)})

    @app.get("/api/runs/<name>/files/<file>")
    def run_file(name: str, file: str) -> Response:
        folder = finished(name)
        if file not in RUN_FILES or not (folder / file).is_file():
            return _refusal(404, f"{name}/{file}: no such file of the run")
        return send_file(folder / file, as_attachment=file != SUMMARY_FILE)

    @app.post("/api/compare")
    def compare() -> Response:
        names = body().get("runs")
        if not isinstance(names, list) or len(names) < 2 or not all(isinstance(n, str) for n in names):
            raise Refused("compare two or more runs")
        days = {name: read_run(finished(name)) for name in names}
        values: dict[str, dict[str, str]] = {}
        for name, day in days.items():
            recorded = day.summary.get("station") or {}
            station = studio.recorded_station(recorded)
            if station is not None:
                values[name] = check_station(station, recorded.get("settings") or [])["values"]
            else:  # a station file no longer there, or not of the workspace: the keys set over it
                values[name] = {key: str(value) for key, value in recorded_settings(day.summary).items()}
        keys = [key for key in _KEYS if len({values[n].get(key, "") for n in names}) > 1]
        figures = {name: summary_figures(day.summary) for name, day in days.items()}
        shown = [key for key in figures[names[0]] if key not in ("wall_time_s",)
                 and len({json.dumps(figures[n].get(key)) for n in names}) > 1]
        return jsonify({"runs": names,
                        "verdicts": {name: verdict_text(day.summary) for name, day in days.items()},
                        "keys": [{"key": key, "values": [values[n].get(key, "") for n in names]} for key in keys],
                        "figures": [{"figure": key, "values": [figures[n].get(key) for n in names]} for key in shown],
                        "plots": plots.overlay(days)})

    # -- sweeps and the capacity search -------------------------------------------------------------

    @app.post("/api/sweeps")
    def start_sweep() -> Response:
        data = body()
        grid = data.get("grid")
        if not isinstance(grid, dict) or not grid or not all(
                isinstance(k, str) and isinstance(v, list) and v and all(isinstance(x, str) for x in v)
                for k, v in grid.items()):
            raise Refused("a sweep is a grid: each key with a list of values")
        unknown = [key for key in grid if key not in _KEYS]
        if unknown:
            raise Refused(f"{unknown[0]}: not a key of the station file")
        cases = list(itertools.product(*grid.values()))
        if len(cases) > MAX_SWEEP_CASES:
            raise Refused(f"a sweep of {len(cases)} cases; at most {MAX_SWEEP_CASES}")
        path, settings = checked_station(data)
        problems = []
        for case in cases:
            case_settings = settings + [f"{key}={value}" for key, value in zip(grid, case)]
            found = check_station(path, case_settings)["errors"]
            problems += [f"case {dict(zip(grid, case))}: {line}" for line in found]
        if problems:
            return _refusal(400, problems)
        sweep_id = f"sweep-{next(sweep_numbers):03d}"
        while (studio.workspace.root / SWEEPS / f"{sweep_id}.json").exists():
            sweep_id = f"sweep-{next(sweep_numbers):03d}"
        runs = []
        for case in cases:
            case_settings = settings + [f"{key}={value}" for key, value in zip(grid, case)]
            job = studio.start_run(path, case_settings, bool(data.get("timeseries", False)), {"sweep": sweep_id})
            runs.append({"run": job.id, "case": dict(zip(grid, case))})
        description = {"id": sweep_id, "station": studio.workspace.relative(path), "settings": settings,
                       "grid": grid, "cases": runs}
        (studio.workspace.root / SWEEPS / f"{sweep_id}.json").write_text(json.dumps(description, indent=1))
        return jsonify(description)

    @app.get("/api/sweeps/<sweep_id>")
    def sweep(sweep_id: str) -> Response:
        if not re.fullmatch(r"sweep-\d{3,}", sweep_id):
            raise Refused(f"{sweep_id!r}: not the name of a sweep")
        path = studio.workspace.root / SWEEPS / f"{sweep_id}.json"
        if not path.is_file():
            return _refusal(404, f"{sweep_id}: no such sweep")
        description = json.loads(path.read_text())
        for case in description["cases"]:
            entry = studio.run_entry(case["run"])
            case["state"] = entry["state"]
            case["verdict"] = entry.get("verdict")
            case["passed"] = entry.get("passed")
            summary = studio.workspace.run_folder(case["run"]) / SUMMARY_FILE
            if entry["state"] == DONE and summary.is_file():
                case["figures"] = summary_figures(json.loads(summary.read_text()))
        return jsonify(description)

    @app.post("/api/capacity")
    def capacity() -> Response:
        data = body()
        path, settings = checked_station(data)
        try:
            low, high = float(data.get("low", 0.5)), float(data.get("high", 3.0))
            tolerance = float(data.get("tolerance", 0.02))
        except (TypeError, ValueError):
            raise Refused("low, high and tolerance are numbers") from None
        from ..station import load, settings_of
        from ..sweeps import largest_served_demand

        station = load(path).update(settings_of(settings))

        def search() -> dict[str, Any]:
            found = largest_served_demand(station, low=low, high=high, tolerance=tolerance, steps=4, workers=1,
                                          progress=False)
            return {"scale": found.scale, "bracket": list(found.bracket), "note": found.note,
                    "cases": len(found.scan)}

        job = studio.pool.submit(Job(id=f"capacity-{next(capacity_numbers):03d}", kind="capacity", work=search,
                                     info={"station": studio.workspace.relative(path), "settings": settings}))
        return jsonify(job.public())

    @app.get("/api/jobs/<job_id>")
    def job(job_id: str) -> Response:
        found = studio.pool.get(job_id)
        if found is None:
            return _refusal(404, f"{job_id}: no such job")
        return jsonify(found.public())

    @app.get("/api/pool")
    def pool() -> Response:
        return jsonify(studio.pool.status())

    return app


class _Unusable(Exception):
    """A station whose check found errors: nothing is run."""

    def __init__(self, check: dict[str, Any]):
        super().__init__("; ".join(check["errors"]))
        self.check = check

