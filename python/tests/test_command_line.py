"""One command: the program offers the Python package's commands, and the package's command line
offers the program's; a run folder keeps its report until the next run replaces both."""

import subprocess
import sys

from h2station.__main__ import command_help

from conftest import example


def _program(program, *arguments, cwd=None):
    return subprocess.run([str(program), *map(str, arguments)], capture_output=True, text=True, cwd=cwd)


def test_the_help_of_the_program_lists_every_command_of_both_sides(program):
    shown = _program(program, "--help")
    assert shown.returncode == 0
    commands = [*command_help(), "run", "check", "convert", "fill"]
    listed = {line.split()[0] for line in shown.stdout.splitlines() if line.startswith("  ") and line.split()}
    assert set(commands) <= listed, shown.stdout
    assert "Examples:" in shown.stdout


def test_run_report_run_keeps_the_folder_a_run_folder(program, tmp_path):
    out = tmp_path / "station-out"
    run = [program, "run", example("bank-only"), "--out", out, "--no-timeseries", "--quiet"]
    assert _program(*run).returncode == 0
    report = _program(program, "report", out)
    assert report.returncode == 0, report.stderr
    assert report.stdout.strip() == str(out / "report" / "report.html")
    again = _program(*run)
    assert again.returncode == 0, again.stderr
    assert not (out / "report").exists()  # the new outputs need a new report


def test_each_side_hands_the_other_its_commands_and_statuses(program, tmp_path):
    # The package's command line reaches the program's `run`, with its status.
    done = subprocess.run([sys.executable, "-m", "h2station", "run", tmp_path / "none.toml"], capture_output=True,
                          text=True)
    assert done.returncode == 2 and "none.toml" in done.stderr
    # A Python command's bad input and option give status 2, with the nearest option named.
    missing = _program(program, "report", tmp_path / "no-run")
    assert missing.returncode == 2 and "no-run" in missing.stderr
    typo = _program(program, "sweep", example("bank-only"), tmp_path / "s.toml", "--wrokers", "2")
    assert typo.returncode == 2 and "did you mean --workers?" in typo.stderr
    refused = _program(program, "report", tmp_path, "--out", "-")
    assert refused.returncode == 2 and "--out -" in refused.stderr


def test_a_word_that_is_no_command_stays_the_positional_form_with_a_hint(program, tmp_path):
    typo = _program(program, "reprot", cwd=tmp_path)
    assert typo.returncode == 255
    assert typo.stdout == "reprot The file can not be found. Please check the file location and name.\n"
    assert typo.stderr == "h2station: reprot is not a command; did you mean report? (h2station --help lists them)\n"
