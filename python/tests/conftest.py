"""Shared fixtures: the example stations, the command-line program, and days run once per session."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import h2station

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


FIXTURES = ROOT / "tests" / "fixtures" / "positional"


def example(name):
    """The station file of an example station."""
    return EXAMPLES / name / "station.toml"


@pytest.fixture(scope="session")
def program():
    """The h2station program of the build the package comes from."""
    path = os.environ.get("H2STATION_BINARY") or shutil.which("h2station")
    if not path:
        pytest.fail("set H2STATION_BINARY to the built h2station program")
    return Path(path)


def run_program(program, name, out, *settings, options=()):
    """Runs an example with `h2station run` and the KEY=VALUE `settings`, its outputs written into
    `out`; returns `out`."""
    arguments = [str(program), "run", str(example(name)), "--out", str(out), "--quiet", *options]
    for setting in settings:
        arguments += ["--set", setting]
    subprocess.run(arguments, check=True)
    return out


@pytest.fixture(scope="session")
def bank_only():
    """The bank-only example station."""
    return h2station.load(example("bank-only"))


@pytest.fixture(scope="session")
def bank_only_day(bank_only):
    """One day of the bank-only example, with its time series."""
    return h2station.run(bank_only)
