"""Run folders made elsewhere (`h2station run` in a Slurm job array, GNU parallel, by hand) gathered into
the table a sweep gives."""

from __future__ import annotations

import os
import re
from pathlib import Path
from typing import Any, Iterable

import pandas as pd

from .result import SUMMARY_FILE, case_table, read_summary, recorded_settings, summary_figures
from .station import StationError

RUN_COLUMN = "run"


def _natural(path: Path) -> list[Any]:
    """A sort key that puts run-9 before run-10."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", str(path))]


def run_folders(directories: Iterable[str | os.PathLike[str]]) -> list[Path]:
    """The run folders of `directories`, each one a run folder (it holds summary.json) or a folder
    searched at any depth for them, in natural order (run-9 before run-10). Raises FileNotFoundError
    for a directory that does not exist or holds no run folder."""
    found: list[Path] = []
    for directory in map(Path, directories):
        if not directory.is_dir():
            raise FileNotFoundError(2, "no such folder", str(directory))
        if (directory / SUMMARY_FILE).is_file():
            found.append(directory)
            continue
        inside = sorted((p.parent for p in directory.rglob(SUMMARY_FILE) if p.is_file()), key=_natural)
        if not inside:
            raise FileNotFoundError(2, f"no run folder (a folder with {SUMMARY_FILE}) in it", str(directory))
        found += inside
    return list(dict.fromkeys(found))


def collect(directories: Iterable[str | os.PathLike[str]]) -> pd.DataFrame:
    """One row per run folder of `directories` (see `run_folders`), in natural order, with the columns
    of a sweep table: `run` (the folder), the keys that were set for any run (missing where a run did
    not set one), `passed`, `verdict` and the other figures of the summary, and `error` (None, or why
    a folder's summary could not be read: its figures are then missing)."""
    folders = run_folders(directories)
    settings: list[dict[str, Any]] = []
    figures: list[dict[str, Any]] = []
    errors: list[str | None] = []
    for folder in folders:
        try:
            summary = read_summary(folder / SUMMARY_FILE)
            settings.append(recorded_settings(summary))
            figures.append(summary_figures(summary))
            errors.append(None)
        except StationError as error:
            settings.append({})
            figures.append({})
            errors.append(str(error))
        except OSError as error:
            settings.append({})
            figures.append({})
            errors.append(f"{folder / SUMMARY_FILE}: {error.strerror or error}")
    return case_table([{RUN_COLUMN: str(f), **s} for f, s in zip(folders, settings)], figures, errors)
