"""The package reads and writes files as the program does: a write that fails (a full disk, here a
file-size limit) leaves the earlier file whole; no write replaces an input of its command; new files
take the umask's mode; a grid or summary file that is not one is one line naming it, never a hang, a
traceback or a grid expanded in memory."""

import contextlib
import json
import os
import resource
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import h2station
from h2station.__main__ import main
from conftest import example, run_program

EARLIER = b"an earlier table, kept whole\n"


@pytest.fixture(scope="module")
def run_folder(program, tmp_path_factory):
    """One run folder of the bank-only example, without its time series."""
    return run_program(program, "bank-only", tmp_path_factory.mktemp("runs") / "run-1", options=["--no-timeseries"])


@contextlib.contextmanager
def file_size_limit(size):
    """Files may not grow past `size` bytes (Python ignores SIGXFSZ: a write past it fails with EFBIG),
    as a full disk would fail them."""
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (size, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))


def leftovers(folder):
    return sorted(p.name for p in Path(folder).iterdir() if p.name.startswith("."))


def test_a_failed_write_keeps_the_earlier_file_whole_under_every_writer(run_folder, tmp_path, capsys):
    result = h2station.read_run(run_folder)
    writers = {
        "collect -o": (tmp_path / "collected.csv",
                       lambda target: main(["collect", str(run_folder), "-o", str(target)])),
        "Result.save": (tmp_path / "saved" / "summary.json", lambda target: result.save(target.parent)),
        "report": (tmp_path / "report" / "report.html",
                   lambda target: h2station.report(result, target.parent)),
    }
    for name, (target, write) in writers.items():
        target.parent.mkdir(exist_ok=True)
        target.write_bytes(EARLIER)
        with file_size_limit(len(EARLIER) + 10):
            with contextlib.suppress(OSError):
                status = write(target)
                assert status not in (0, None), name
        assert target.read_bytes() == EARLIER, name
        assert leftovers(target.parent) == [], name
    capsys.readouterr()


def test_new_files_take_the_mode_the_umask_gives(run_folder, tmp_path):
    result = h2station.read_run(run_folder)
    for mask, mode in ((0o022, 0o644), (0o077, 0o600)):
        previous = os.umask(mask)
        try:
            saved = result.save(tmp_path / f"saved-{mask:o}")
            assert main(["collect", str(run_folder), "-o", str(tmp_path / f"table-{mask:o}.csv")]) == 0
        finally:
            os.umask(previous)
        for file in [*saved.iterdir(), tmp_path / f"table-{mask:o}.csv"]:
            assert file.stat().st_mode & 0o777 == mode, file


def test_no_writer_replaces_an_input_of_its_command(run_folder, tmp_path, capsys):
    # collect into a run's own summary.
    summary = run_folder / "summary.json"
    before = summary.read_bytes()
    assert main(["collect", str(run_folder.parent), "-o", str(summary)]) == 2
    assert "an input of the command" in capsys.readouterr().err
    assert summary.read_bytes() == before
    # cheapest whose table would be its own grid file.
    out = tmp_path / "res"
    out.mkdir()
    grid = out / "cheapest.csv"
    grid.write_text('[grid]\n"banks.hp.count" = [1, 2]\n')
    assert main(["cheapest", str(example("bank-only")), str(grid), "--out", str(out)]) == 2
    assert "an input of the command" in capsys.readouterr().err
    assert grid.read_text() == '[grid]\n"banks.hp.count" = [1, 2]\n'
    # Result.save over the cost file a station took its figures from.
    folder = tmp_path / "station"
    folder.mkdir()
    shutil.copy(ROOT_COSTS, folder / "summary.txt")
    station_file = folder / "station.toml"
    station_file.write_text(example("bank-only").read_text() + '\n[cost]\nfile = "summary.txt"\n')
    station = h2station.load(station_file)
    costs = (folder / "summary.txt").read_bytes()
    with pytest.raises(h2station.StationError, match="an input of the station"):
        h2station.run(station).save(folder)
    assert (folder / "summary.txt").read_bytes() == costs


ROOT_COSTS = Path(__file__).resolve().parents[2] / "data" / "costs" / "default.toml"


def test_a_sweep_file_that_is_not_one_is_one_line_naming_it(tmp_path, capsys):
    fifo = tmp_path / "fifo.toml"
    os.mkfifo(fifo)
    paths = {"a FIFO": (fifo, "not a regular file"), "a device": (Path("/dev/zero"), "not a regular file"),
             "a folder": (tmp_path, "is a folder")}
    texts = {
        "a grid that is a number": (b"grid = 5\n", "grid must be a table"),
        "cases that are numbers": (b"cases = [1, 2]\n", "cases must be a list of [[cases]] tables"),
        "a grid key without a list": (b'[grid]\n"banks.hp.count" = 3\n', "must be a list of at least one value"),
        "deep nesting": (b"grid = " + b"[" * 5000 + b"]" * 5000 + b"\n", "nested too deeply"),
        "10^12 cases": (("[grid]\n" + "".join(f'"k{n}" = [{", ".join(["1"] * 10)}]\n' for n in range(12))).encode(),
                        "1000000000000 cases, more than the 100000"),
        "not UTF-8": (b'[grid]\n"x" = ["\xff"]\n', "not UTF-8 text"),
    }
    for number, (name, (text, says)) in enumerate(texts.items()):
        path = tmp_path / f"sweep-{number}.toml"
        path.write_bytes(text)
        paths[name] = (path, says)
    for name, (path, says) in paths.items():
        for command in ("sweep", "cheapest"):
            status = main([command, str(example("bank-only")), str(path), "--out", str(tmp_path / "out")])
            error = capsys.readouterr().err
            assert status == 2, (name, command)
            assert says in error and str(path) in error and error.count("\n") == 1, (name, command, error)


def test_a_summary_of_another_shape_is_one_line_naming_it(run_folder, tmp_path):
    for name, text in {"a list": "[1, 2]", "a figure of the wrong type": '{"verdict": 3}',
                       "deep nesting": "[" * 100000 + "]" * 100000}.items():
        folder = tmp_path / name.replace(" ", "-")
        shutil.copytree(run_folder, folder)
        (folder / "summary.json").write_text(text)
        with pytest.raises(h2station.StationError, match=f"{folder / 'summary.json'}: "):
            h2station.read_run(folder)
        table = h2station.collect([folder])
        assert table["error"][0].startswith(f"{folder / 'summary.json'}: "), name


def test_sweep_and_cheapest_fail_when_no_case_ran(tmp_path, capsys):
    grid = tmp_path / "grid.toml"
    grid.write_text('[grid]\n"banks.hp.count" = [-1, -2]\n')
    for command in ("sweep", "cheapest"):
        assert main([command, str(example("bank-only")), str(grid), "--out", str(tmp_path / command)]) == 2
        assert f"{grid}: no case ran" in capsys.readouterr().err


def test_a_capacity_scan_of_too_many_steps_is_refused_before_any_run(capsys):
    assert main(["capacity", str(example("bank-only")), "--steps", "1000000"]) == 2
    assert "steps is 1000000; a coarse scan takes 1 to 1000 scales" in capsys.readouterr().err
