"""The documentation holds what the program has: the generated pages are current, every station-file
key is in the key reference, and every column of every output file, and every key of summary.json, is
named in the docs."""

import re
import subprocess
import sys

import pytest

import h2station
from h2station import _core
from h2station.schema import _EXTRA
from conftest import ROOT, example

DOCS = ROOT / "docs"


def _named(text):
    """The `code` words of markdown text, and the parts of a header written as one (`a,b,c`)."""
    spans = re.findall(r"`([^`]+)`", re.sub(r"```[a-z]*\n.*?```", "", text, flags=re.S))
    return set(spans) | {part.strip() for span in spans for part in span.split(",")}


@pytest.fixture(scope="module")
def named_in_docs():
    return set().union(*(_named(p.read_text(encoding="utf-8")) for p in [*DOCS.rglob("*.md"), ROOT / "README.md"]))


def test_the_generated_pages_are_what_the_program_writes(program):
    done = subprocess.run([sys.executable, str(ROOT / "scripts" / "docs.py"), "--check"], capture_output=True,
                          text=True, env={"H2STATION_BINARY": str(program), **__import__("os").environ})
    assert done.returncode == 0, done.stderr


def test_every_station_file_key_is_in_the_key_reference():
    named = _named((DOCS / "reference" / "station-file.md").read_text(encoding="utf-8"))
    keys = [p["key"] for p in h2station.PARAMETERS] + list(_EXTRA) + [c["key"] for c in _core.cost_keys()]
    assert [key for key in keys if key not in named] == []


def _leaves(table, prefix=""):
    for key, value in table.items():
        if isinstance(value, dict) and key not in ("hours",):
            yield from _leaves(value, f"{prefix}{key}.")
        else:
            yield f"{prefix}{key}"


def test_every_output_column_and_summary_key_is_named_in_the_docs(named_in_docs):
    named = named_in_docs
    runs = [h2station.run(h2station.load(example("arrivals"))),
            h2station.run(h2station.load(example("week-weekend-peak")).set("day.days", 2))]
    missing = set()
    for day in runs:
        for name, data in day.files.items():
            if name.endswith(".csv"):
                header = data.split(b"\n", 1)[0].decode().split(",")
                for column in header:
                    generic = re.sub(r"^(hp|mp|lp)\d+_", "hpN_", re.sub(r"^d\d+_", "dN_", column))
                    if column not in named and generic not in named:
                        missing.add(f"{name}: {column}")
        for key in _leaves(day.summary):
            last = key.split(".")[-1]
            if key not in named and last not in named and not last.isdigit() and last not in ("HP", "MP", "LP"):
                missing.add(f"summary.json: {key}")
    assert sorted(missing) == [], "\n".join(sorted(missing))
