"""The studio's HTTP API: the editor's table and checks, the station file's round trip, the pool under
load, cancelling, and the refusals of a local server."""

import concurrent.futures
import hashlib
import os
import signal
import subprocess
import threading
import time
import tomllib
from pathlib import Path

import h2station
from h2station import reports
from h2station.studio.pool import Job, Pool
from test_run import without_wall_time

from studio_support import GH2, Studio, studio, workspace  # noqa: F401 (fixtures)

RUN_FILES = ("hourly.csv", "fills.csv", "events.csv", "energy.csv", "summary.json", "summary.txt")


def snapshot(folder):
    """Every entry under `folder` (links not followed) with its content's hash: what a refusal must leave."""
    entries = {}
    for path in sorted(Path(folder).rglob("*")):
        relative = str(path.relative_to(folder))
        entries[relative] = "link" if path.is_symlink() else (
            hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else "folder")
    return entries


def check_line(program, workspace, *settings):
    """What `h2station check` prints on standard error for the station with the settings."""
    arguments = [str(program), "check", str(workspace / GH2)]
    for setting in settings:
        arguments += ["--set", setting]
    return subprocess.run(arguments, capture_output=True, text=True).stderr


def test_the_editor_is_the_parameter_table_and_refuses_as_check_does(studio, program):
    table = {info["key"]: info for info in studio.get("/api/parameters")}
    assert list(table) == [info["key"] for info in h2station.PARAMETERS]
    volume = table["banks.hp.volume_m3"]
    low, high, low_open, high_open = h2station.parameter("banks.hp.volume_m3")["range"]
    assert (volume["group"], volume["unit"], volume["range"]) == \
        ("banks.hp", "m³", {"low": low, "high": high, "low_open": low_open, "high_open": high_open})
    assert table["supply"]["words"][:2] == ["none", "gh2-delivery"] and table["supply"]["group"] == ""
    assert table["fill.stop_at_limits"]["default"] == "false" and volume["description"]

    for setting in ("banks.hp.volume_m3=-1", "dispensers.count=0", "supply=hydrogen-tap"):
        key, _, value = setting.partition("=")
        checked = studio.post("/api/check", {"path": GH2, "settings": {key: value}})
        printed = check_line(program, studio.workspace, setting)
        assert checked["fields"][key] in printed and printed.startswith("--set: " + checked["fields"][key])
        assert checked["errors"] == [line for line in printed.splitlines() if line.startswith("--set")]

    file = studio.get(f"/api/file?path={GH2}")
    assert file["given"]["banks.hp.count"] == "3" and file["given"]["supply"] == "gh2-delivery"
    assert not file["check"]["errors"]
    # The supply's keys: another supply's are not used, and become used when the supply changes.
    assert file["check"]["used"]["gh2.trailer_mass_kg"] and not file["check"]["used"]["pipeline.pressure_mpa"]
    piped = studio.post("/api/check", {"path": GH2, "settings": {"supply": "pipeline"}})
    assert piped["used"]["pipeline.pressure_mpa"] and not piped["used"]["gh2.trailer_mass_kg"]


def test_saving_writes_the_changed_keys_and_keeps_the_comments(studio):
    path = studio.workspace / GH2
    before = path.read_text()
    saved = studio.post("/api/save", {"path": GH2, "settings": {"banks.hp.count": "2", "dispensers.count": "2"}})
    after = path.read_text()
    assert saved["comments_kept"] and after == saved["text"]
    comments = [line for line in before.splitlines() if line.lstrip().startswith("#")]
    assert comments == [line for line in after.splitlines() if line.lstrip().startswith("#")]
    changed = [(a, b) for a, b in zip(before.splitlines(), after.splitlines()) if a != b]
    assert len(changed) == 2 and len(before.splitlines()) == len(after.splitlines())
    values = tomllib.loads(after)
    assert values["banks"]["hp"]["count"] == 2 and values["dispensers"]["count"] == 2
    assert h2station.load(path).get("banks.hp.count") == 2

    status, refused = studio.request("/api/save", {"path": GH2, "settings": {"banks.hp.volume_m3": "-1"}})
    assert status == 400 and "banks.hp.volume_m3" in refused["error"] and path.read_text() == after
    download = studio.get(f"/api/download?path={GH2}")
    assert download.decode() == after
    assert not [p for p in path.parent.iterdir() if p.name.startswith(".")]  # no file left beside it


def test_twenty_runs_at_once_finish_whole_within_the_pool(tmp_path, workspace, program):
    studio = Studio(workspace, jobs=3)
    try:
        scales = [f"{0.5 + 0.05 * number:.2f}" for number in range(20)]
        started = []
        threads = [threading.Thread(target=lambda s=s: started.append(studio.post(
            "/api/runs", {"path": GH2, "settings": {"demand.scale": s, "day.start": "full"}, "timeseries": False})))
            for s in scales]
        for thread in threads:
            thread.start()
        most = 0
        while any(thread.is_alive() for thread in threads) or studio.get("/api/pool")["running"] + \
                studio.get("/api/pool")["queued"]:
            most = max(most, studio.get("/api/pool")["running"])
            time.sleep(0.02)
        pool = studio.get("/api/pool")
        assert len(started) == 20 and pool["limit"] == 3 and most <= 3 and pool["peak"] == 3
        runs = {run["id"]: run for run in studio.wait_runs()["runs"]}
        assert len(runs) == 20 and all(run["state"] == "done" for run in runs.values())
    finally:
        studio.stop()
    def compare(run):
        folder = workspace / "runs" / run["id"]
        assert sorted(p.name for p in folder.iterdir()) == sorted(RUN_FILES)
        expected = tmp_path / "expected" / run["id"]
        command = [str(program), "run", str(workspace / GH2), "--out", str(expected), "--quiet", "--no-timeseries"]
        for setting in run["info"]["settings"]:
            command += ["--set", setting]
        subprocess.run(command, check=True, cwd=workspace / GH2.rpartition("/")[0])
        files = {name: (folder / name).read_bytes() for name in RUN_FILES}
        assert without_wall_time(files) == without_wall_time({n: (expected / n).read_bytes() for n in RUN_FILES})

    with concurrent.futures.ThreadPoolExecutor(3) as runner:
        list(runner.map(compare, runs.values()))


def test_a_result_is_read_from_its_run_folder_with_units_on_every_point(studio):
    run = studio.post("/api/runs", {"path": "examples/arrivals/station.toml", "settings": {}})
    studio.wait_runs()
    result = studio.get(f"/api/runs/{run['id']}/result")
    summary = h2station.read_run(studio.workspace / "runs" / run["id"]).summary
    assert result["passed"] == summary["verdict"]["passed"] and result["verdict"] == reports.verdict(summary)
    assert [reason["text"] for reason in result["reasons"]] == [r["text"] for r in summary["verdict"]["reasons"]]
    assert result["headline"][0] == {"what": "vehicles to target", "detail": f"{summary['vehicles_served_to_target']} "
                                     f"of {summary['vehicles_scheduled']} vehicles",
                                     "figure": f"{summary['vehicles_to_target_percent']:.1f} %"}
    figures = {figure["id"]: figure["figure"] for figure in result["figures"]}
    assert {"storage", "bank_pressures", "fills", "supply", "hourly", "dispensers", "queue", "energy", "cost"} <= set(figures)
    storage = figures["storage"]["data"][0]["hovertemplate"]
    assert " kg at " in storage and " h" in storage and " h" in figures["dispensers"]["data"][0]["hovertemplate"]
    assert all("hovertemplate" in trace for figure in figures.values() for trace in figure["data"])
    assert len(result["fills"]["data"]) == summary["vehicles_scheduled"]
    fills = studio.get(f"/api/runs/{run['id']}/files/fills.csv")
    assert fills == (studio.workspace / "runs" / run["id"] / "fills.csv").read_bytes()


def test_the_pool_keeps_the_order_and_cancels_waiting_and_running_jobs(studio):
    pool = Pool(1)
    order = []
    gate = threading.Event()
    jobs = [pool.submit(Job(id=f"j{n}", kind="test", work=lambda n=n: (gate.wait(5), order.append(n))))
            for n in range(4)]
    assert [job.state for job in jobs] == ["running", "queued", "queued", "queued"]
    pool.cancel("j2")
    gate.set()
    assert pool.wait_idle(10)
    assert order == [0, 1, 3] and jobs[2].state == "cancelled" and pool.peak == 1

    # A week with its time series runs long enough to be cancelled; the run leaves no folder.
    run = studio.post("/api/runs", {"path": "examples/week-weekend-peak/station.toml", "settings": {}})
    while studio.get(f"/api/runs/{run['id']}")["progress"].get("hour") is None:
        time.sleep(0.05)
    cancelled = studio.post(f"/api/runs/{run['id']}/cancel", {})
    assert cancelled["state"] in ("running", "cancelled")
    studio.wait_runs()
    assert studio.get(f"/api/runs/{run['id']}")["state"] == "cancelled"
    assert not (studio.workspace / "runs" / run["id"]).exists()
    assert not [p for p in (studio.workspace / "runs").iterdir()]


def test_the_capacity_search_takes_one_place_of_the_pool(studio):
    job = studio.post("/api/capacity", {"path": GH2, "settings": {"fill.changeover_s": "150"}, "low": 0.5,
                                        "high": 1.2, "tolerance": 0.1})
    while job["state"] in ("queued", "running"):
        time.sleep(0.1)
        job = studio.get(f"/api/jobs/{job['id']}")
    found = job["output"]
    assert job["state"] == "done" and found["scale"] == found["bracket"][0]
    assert found["bracket"][1] - found["bracket"][0] <= 0.1 and studio.get("/api/pool")["peak"] == 1
    station = h2station.load(studio.workspace / GH2).set("fill.changeover_s", 150)
    assert h2station.run(station.set("demand.scale", found["bracket"][0]), timeseries=False).passed
    assert not h2station.run(station.set("demand.scale", found["bracket"][1]), timeseries=False).passed
    status, refused = studio.request("/api/capacity", {"path": GH2, "settings": {}, "low": "few"})
    assert status == 400 and "numbers" in refused["error"]


def children(pid):
    """The processes `pid` started (Linux: /proc/PID/task/*/children)."""
    found = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        found += [int(n) for n in (task / "children").read_text().split()]
    return found


def test_a_killed_studio_leaves_every_run_folder_whole(workspace):
    studio = Studio(workspace, jobs=2)
    for _ in range(4):
        studio.post("/api/runs", {"path": "examples/week-weekend-peak/station.toml", "settings": {}})
    while studio.get("/api/pool")["running"] < 2:
        time.sleep(0.02)
    time.sleep(0.5)
    runs = children(studio.process.pid)
    os.kill(studio.process.pid, signal.SIGKILL)
    studio.process.wait()
    studio.stop()
    end = time.monotonic() + 60
    for pid in runs:  # the runs that were going end on their own
        while time.monotonic() < end and Path(f"/proc/{pid}").exists() and \
                Path(f"/proc/{pid}/stat").read_text().split()[2] != "Z":
            time.sleep(0.1)
    folders = [p for p in (workspace / "runs").iterdir() if not p.name.startswith(".")]
    for folder in folders:
        assert sorted(p.name for p in folder.iterdir()) == sorted(RUN_FILES + ("timeseries.csv", "days.csv"))
        h2station.read_run(folder)
    assert 2 <= len(folders) <= 4  # the runs going when it was killed finished on their own


def refusal_cases(workspace, outside):
    (workspace / "out-link").symlink_to(outside, target_is_directory=True)
    (workspace / "examples" / "link.toml").symlink_to(workspace / GH2)
    big = "# " + "x" * (1 << 20) + "\n"
    (workspace / "huge.toml").write_text(big)
    return [
        ("GET", "/api/file?path=../outside/secret.toml", None, {}, 400, "not a path in the workspace"),
        ("GET", f"/api/file?path={outside}/secret.toml", None, {}, 400, "not a path in the workspace"),
        ("GET", "/api/file?path=examples/../../outside/secret.toml", None, {}, 400, "not a path in the workspace"),
        ("GET", "/api/file?path=out-link/secret.toml", None, {}, 400, "a link"),
        ("GET", "/api/download?path=examples/link.toml", None, {}, 400, "a link"),
        ("GET", "/api/runs/..%2F..%2Foutside/result", None, {}, 404, ""),
        ("POST", "/api/runs", {"path": "../outside/secret.toml", "settings": {}}, {}, 400, "not a path"),
        ("POST", "/api/upload", {"path": "out-link/new.toml", "text": 'supply = "none"\n'}, {}, 400, "a link"),
        ("POST", "/api/upload", {"path": "../new.toml", "text": 'supply = "none"\n'}, {}, 400, "not a path"),
        ("POST", "/api/runs", {"path": GH2, "settings": {}}, {"Origin": "http://example.com"}, 403, "another site"),
        ("GET", "/api/files", None, {"Host": "studio.example.com"}, 403, "answers only"),
        ("POST", "/api/upload", {"path": "big.toml", "text": big}, {}, 413, "larger than"),
        ("GET", "/api/file?path=huge.toml", None, {}, 400, "larger than a station file"),
        ("POST", "/api/upload", {"path": "bad.toml", "text": "supply = \n[banks\n"}, {}, 400, "not a TOML file"),
        ("POST", "/api/upload", {"path": "bad.toml", "text": 'supply = "hydrogen-tap"\n'}, {}, 400, "supply"),
        ("POST", "/api/upload", {"path": GH2, "text": 'supply = "none"\n'}, {}, 400, "exists already"),
        ("POST", "/api/runs", b"path=examples", {"Content-Type": "application/x-www-form-urlencoded"}, 415, "JSON"),
        ("POST", "/api/runs", {"path": GH2, "settings": {"banks.hp.volume_m3": "-1"}}, {}, 400, "banks.hp.volume_m3"),
        ("POST", "/api/runs", {"path": GH2, "settings": {"demand.file": f"{outside}/secret.toml"}}, {}, 400,
         "not a key the studio sets"),
        ("POST", "/api/sweeps", {"path": GH2, "grid": {"banks.hp.count": ["1", "-4"]}}, {}, 400, "banks.hp.count"),
    ]


def test_refusals_are_clear_and_change_nothing(studio, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "secret.toml").write_text('supply = "none"\n')
    cases = refusal_cases(studio.workspace, outside)
    before, before_outside = snapshot(studio.workspace), snapshot(outside)
    for method, path, body, headers, status, words in cases:
        got, payload = studio.request(path, body, headers=headers, method=method)
        assert got == status, (path, body if not isinstance(body, dict) else body.get("path"), payload)
        if words:
            assert words in payload["error"], (path, payload)
    assert snapshot(studio.workspace) == before and snapshot(outside) == before_outside
    assert studio.get("/api/runs")["runs"] == []

    uploaded = studio.post("/api/upload", {"path": "mine.toml", "text": (studio.workspace / GH2).read_text()})
    assert uploaded["path"] == "mine.toml" and "mine.toml" in studio.get("/api/files")
