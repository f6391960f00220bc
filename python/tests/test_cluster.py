"""Sweeps on a real Dask cluster: a scheduler and worker processes on this machine, one of which is
killed."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import distributed
import pandas as pd
import pytest

import h2station
import h2station.sweeps as sweeping
from conftest import EXAMPLES, example
from test_sweep import comparable

CASES = {"banks.hp.count": [1, 2, 3, 4], "demand.scale": [0.5, 1.5]}


def start(arguments, log, cwd=None):
    """A process of its own session, so that stopping it stops only what it started."""
    return subprocess.Popen([sys.executable, "-m", *arguments], stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True, env=os.environ.copy(), cwd=cwd)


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


def start_cluster(folder, workers, threads):
    """Starts a scheduler on 127.0.0.1 and `workers` single-process workers of `threads` threads, each
    working in a folder of its own; returns the address and the processes."""
    scheduler_file = folder / "scheduler.json"
    log = open(folder / "cluster.log", "w")
    processes = [start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                        "--no-dashboard", "--scheduler-file", str(scheduler_file)], log)]
    address = wait_for(scheduler_file, processes)
    for index in range(workers):
        home = folder / f"worker{index}"
        home.mkdir()
        processes.append(start(["distributed.cli.dask_worker", "--scheduler-file", str(scheduler_file),
                                "--host", "127.0.0.1", "--nthreads", str(threads), "--no-nanny", "--no-dashboard",
                                "--local-directory", str(home)], log, cwd=home))
    log.close()
    return address, processes


def stop_cluster(processes):
    for process in reversed(processes):
        stop(process)
    assert all(p.poll() is not None for p in processes)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """The address of a scheduler with two workers of two threads; each worker works in its own folder,
    which holds a station file and demand profile of the pipeline example's names, but other values."""
    folder = tmp_path_factory.mktemp("cluster")
    address, processes = start_cluster(folder, workers=2, threads=2)
    try:
        for index in range(2):
            decoy = folder / f"worker{index}"
            decoy.joinpath("station.toml").write_text(
                example("pipeline").read_text().replace('supply = "pipeline"', 'supply = "none"'))
            decoy.joinpath("demand.csv").write_text("".join(f"{hour},1\n" for hour in range(24)))
        yield address
    finally:
        stop_cluster(processes)


def test_a_sweep_on_the_cluster_gives_the_rows_of_the_local_sweep(cluster, bank_only):
    with distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=120)
        on_cluster = h2station.sweep(bank_only, CASES, client=client)
        workers = {w["host"] for w in client.scheduler_info()["workers"].values()}
    local = h2station.sweep(bank_only, CASES)
    assert len(on_cluster) == 8 and on_cluster["error"].isna().all()
    assert comparable(on_cluster).equals(comparable(local))
    assert workers == {"127.0.0.1"}


def test_the_cheapest_on_the_cluster_are_those_found_in_threads(cluster, bank_only):
    with distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=120)
        on_cluster = h2station.cheapest(bank_only, CASES, require={"served_percent": ">= 15"}, client=client)
    local = h2station.cheapest(bank_only, CASES, require={"served_percent": ">= 15"})
    assert 0 < len(local) < 8
    assert list(on_cluster.index) == list(local.index)
    assert comparable(on_cluster).equals(comparable(local))


def test_the_sweep_command_runs_on_the_scheduler(cluster, tmp_path):
    (tmp_path / "sweep.toml").write_text("[[cases]]\ndemand.scale = 0.5\n[[cases]]\nbanks.hp.count = -1\n")
    done = subprocess.run(
        [sys.executable, "-m", "h2station", "sweep", str(example("bank-only")), str(tmp_path / "sweep.toml"),
         "--scheduler", cluster, "--out", str(tmp_path)], check=True, capture_output=True, text=True)
    assert "2 cases, 1 failed" in done.stdout
    assert (tmp_path / "sweep.csv").read_text().count("\n") == 3


def test_a_station_loaded_by_a_relative_path_runs_as_loaded_on_workers_elsewhere(cluster, tmp_path, monkeypatch):
    """The workers work in folders that hold other files of the same names: a station that read its
    files again there would run another day."""
    shutil.copytree(EXAMPLES / "pipeline", tmp_path / "pipeline")
    monkeypatch.chdir(tmp_path / "pipeline")
    station = h2station.load("station.toml")
    (tmp_path / "pipeline" / "demand.csv").write_text("")  # the loaded station keeps what it read
    with distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=120)
        on_cluster = h2station.sweep(station, {"banks.hp.count": [2, 3]}, client=client)
    local = h2station.sweep(station, {"banks.hp.count": [2, 3]})
    assert on_cluster["error"].isna().all() and on_cluster["supply.pipeline_kg"].min() > 0
    assert comparable(on_cluster).equals(comparable(local))


def test_a_case_past_its_timeout_is_given_up_and_the_others_finish(cluster, bank_only, monkeypatch, tmp_path):
    real_case = sweeping.run_case
    released = tmp_path / "released"  # the stuck case ends once the sweep has returned

    def stuck_case(state, overrides, timeseries=False):
        if overrides["demand.scale"] == 2.0:
            until = time.monotonic() + 120
            while not released.exists() and time.monotonic() < until:
                time.sleep(0.05)
        return real_case(state, overrides, timeseries)

    monkeypatch.setattr(sweeping, "run_case", stuck_case)
    try:
        with distributed.Client(cluster, timeout=60) as client:
            client.wait_for_workers(2, timeout=120)
            # Long enough for a day on a loaded machine, whose first case on a worker also unpacks it.
            table = h2station.sweep(bank_only, {"demand.scale": [1.0, 2.0, 0.5]}, client=client, timeout=15)
    finally:
        released.touch()
    assert table["error"].tolist() == [None, "timed out: not finished after 15 s", None]
    assert table["vehicles_scheduled"].notna().tolist() == [True, False, True]


def test_a_sweep_whose_only_worker_is_killed_returns_with_the_finished_rows(tmp_path, bank_only, monkeypatch):
    real_case = sweeping.run_case

    def deadly_case(state, overrides, timeseries=False):
        if overrides["demand.scale"] == 2.0:
            os.kill(os.getpid(), signal.SIGKILL)
        return real_case(state, overrides, timeseries)

    monkeypatch.setattr(sweeping, "run_case", deadly_case)
    address, processes = start_cluster(tmp_path, workers=1, threads=1)
    try:
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(1, timeout=120)
            started = time.monotonic()
            table = h2station.sweep(bank_only, {"demand.scale": [1.0, 2.0, 0.5]}, client=client,
                                    no_worker_timeout=1)
            took = time.monotonic() - started
        assert processes[1].wait(timeout=10) == -signal.SIGKILL
    finally:
        stop_cluster(processes)
    reason = "the cluster had no worker for 1 s (its workers died or left)"
    assert table["error"].tolist() == [None, f"not finished: {reason}", f"not run: {reason}"]
    assert table["vehicles_scheduled"][0] > 0
    assert took < 60


def test_the_sensitivity_on_the_cluster_is_the_one_found_in_threads(cluster, bank_only):
    keys = ["cost.utilisation", "banks.hp.count"]
    with distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=120)
        on_cluster = h2station.sensitivity(bank_only, keys, client=client)
    pd.testing.assert_frame_equal(on_cluster, h2station.sensitivity(bank_only, keys))
