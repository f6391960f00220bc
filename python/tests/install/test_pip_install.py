"""The package installs with pip from the source tree, offline, into a virtual environment that sees
the machine's packages, and runs a day from there."""

import os
import shutil
import subprocess
import sys
import venv
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
# What `pip install .` reads: the build files, the library's and the module's sources, the tables.
SOURCES = ("pyproject.toml", "setup.py", "CMakeLists.txt", "README.md", "LICENSE", "src", "python/h2station",
           "python/h2station_console.py", "python/src",
           "data/hydrogen", "data/costs", "validation")


def test_pip_installs_the_package_into_a_virtual_environment_and_it_runs_a_day(tmp_path):
    tree = tmp_path / "tree"
    for name in SOURCES:
        copy = shutil.copytree if (ROOT / name).is_dir() else shutil.copy2
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        copy(ROOT / name, tree / name)
    venv.create(tmp_path / "env", system_site_packages=True, with_pip=True)
    python = tmp_path / "env" / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet", "."],
                   cwd=tree, check=True, env={**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    shutil.rmtree(tree)  # the installed package needs nothing of the tree
    check = (
        "import importlib.metadata, sys, h2station\n"
        "day = h2station.run(h2station.load(sys.argv[1]), timeseries=False)\n"
        "h2station.run(h2station.load(sys.argv[2]), timeseries=False)  # the package's own cost file\n"
        "fills = len(h2station.validate().experiments)\n"
        "print(h2station.__version__, importlib.metadata.version('h2station'), h2station.__file__, day.passed,\n"
        "      day.summary['vehicles_scheduled'], fills)\n"
    )
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    shown = subprocess.run([str(python), "-c", check, str(ROOT / "examples" / "gh2-delivery" / "station.toml"),
                            str(ROOT / "examples" / "gh2-delivery" / "station.txt")],
                           cwd=tmp_path, check=True, capture_output=True, text=True, env=environment).stdout.split()
    program = subprocess.run([os.environ["H2STATION_BINARY"], "--version"], check=True, capture_output=True,
                             text=True).stdout.split()
    assert shown[0] == shown[1] == program[1]
    assert shown[2].startswith(str(tmp_path / "env"))
    assert shown[3] in ("True", "False") and int(shown[4]) > 0
    assert shown[5] == "4"  # the published fills came with the package
    assert (Path(shown[2]).parent / "py.typed").is_file()
    assert (Path(shown[2]).parent / "studio" / "static" / "studio.js").is_file()  # the studio's page came too

    # The console script starts the program the wheel carries, which links no library beyond the
    # system's (toml++ and CLI11 are header-only), and every command is there.
    script = tmp_path / "env" / "bin" / "h2station"
    carried = Path(shown[2]).parent / "_bin" / "h2station"
    for compiled in (carried, *Path(shown[2]).parent.glob("_core*.so")):
        libraries = subprocess.run(["ldd", str(compiled)], check=True, capture_output=True, text=True).stdout
        assert "toml" not in libraries and "CLI" not in libraries, libraries
    out = tmp_path / "gh2-out"
    subprocess.run([str(script), "run", str(ROOT / "examples" / "gh2-delivery" / "station.toml"), "--out", str(out),
                    "--quiet", "--no-timeseries"], check=True, env=environment)
    assert (out / "summary.json").is_file()
    listed = subprocess.run([str(script), "--help"], check=True, capture_output=True, text=True,
                            env=environment).stdout
    assert "  report " in listed and "  run " in listed
    metadata = subprocess.run([str(python), "-m", "pip", "show", "h2station"], check=True, capture_output=True,
                              text=True, env=environment).stdout
    assert "License: MIT" in metadata and "Author-email: The h2station developers" in metadata, metadata
