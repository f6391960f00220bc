#!/usr/bin/env python3
"""Runs two builds of h2station over every example and random variations of them, in both forms, and
reports every output that differs between them: exit status, messages, and each file of the run.

    scripts/compare-builds.py OLD_H2STATION NEW_H2STATION [--cases 160] [--seed 1] [--keep DIR]

A change that must not move the day (a refactoring, a new opt-in key) is held by this: every file,
byte for byte, but the wall time. Cases that both builds refuse are compared too (status and message).
Needs nothing but Python's standard library; runs the cases on every core (--jobs N: N at a time).
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = sorted(p.parent.name for p in (ROOT / "examples").glob("*/station.toml"))
POSITIONAL = sorted((ROOT / "tests/fixtures/positional").glob("*.txt")) + [
    ROOT / "examples/bank-only/station.txt", ROOT / "examples/gh2-delivery/station.txt"]
RUN_FILES = ("timeseries.csv", "hourly.csv", "fills.csv", "events.csv", "summary.json", "summary.txt")
WALL_TIME = re.compile(rb'^(\s*"wall_time_s": |\s*wall time\s+).*$', re.M)


def station_settings(rng: random.Random) -> list[str]:
    """A random handful of settings over an example station file."""
    choices = [
        lambda: f"banks.hp.count={rng.randint(0, 6)}",
        lambda: f"banks.mp.count={rng.randint(0, 6)}",
        lambda: f"banks.lp.count={rng.randint(0, 6)}",
        lambda: f"banks.hp.volume_m3={rng.uniform(0.05, 0.6):.3f}",
        lambda: f"banks.mp.volume_m3={rng.uniform(0.1, 0.8):.3f}",
        lambda: f"banks.lp.volume_m3={rng.uniform(0.2, 1.6):.3f}",
        lambda: f"banks.hp.pressure_mpa={rng.uniform(70, 100):.1f}",
        lambda: f"banks.mp.pressure_mpa={rng.uniform(30, 60):.1f}",
        lambda: f"banks.lp.pressure_mpa={rng.uniform(10, 30):.1f}",
        lambda: f"banks.refill_while_dispensing={rng.choice(['true', 'false'])}",
        lambda: f"compressors.hp.units={rng.randint(0, 3)}",
        lambda: f"compressors.mp.units={rng.randint(0, 3)}",
        lambda: f"dispensers.count={rng.randint(1, 3)}",
        lambda: f"demand.scale={rng.uniform(0.3, 2.5):.3f}",
        lambda: f"day.ambient_c={rng.uniform(-10, 40):.1f}",
        lambda: f"fill.ramp_rate_mpa_per_min={rng.uniform(10, 35):.1f}",
        lambda: f"fill.precool_c={rng.uniform(-40, 0):.1f}",
        lambda: f"fill.target_soc_percent={rng.uniform(80, 100):.1f}",
        lambda: f"vehicle.arrival_pressure_mpa={rng.uniform(1, 20):.1f}",
        lambda: f"vehicle.tank_class={rng.choice(['H70', 'H50', 'H35'])}",
    ]
    return [make() for make in rng.sample(choices, rng.randint(2, 6))]


# Positions of the parameter file that a positional case varies, and how.
POSITIONAL_VARIATIONS = {
    29: lambda r: r.randint(0, 6), 33: lambda r: r.randint(0, 6), 37: lambda r: r.randint(0, 6),
    30: lambda r: round(r.uniform(0.05, 0.6), 3), 38: lambda r: round(r.uniform(0.2, 1.6), 3),
    46: lambda r: r.randint(0, 3), 52: lambda r: r.randint(0, 3), 6: lambda r: r.randint(0, 1),
    63: lambda r: r.randint(1, 3), 66: lambda r: round(r.uniform(-10, 40), 1),
    62: lambda r: round(r.uniform(10, 35), 1), 64: lambda r: round(r.uniform(80, 100), 1),
}


def positional_text(source: Path, rng: random.Random) -> str:
    """The parameter file `source` with a few of its numbers varied."""
    lines = source.read_text().splitlines(keepends=True)
    numbered = [i for i, line in enumerate(lines) if re.match(r"^\s*-?[0-9.]", line)]
    for position in rng.sample(sorted(POSITIONAL_VARIATIONS), rng.randint(2, 5)):
        index = numbered[position]
        rest = re.sub(r"^\s*\S+", "", lines[index])
        lines[index] = f"{POSITIONAL_VARIATIONS[position](rng)}{rest}"
    return "".join(lines)


MASKS: list[re.Pattern] = []  # lines left out of the comparison (--mask)


def masked(data: bytes) -> bytes:
    data = WALL_TIME.sub(rb"\1-", data)
    for mask in MASKS:
        data = mask.sub(b"", data)
    return data


def run(binary: str, args: list[str], cwd: Path) -> tuple[int, bytes, bytes]:
    done = subprocess.run([binary, *args], cwd=cwd, capture_output=True, timeout=600)
    return done.returncode, done.stdout, done.stderr


def compare_case(old: str, new: str, case: dict, work: Path) -> list[str]:
    """The differences of one case, as lines; none when both builds agree."""
    results = []
    for name, binary in (("old", old), ("new", new)):
        folder = work / name
        folder.mkdir(parents=True)
        if case["form"] == "station":
            args = ["run", str(case["file"]), "--out", str(folder / "out"), "--quiet"]
            for setting in case["settings"]:
                args += ["--set", setting]
            status, out, err = run(binary, args, folder)
            files = {f: (folder / "out" / f) for f in RUN_FILES}
        else:
            (folder / "station.txt").write_text(case["text"])
            demand = ROOT / "examples/pipeline/demand.csv"
            (folder / "paths.txt").write_text(
                f"station.txt\n{demand}\ntimeseries.csv\n{ROOT / 'data/hydrogen'}/\nhourly.csv\n")
            status, out, err = run(binary, ["paths.txt"], folder)
            files = {f: folder / f for f in ("timeseries.csv", "hourly.csv")}
        contents = {f: masked(p.read_bytes()) if p.exists() else None for f, p in files.items()}
        results.append((status, masked(out), err, contents))
    (s1, o1, e1, f1), (s2, o2, e2, f2) = results
    problems = []
    if s1 != s2:
        problems.append(f"status {s1} -> {s2}")
    if o1 != o2:
        problems.append("standard output differs")
    if e1 != e2:
        problems.append(f"standard error differs: {e1[:200]!r} -> {e2[:200]!r}")
    for name in f1:
        if f1[name] != f2[name]:
            problems.append(f"{name} differs")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old", help="the h2station binary of reference")
    parser.add_argument("new", help="the h2station binary to compare with it")
    parser.add_argument("--cases", type=int, default=160, help="random cases besides the examples")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", help="keep the folders of differing cases here")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="cases run at a time (default: every core)")
    parser.add_argument("--mask", action="append", default=[], metavar="REGEX",
                        help="leave lines matching REGEX out of every comparison (e.g. a new summary key)")
    options = parser.parse_args()
    MASKS.extend(re.compile(f"^.*(?:{m}).*\n?".encode(), re.M) for m in options.mask)
    rng = random.Random(options.seed)
    cases = [{"form": "station", "file": ROOT / "examples" / e / "station.toml", "settings": [],
              "name": e} for e in EXAMPLES]
    cases += [{"form": "positional", "text": p.read_text(), "name": f"positional {p.stem}"}
              for p in POSITIONAL]
    for i in range(options.cases):
        if rng.random() < 0.75:
            example = rng.choice(EXAMPLES)
            settings = station_settings(rng)
            cases.append({"form": "station", "file": ROOT / "examples" / example / "station.toml",
                          "settings": settings, "name": f"{example} " + " ".join(settings)})
        else:
            source = rng.choice(POSITIONAL)
            cases.append({"form": "positional", "text": positional_text(source, rng),
                          "name": f"positional {source.stem} #{i}"})
    old, new = (str(Path(b).resolve()) for b in (options.old, options.new))
    scratch = Path(tempfile.mkdtemp(prefix="compare-builds-"))
    failures = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            futures = {pool.submit(compare_case, old, new, case, scratch / str(i)): (i, case)
                       for i, case in enumerate(cases)}
            for future in concurrent.futures.as_completed(futures):
                i, case = futures[future]
                problems = future.result()
                if problems:
                    failures += 1
                    print(f"case {i}: {case['name']}\n  " + "\n  ".join(problems))
                    if options.keep:
                        shutil.copytree(scratch / str(i), Path(options.keep) / str(i), dirs_exist_ok=True)
                        if case["form"] == "positional":
                            (Path(options.keep) / str(i) / "case.txt").write_text(case["name"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(cases) - failures} of {len(cases)} cases agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
