"""The studio's bounded pool of jobs: at most `limit` run at once, the others wait in the order they came.

A run is the command line's `h2station run` in a process of its own, writing an ordinary run folder of
the workspace (the program replaces its output folder whole, so a run cancelled or a studio killed
leaves every folder complete). Its standard error is a pseudo-terminal, so that the program shows its
progress line there, which the pool reads. Other jobs (a capacity search) are Python callables that
take one place of the pool."""

from __future__ import annotations

import collections
import os
import pty
import re
import signal
import subprocess
import threading
import time
from dataclasses import dataclass, field
from typing import Any, Callable

# The program's progress line: "day 2 of 7, hour 13.50 of 24 | fills 40 | dispensed 201.3 kg".
_PROGRESS = re.compile(r"(?:day (\d+) of (\d+), )?hour\s+([0-9.]+) of 24 \| fills (\d+) \| dispensed ([0-9.]+) kg")
_ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")

QUEUED, RUNNING, DONE, FAILED, CANCELLED = "queued", "running", "done", "failed", "cancelled"


@dataclass
class Job:
    """One job of the pool: a run (`command`, its working folder) or a callable (`work`)."""

    id: str
    kind: str
    command: list[str] | None = None
    cwd: str | None = None
    work: Callable[[], Any] | None = None
    info: dict[str, Any] = field(default_factory=dict)
    state: str = QUEUED
    progress: dict[str, Any] = field(default_factory=dict)
    message: str = ""
    output: Any = None
    queued_at: float = field(default_factory=time.time)
    _process: subprocess.Popen | None = None
    _cancel: bool = False

    def public(self) -> dict[str, Any]:
        """What the studio's page shows of the job."""
        return {"id": self.id, "kind": self.kind, "state": self.state, "progress": self.progress,
                "message": self.message, "info": self.info,
                "output": self.output if isinstance(self.output, (dict, list, str, type(None))) else None}


class Pool:
    """At most `limit` jobs at once, in first-come order; `peak` is the most that ever ran together."""

    def __init__(self, limit: int):
        if limit < 1:
            raise ValueError("the pool needs room for at least one job")
        self.limit = limit
        self.peak = 0
        self._running = 0
        self._jobs: dict[str, Job] = {}
        self._waiting: collections.deque[Job] = collections.deque()
        self._lock = threading.Lock()
        self._idle = threading.Condition(self._lock)

    def submit(self, job: Job) -> Job:
        with self._lock:
            if job.id in self._jobs:
                raise ValueError(f"a job {job.id} exists already")
            self._jobs[job.id] = job
            self._waiting.append(job)
            self._start_waiting()
        return job

    def get(self, job_id: str) -> Job | None:
        with self._lock:
            return self._jobs.get(job_id)

    def jobs(self) -> list[Job]:
        with self._lock:
            return list(self._jobs.values())

    def status(self) -> dict[str, int]:
        with self._lock:
            return {"limit": self.limit, "running": self._running, "queued": len(self._waiting), "peak": self.peak}

    def cancel(self, job_id: str) -> Job | None:
        """Takes a waiting job out of the queue, or ends a running run (SIGTERM: the program removes its
        new folder and leaves the earlier state). A callable job cannot be stopped once it runs."""
        with self._lock:
            job = self._jobs.get(job_id)
            if job is None or job.state not in (QUEUED, RUNNING):
                return job
            if job.state == QUEUED:
                self._waiting.remove(job)
                job.state = CANCELLED
                self._idle.notify_all()
                return job
            job._cancel = True
            process = job._process
        if process is not None and process.poll() is None:
            process.send_signal(signal.SIGTERM)
        return job

    def wait_idle(self, timeout: float | None = None) -> bool:
        """Waits until no job runs or waits; False on timeout."""
        end = None if timeout is None else time.monotonic() + timeout
        with self._lock:
            while self._running or self._waiting:
                left = None if end is None else end - time.monotonic()
                if left is not None and left <= 0:
                    return False
                self._idle.wait(left)
        return True

    def shutdown(self) -> None:
        """Cancels every waiting job and ends the running runs."""
        with self._lock:
            waiting = list(self._waiting)
            running = [job.id for job in self._jobs.values() if job.state == RUNNING]
        for job in waiting:
            self.cancel(job.id)
        for job_id in running:
            self.cancel(job_id)

    def _start_waiting(self) -> None:
        # Called with the lock held.
        while self._waiting and self._running < self.limit:
            job = self._waiting.popleft()
            job.state = RUNNING
            self._running += 1
            self.peak = max(self.peak, self._running)
            threading.Thread(target=self._run, args=(job,), name=f"studio-{job.id}", daemon=True).start()

    def _run(self, job: Job) -> None:
        try:
            if job.command is not None:
                self._run_command(job)
            else:
                assert job.work is not None
                job.output = job.work()
                job.state = DONE
        except Exception as error:  # a job's failure is its own; the pool goes on
            job.state = FAILED
            job.message = str(error) or type(error).__name__
        finally:
            with self._lock:
                self._running -= 1
                self._start_waiting()
                self._idle.notify_all()

    def _run_command(self, job: Job) -> None:
        assert job.command is not None
        primary, secondary = pty.openpty()
        try:
            process = job._process = subprocess.Popen(job.command, cwd=job.cwd, stdin=subprocess.DEVNULL,
                                                      stdout=subprocess.PIPE, stderr=secondary, close_fds=True)
        finally:
            os.close(secondary)
        if job._cancel:  # cancelled while starting
            process.send_signal(signal.SIGTERM)
        messages = self._read_progress(job, primary)
        assert process.stdout is not None
        with process.stdout:
            stdout = process.stdout.read().decode("utf-8", "replace")
        status = process.wait()
        if job._cancel:
            job.state, job.message = CANCELLED, "cancelled"
        elif status == 0:
            job.state = DONE
            job.message = stdout.splitlines()[0] if stdout.strip() else ""
        else:
            job.state = FAILED
            job.message = "\n".join(messages) or f"the run ended with status {status}"

    @staticmethod
    def _read_progress(job: Job, primary: int) -> list[str]:
        """Reads the pseudo-terminal until the program closes it: each progress line (ended by a
        carriage return) becomes the job's progress; the other lines are its messages."""
        text = ""
        messages: list[str] = []
        try:
            while True:
                try:
                    chunk = os.read(primary, 4096)
                except OSError:  # the program's side is closed
                    break
                if not chunk:
                    break
                text += chunk.decode("utf-8", "replace")
                *lines, text = re.split(r"[\r\n]", text)
                for line in (_ANSI.sub("", line).strip() for line in lines):
                    found = _PROGRESS.search(line)
                    if found:
                        day, days, hour, fills, kg = found.groups()
                        job.progress = {"day": int(day or 1), "days": int(days or 1), "hour": float(hour),
                                        "fills": int(fills), "dispensed_kg": float(kg)}
                    elif line:
                        messages.append(line)
        finally:
            os.close(primary)
        if text.strip():
            messages.append(_ANSI.sub("", text).strip())
        return messages
