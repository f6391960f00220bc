"""Reading and writing files as the program does: a file read is a regular file of bounded size, opened
without waiting; a file written goes to a temporary beside its place, with the mode a new file gets
under the umask, and is renamed in once complete, never over a file the command reads."""

from __future__ import annotations

import contextlib
import os
import stat
import tempfile
from pathlib import Path
from typing import Iterable

from .station import StationError

MOST_TABLE_BYTES = 16 << 20
"""More than any grid, sweep or summary file holds."""


def read_bounded(path: str | os.PathLike[str], limit: int = MOST_TABLE_BYTES) -> bytes:
    """The bytes of `path`, a regular file of at most `limit` bytes; StationError naming the file for a
    folder, a FIFO, a device or a larger file, FileNotFoundError for a missing one."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        mode = os.fstat(descriptor).st_mode
    except BaseException:
        os.close(descriptor)
        raise
    if not stat.S_ISREG(mode):
        os.close(descriptor)
        raise StationError(f"{path}: is a folder, not a file" if stat.S_ISDIR(mode) else f"{path}: not a regular file")
    with open(descriptor, "rb") as file:
        data = file.read(limit + 1)
    if len(data) > limit:
        raise StationError(f"{path}: holds more than {limit >> 20} MiB")
    return data


def read_text(path: str | os.PathLike[str], limit: int = MOST_TABLE_BYTES) -> str:
    """`read_bounded` as UTF-8 text; StationError naming the file when it is not UTF-8."""
    try:
        return read_bounded(path, limit).decode("utf-8")
    except UnicodeDecodeError as error:
        raise StationError(f"{path}: not UTF-8 text (byte {error.start}: {error.reason})") from None


def _same_file(path: Path, other: str | os.PathLike[str]) -> bool:
    try:
        return os.path.samefile(path, other)
    except OSError:
        return False


def refuse_inputs(path: str | os.PathLike[str], inputs: Iterable[str | os.PathLike[str]],
                  owner: str = "the command") -> None:
    """StationError when writing `path` would replace one of `inputs` (also through a link), or a file
    within one of them that is a folder."""
    target = Path(path)
    for input_path in inputs:
        if not input_path:
            continue
        if _same_file(target, input_path):
            raise StationError(f"{target} would replace {input_path}, an input of {owner}; "
                               "write it elsewhere")
        folder = Path(input_path)
        if folder.is_dir():
            with contextlib.suppress(ValueError, OSError):
                target.resolve().relative_to(folder.resolve())
                raise StationError(f"{target} is inside {input_path}, an input of {owner}; "
                                   "write it elsewhere")


def new_file_mode() -> int:
    """The mode a new file gets under the process's umask."""
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def stage(path: Path, data: bytes) -> str:
    """Writes `data` to a temporary beside `path`, with a new file's mode, flushed to the disk; returns
    the temporary's path (the caller renames it in). Nothing is left when it fails."""
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.")
    try:
        os.fchmod(descriptor, new_file_mode())
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    return temporary


def write_whole(path: str | os.PathLike[str], data: bytes,
                inputs: Iterable[str | os.PathLike[str]] = ()) -> Path:
    """Writes `data` to `path` (its folder created if needed) whole: into a temporary beside it, renamed
    in once complete, so that a failed write (a full disk) leaves the earlier file as it was. Refused
    (StationError, nothing written) when `path` would replace one of `inputs`."""
    target = Path(path)
    refuse_inputs(target, inputs)
    target.parent.mkdir(parents=True, exist_ok=True)
    temporary = stage(target, data)
    try:
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    return target
