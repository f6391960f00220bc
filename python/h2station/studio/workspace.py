"""The studio's workspace: a folder of station files and of run folders (`runs/`), and the one place that
turns a path a request names into a path on disk. Only relative paths of plain names inside the
workspace are taken: no absolute path, no `..`, no hidden name, and no link anywhere along the way."""

from __future__ import annotations

import os
import re
import stat
from pathlib import Path, PurePosixPath

RUNS = "runs"
"""The workspace's folder of run folders."""
SWEEPS = "sweeps"
"""The workspace's folder of sweep descriptions (one JSON file each)."""

_RUN_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_.-]{0,99}$")


class Refused(ValueError):
    """A request for a path the studio does not serve, or for something it will not do."""


class Workspace:
    def __init__(self, root: str | os.PathLike[str]):
        self.root = Path(root).resolve()
        if not self.root.is_dir():
            raise Refused(f"{root}: not a folder")
        (self.root / RUNS).mkdir(exist_ok=True)
        (self.root / SWEEPS).mkdir(exist_ok=True)

    def path(self, relative: str, *, must_exist: bool = True) -> Path:
        """The path in the workspace of `relative` (a/b/station.toml). Refused: an empty, absolute or
        hidden path, `..`, a link at any level, and (with must_exist) a path that names nothing."""
        if not isinstance(relative, str) or not relative or "\\" in relative or "\0" in relative:
            raise Refused(f"{relative!r}: not a path in the workspace")
        parts = PurePosixPath(relative).parts
        if PurePosixPath(relative).is_absolute() or any(p in ("..", ".") or p.startswith(".") for p in parts):
            raise Refused(f"{relative}: not a path in the workspace (absolute, hidden or with ..)")
        path = self.root
        for index, part in enumerate(parts):
            path = path / part
            try:
                mode = os.lstat(path).st_mode
            except FileNotFoundError:
                if must_exist:
                    raise Refused(f"{relative}: no such file in the workspace") from None
                if not path.parent.is_dir():
                    raise Refused(f"{relative}: no such folder in the workspace") from None
                continue
            if stat.S_ISLNK(mode):
                raise Refused(f"{relative}: a link, which the studio does not follow")
            if index < len(parts) - 1 and not stat.S_ISDIR(mode):
                raise Refused(f"{relative}: not a path in the workspace")
        return path

    def relative(self, path: Path) -> str:
        return path.relative_to(self.root).as_posix()

    def station_files(self) -> list[str]:
        """Every station file (*.toml) of the workspace outside runs/ and sweeps/, without following
        links or entering hidden folders."""
        found = []
        for folder, folders, files in os.walk(self.root, followlinks=False):
            here = Path(folder)
            folders[:] = sorted(f for f in folders if not f.startswith(".") and not (here / f).is_symlink()
                                and not (here == self.root and f in (RUNS, SWEEPS)))
            for name in sorted(files):
                if name.endswith(".toml") and not name.startswith(".") and not (here / name).is_symlink():
                    found.append(self.relative(here / name))
        return found

    def run_folder(self, name: str) -> Path:
        if not _RUN_NAME.match(name or ""):
            raise Refused(f"{name!r}: not the name of a run")
        return self.path(f"{RUNS}/{name}", must_exist=False)

    def run_names(self) -> list[str]:
        """The run folders of runs/ that hold a finished run (its summary.json)."""
        runs = self.root / RUNS
        return sorted(entry.name for entry in os.scandir(runs)
                      if _RUN_NAME.match(entry.name) and entry.is_dir(follow_symlinks=False)
                      and (Path(entry.path) / "summary.json").is_file())

    def new_run_name(self, stem: str, taken: set[str]) -> str:
        """The next free name `stem-001`, `stem-002`, … among the folders and the jobs (`taken`)."""
        stem = re.sub(r"[^A-Za-z0-9_.-]+", "-", stem).strip("-.") or "run"
        existing = set(os.listdir(self.root / RUNS)) | taken
        number = 1
        while f"{stem}-{number:03d}" in existing:
            number += 1
        return f"{stem}-{number:03d}"
