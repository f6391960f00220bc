"""Shared fixtures: the example stations, the command-line program, and days run once per session."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import h2station

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def example(name):
    """The paths file of an example station."""
    return EXAMPLES / name / "paths.txt"


@pytest.fixture(scope="session")
def program():
    """The h2station program of the build the package comes from."""
    path = os.environ.get("H2STATION_BINARY") or shutil.which("h2station")
    if not path:
        pytest.fail("set H2STATION_BINARY to the built h2station program")
    return Path(path)


def run_program(program, name, out):
    """Runs an example with the program, its two outputs written into `out`; returns `out`."""
    folder = EXAMPLES / name
    lines = (folder / "paths.txt").read_text().splitlines()
    lines = [line for line in lines if line.strip()]
    paths = [str(folder / lines[0]), str(folder / lines[1]), str(out / "timeseries.csv"),
             str(folder / lines[3]) + "/", str(out / "hourly.csv")]
    out.mkdir(parents=True, exist_ok=True)
    (out / "paths.txt").write_text("\n".join(paths) + "\n")
    subprocess.run([str(program), str(out / "paths.txt")], check=True, stdout=subprocess.DEVNULL)
    return out


@pytest.fixture(scope="session")
def bank_only():
    """The bank-only example station."""
    return h2station.load(example("bank-only"))


@pytest.fixture(scope="session")
def bank_only_day(bank_only):
    """One day of the bank-only example, with its time series."""
    return h2station.run(bank_only)
