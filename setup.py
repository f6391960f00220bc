"""The compiled module of the h2station Python package, for `pip install .` (see pyproject.toml).

The module is the library's sources and python/src/core_module.cpp, compiled with pybind11's build
helper. H2STATION_CORE_LIBRARY=PATH links a library the CMake build made instead
(build/libh2station_core.a), so that only the module's own file is compiled.
"""

import os
import re
import sys
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
VERSION = re.search(r"project\(h2station VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())[1]
TABLES = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "data" / "hydrogen").glob("*.csv"))
# The shipped cost figures, each with its source.
COSTS = ["data/costs/default.toml"]
# The published fills that `h2station.validate` runs.
VALIDATION = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "validation").iterdir()
                    if p.suffix in (".toml", ".csv", ".md"))
# Where the installed tables go, for a station file that names none once the source tree is gone.
INSTALLED_TABLES = os.path.join("share", "h2station", "hydrogen")
INSTALLED_COSTS = os.path.join("share", "h2station", "costs")


class build_py_with_tables(build_py):
    """Puts the property tables and the cost file into the package, where h2station.station looks for its
    own, and the published fills where h2station.validation looks for them."""

    def run(self):
        super().run()
        for files, folder in ((TABLES, Path("data") / "hydrogen"), (COSTS, Path("data") / "costs"),
                              (VALIDATION, Path("validation"))):
            target = Path(self.build_lib) / "h2station" / folder
            target.mkdir(parents=True, exist_ok=True)
            for name in files:
                self.copy_file(str(ROOT / name), str(target / Path(name).name))


library = os.environ.get("H2STATION_CORE_LIBRARY")
sources = ["python/src/core_module.cpp"]
if not library:
    sources += sorted(str(p.relative_to(ROOT)) for p in (ROOT / "src").rglob("*.cpp") if p.name != "main.cpp")
    ParallelCompile("H2STATION_BUILD_JOBS", default=min(os.cpu_count() or 1, 8)).install()

module = Pybind11Extension(
    "h2station._core",
    sources,
    include_dirs=["src"],
    cxx_std=20,
    define_macros=[
        ("H2STATION_VERSION", f'"{VERSION}"'),
        ("H2STATION_SOURCE_DATA_DIR", f'"{ROOT / "data" / "hydrogen"}/"'),
        ("H2STATION_INSTALLED_DATA_DIR", f'"{os.path.join(sys.prefix, INSTALLED_TABLES)}/"'),
        ("H2STATION_SOURCE_COST_FILE", f'"{ROOT / COSTS[0]}"'),
        ("H2STATION_INSTALLED_COST_FILE", f'"{os.path.join(sys.prefix, INSTALLED_COSTS, "default.toml")}"'),
        ("TOML_HEADER_ONLY", "0"),
        ("TOML_SHARED_LIB", "1"),
    ],
    extra_objects=[library] if library else [],
    libraries=["tomlplusplus"],
)

setup(
    version=VERSION,
    ext_modules=[module],
    cmdclass={"build_ext": build_ext, "build_py": build_py_with_tables},
    data_files=[(INSTALLED_TABLES, TABLES), (INSTALLED_COSTS, COSTS)],
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
