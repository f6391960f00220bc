"""A sweep on a real Dask cluster: a scheduler and two worker processes on this machine."""

import json
import os
import signal
import subprocess
import sys
import time

import distributed
import pytest

import h2station
from conftest import example
from test_sweep import comparable

CASES = {"banks.hp.count": [1, 2, 3, 4], "demand.scale": [0.5, 1.5]}


def start(arguments, log):
    """A process of its own session, so that stopping it stops only what it started."""
    return subprocess.Popen([sys.executable, "-m", *arguments], stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True, env=os.environ.copy())


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def wait_for(path, processes):
    for _ in range(600):
        if path.is_file() and path.stat().st_size > 0:
            return json.loads(path.read_text())["address"]
        assert all(p.poll() is None for p in processes), "a cluster process ended early"
        time.sleep(0.1)
    pytest.fail("the scheduler did not start")


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """The address of a scheduler on 127.0.0.1 with two single-process workers of two threads."""
    folder = tmp_path_factory.mktemp("cluster")
    scheduler_file = folder / "scheduler.json"
    log = open(folder / "cluster.log", "w")
    processes = []
    try:
        processes.append(start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                                "--no-dashboard", "--scheduler-file", str(scheduler_file)], log))
        address = wait_for(scheduler_file, processes)
        for index in range(2):
            processes.append(start(["distributed.cli.dask_worker", "--scheduler-file", str(scheduler_file),
                                    "--host", "127.0.0.1", "--nthreads", "2", "--no-nanny", "--no-dashboard",
                                    "--local-directory", str(folder / f"worker{index}")], log))
        yield address
    finally:
        for process in reversed(processes):
            stop(process)
        log.close()
        assert all(p.poll() is not None for p in processes)


def test_a_sweep_on_the_cluster_gives_the_rows_of_the_local_sweep(cluster, bank_only):
    with distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=120)
        on_cluster = h2station.sweep(bank_only, CASES, client=client)
        workers = {w["host"] for w in client.scheduler_info()["workers"].values()}
    local = h2station.sweep(bank_only, CASES)
    assert len(on_cluster) == 8 and on_cluster["error"].isna().all()
    assert comparable(on_cluster).equals(comparable(local))
    assert workers == {"127.0.0.1"}


def test_the_sweep_command_runs_on_the_scheduler(cluster, tmp_path):
    (tmp_path / "sweep.toml").write_text("[[cases]]\ndemand.scale = 0.5\n[[cases]]\nbanks.hp.count = -1\n")
    done = subprocess.run(
        [sys.executable, "-m", "h2station", "sweep", str(example("bank-only")), str(tmp_path / "sweep.toml"),
         "--scheduler", cluster, "--out", str(tmp_path)], check=True, capture_output=True, text=True)
    assert "2 cases, 1 failed" in done.stdout
    assert (tmp_path / "sweep.csv").read_text().count("\n") == 3
