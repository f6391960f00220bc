"""The layering check on a small tree: a folder order from the maintainer's guide, includes between folders and
inside them, and the Python package's imports."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

GUIDE = """# t

## Layout

```
src/low/          the bottom
src/high/         above it
```
"""


def check(root: Path, files: dict[str, str]) -> subprocess.CompletedProcess[str]:
    (root / "docs").mkdir()
    (root / "docs" / "maintainers.md").write_text(GUIDE)
    (root / "python" / "h2station").mkdir(parents=True)
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)], capture_output=True, text=True)


CLEAN = {
    "src/low/a.h": "#pragma once\n",
    "src/low/b.h": '#include "low/a.h"\n',
    "src/low/b.cpp": '#include "low/b.h"\n#include <vector>\n',
    "src/high/c.cpp": '#include "low/b.h"\n#include "high/c.h"\n',
    "src/high/c.h": "#pragma once\n",
    "python/h2station/one.py": "from .two import x\n",
    "python/h2station/two.py": "x = 1\n",
}


@pytest.mark.parametrize(
    "change, fault",
    [
        ({"src/low/a.h": '#include "high/c.h"\n'}, "src/low/a.h: includes high/c.h, a folder above src/low/"),
        # b.h includes a.h; a.cpp (one file with a.h) including b.h closes the circle.
        ({"src/low/a.cpp": '#include "low/b.h"\n'}, "src/low/: the files low/a, low/b include each other in a circle"),
        ({"src/middle/d.h": "#pragma once\n"}, "src/middle/d.h: its folder is not in the Layout of docs/maintainers.md"),
        ({"python/h2station/two.py": "def f():\n    from .one import x\n"},
         "h2station/: the modules one, two import each other in a circle"),
        ({"python/h2station/two.py": "from h2station import one\n"},
         "h2station/: the modules one, two import each other in a circle"),
    ],
)
def test_names_each_include_against_the_order_and_each_circle(tmp_path, change, fault):
    run = check(tmp_path, CLEAN | change)
    assert run.returncode == 1
    assert fault in run.stderr.splitlines()


def test_a_tree_in_order_passes(tmp_path):
    run = check(tmp_path, CLEAN)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("layers: 2 folders of src/ in order")
