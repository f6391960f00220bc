"""The station studio: a local web application over a workspace of station files and run folders.

    python3 -m h2station studio [--port N] [--workspace DIR] [--jobs N] [--program PATH]

It edits a station file in a form made from the parameter table, runs it (the command line's
`h2station run`, at most N runs at once, the others waiting in order) into ordinary run folders of
`DIR/runs/`, shows their results, compares runs and sweeps a grid of keys. It listens on 127.0.0.1 only
and serves every script itself, so it works with no network."""

from __future__ import annotations

import argparse
import os
import shutil
import sys
from pathlib import Path

DEFAULT_PORT = 8735


def find_program(given: str | None = None) -> str:
    """The h2station program the studio runs: `given`, else H2STATION_BINARY, else `h2station` on the
    PATH, else the one of the build tree the package was laid out in (build/python/h2station)."""
    for candidate in (given, os.environ.get("H2STATION_BINARY"), shutil.which("h2station")):
        if candidate:
            return str(Path(candidate).resolve())
    built = Path(__file__).resolve().parents[3] / "h2station"
    if built.is_file() and os.access(built, os.X_OK):
        return str(built)
    raise FileNotFoundError("no h2station program: give --program PATH or set H2STATION_BINARY")


def add_arguments(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help=f"the port on 127.0.0.1 to listen on (default {DEFAULT_PORT}; 0: any free one)")
    parser.add_argument("--workspace", metavar="DIR", default=".",
                        help="the folder of station files and runs the studio serves (default: the current one)")
    parser.add_argument("--jobs", type=int, metavar="N", default=max(1, min(4, (os.cpu_count() or 2) // 2)),
                        help="runs at once; the others wait in order (default: half the cores, 1 to 4)")
    parser.add_argument("--program", metavar="PATH", help="the h2station program to run (default: found as "
                                                          "H2STATION_BINARY, on the PATH or in the build tree)")


def serve(arguments: argparse.Namespace) -> int:
    """Serves the studio until interrupted."""
    from werkzeug.serving import make_server

    from .server import create_app

    if arguments.jobs < 1:
        print("--jobs: at least 1", file=sys.stderr)
        return 2
    app = create_app(arguments.workspace, program=find_program(arguments.program), jobs=arguments.jobs)
    server = make_server("127.0.0.1", arguments.port, app, threaded=True)
    app.config["PORT"] = server.server_port
    # The first line names the address, for a person and for a program that started the studio.
    print(f"h2station studio: http://127.0.0.1:{server.server_port}/ (workspace {Path(arguments.workspace).resolve()})",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        app.config["STUDIO"].pool.shutdown()
    return 0
