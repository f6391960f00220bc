"""The studio under test: a workspace holding a copy of the examples, and the studio serving it in a
process of its own (as `python3 -m h2station studio` starts it), with a small client of its API."""

import json
import shutil
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
GH2 = "examples/gh2-delivery/station.toml"


def make_workspace(folder):
    """A workspace of its own: the example stations (the run folders of runs/ come later)."""
    shutil.copytree(ROOT / "examples", folder / "examples", ignore=shutil.ignore_patterns("*-out"))
    return folder


class Studio:
    """A running studio process and a small HTTP client for its API."""

    def __init__(self, workspace, jobs=2):
        self.workspace = Path(workspace)
        self.process = subprocess.Popen(
            [sys.executable, "-m", "h2station", "studio", "--port", "0", "--workspace", str(workspace),
             "--jobs", str(jobs)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "http://" not in line:
            self.process.kill()
            raise RuntimeError(f"the studio did not start: {line}{self.process.stderr.read()}")
        self.url = line.split()[2].rstrip("/")

    def request(self, path, body=None, headers=None, method=None):
        """(status, decoded JSON or bytes) of one request."""
        data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json", **(headers or {})})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                status, payload, kind = response.status, response.read(), response.headers.get_content_type()
        except urllib.error.HTTPError as error:
            status, payload, kind = error.code, error.read(), error.headers.get_content_type()
        return status, json.loads(payload) if kind == "application/json" else payload

    def get(self, path):
        status, payload = self.request(path)
        assert status == 200, payload
        return payload

    def post(self, path, body):
        status, payload = self.request(path, body)
        assert status == 200, payload
        return payload

    def wait_runs(self, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            runs = self.get("/api/runs")
            if not any(run["state"] in ("queued", "running") for run in runs["runs"]):
                return runs
            time.sleep(0.1)
        raise TimeoutError("runs still going")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()




@pytest.fixture
def workspace(tmp_path, program, monkeypatch):
    """A workspace of the examples; the studios started beside it run the program of the build."""
    monkeypatch.setenv("H2STATION_BINARY", str(program))
    return make_workspace(tmp_path / "workspace")


@pytest.fixture
def studio(workspace):
    running = Studio(workspace)
    yield running
    running.stop()
