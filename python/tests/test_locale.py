"""Numbers under a decimal-comma locale: a program that sets one (as locale.setlocale does) loads,
runs and saves a station to the same bytes as under C."""

import locale
import os
import shutil
import subprocess

import pytest

import h2station
from conftest import EXAMPLES, ROOT, example
from test_run import without_wall_time

DECIMAL_COMMA = ROOT / "tests" / "fixtures" / "locale" / "decimal-comma.def"


@pytest.fixture
def decimal_comma(tmp_path):
    """The process's numeric locale has a decimal comma while the test runs."""
    if shutil.which("localedef") is None:
        pytest.skip("no localedef to make a decimal-comma locale")
    folder = tmp_path / "locales"
    folder.mkdir()
    subprocess.run(["localedef", "-c", "-i", str(DECIMAL_COMMA), "-f", "ANSI_X3.4-1968", str(folder / "comma")],
                   capture_output=True, check=False)
    previous = locale.setlocale(locale.LC_NUMERIC)
    os.environ["LOCPATH"] = str(folder)
    try:
        locale.setlocale(locale.LC_NUMERIC, "comma")
    except locale.Error:
        pytest.skip("the system cannot make a decimal-comma locale")
    finally:
        del os.environ["LOCPATH"]
    try:
        assert locale.format_string("%.1f", 1.5) == "1,5"
        yield
    finally:
        locale.setlocale(locale.LC_NUMERIC, previous)


def day_files(directory):
    """The saved files of a station file with a setting and of a paths file, but the wall time."""
    station = h2station.load(example("pipeline"))
    station.set("banks.hp.volume_m3", 0.2)
    files = {}
    positional = h2station.load(EXAMPLES / "gh2-delivery" / "paths.txt")
    for name, loaded in (("station", station), ("positional", positional)):
        saved = h2station.run(loaded).save(directory / name)
        files.update({f"{name}/{path.name}": path.read_bytes() for path in saved.iterdir()})
    assert station.get("banks.hp.volume_m3") == 0.2
    return without_wall_time(files)


def test_loading_running_and_saving_give_the_bytes_of_the_c_locale(tmp_path, request):
    expected = day_files(tmp_path / "c")
    request.getfixturevalue("decimal_comma")
    actual = day_files(tmp_path / "comma")
    assert sorted(actual) == sorted(expected)
    assert len(expected) == 14
    for name, data in expected.items():
        assert actual[name] == data, name
