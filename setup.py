"""The compiled parts of the h2station Python package, for `pip install .` (see pyproject.toml).

The module is the library's sources and python/src/core_module.cpp, compiled with pybind11's build
helper; the program `h2station` (which the console script starts) is the same objects with the
command line, linked into h2station/_bin/. toml++ is used header-only and CLI11 is header-only, so
neither leaves a shared library to find at run time. H2STATION_CORE_LIBRARY=PATH links a library the
CMake build made instead (build/libh2station_core.a), so that only the module's and the program's own
files are compiled.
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


# The command line: in the program, not in the module.
COMMAND_LINE = ["src/app/commands.cpp", "src/app/fill_command.cpp", "src/app/python_commands.cpp"]
PROGRAM_MAIN = "src/app/main.cpp"

library = os.environ.get("H2STATION_CORE_LIBRARY")
sources = ["python/src/core_module.cpp"]
if not library:
    sources += sorted(str(p.relative_to(ROOT)) for p in (ROOT / "src").rglob("*.cpp")
                      if str(p.relative_to(ROOT)) not in COMMAND_LINE + [PROGRAM_MAIN])
    ParallelCompile("H2STATION_BUILD_JOBS", default=min(os.cpu_count() or 1, 8)).install()


class build_ext_with_program(build_ext):
    """Builds the module, then links the program h2station from the module's library objects and the
    command line into the package's _bin folder."""

    def run(self):
        super().run()
        if not self.inplace:
            self.build_program(self.extensions[0])

    def build_program(self, extension):
        own = [PROGRAM_MAIN] + ([] if library else COMMAND_LINE)
        objects = self.compiler.compile(own, output_dir=self.build_temp, macros=extension.define_macros,
                                        include_dirs=extension.include_dirs,
                                        extra_postargs=extension.extra_compile_args)
        core = [] if library else [
            o for s, o in zip(extension.sources, self.compiler.object_filenames(extension.sources,
                                                                                output_dir=self.build_temp))
            if s != "python/src/core_module.cpp"]
        folder = Path(self.build_lib) / "h2station" / "_bin"
        folder.mkdir(parents=True, exist_ok=True)
        self.compiler.link_executable(objects + core + list(extension.extra_objects), "h2station",
                                      output_dir=str(folder), target_lang="c++", extra_postargs=["-pthread"])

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
        ("TOML_HEADER_ONLY", "1"),
    ],
    extra_objects=[library] if library else [],
)

setup(
    version=VERSION,
    ext_modules=[module],
    cmdclass={"build_ext": build_ext_with_program, "build_py": build_py_with_tables},
    data_files=[(INSTALLED_TABLES, TABLES), (INSTALLED_COSTS, COSTS)],
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
