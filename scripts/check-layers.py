#!/usr/bin/env python3
"""Checks the layering of the sources: each folder of src/ includes only itself and the folders listed
above it in the Layout of the maintainer's guide (docs/maintainers.md); inside a folder, and among the Python package's modules, no file
reaches itself through its includes or imports (a header and its source count as one unit). Prints each
fault and exits 1 on any; `--root DIR` checks another checkout."""

from __future__ import annotations

import argparse
import ast
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LAYOUT_FOLDER = re.compile(r"^(src/[a-z_]+)/\s", re.MULTILINE)


def layout_order(readme: Path) -> list[str]:
    """The folders of src/ in the order of the guide's Layout block, lowest first."""
    text = readme.read_text(encoding="utf-8")
    start = text.index("## Layout")
    block = text[start : text.index("```", text.index("```", start) + 3)]
    return [m.group(1).removeprefix("src/") for m in LAYOUT_FOLDER.finditer(block)]


def circles(graph: dict[str, set[str]]) -> list[list[str]]:
    """One circle through each strongly connected group of more than one unit (or a unit on itself)."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    found: list[list[str]] = []

    def visit(unit: str) -> None:
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        for other in sorted(graph.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1 or unit in graph.get(unit, ()):
                found.append(sorted(group))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def check_sources(root: Path, order: list[str]) -> list[str]:
    faults = []
    rank = {folder: i for i, folder in enumerate(order)}
    inside: dict[str, dict[str, set[str]]] = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(root / "src")
        folder = relative.parts[0]
        if folder not in rank:
            faults.append(f"src/{relative}: its folder is not in the Layout of docs/maintainers.md")
            continue
        unit = relative.with_suffix("").as_posix()
        units = inside.setdefault(folder, {})
        units.setdefault(unit, set())
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = included.split("/")[0]
            if target not in rank:
                continue
            if rank[target] > rank[folder]:
                faults.append(f"src/{relative}: includes {included}, a folder above src/{folder}/")
            elif target == folder:
                other = Path(included).with_suffix("").as_posix()
                if other != unit:
                    units[unit].add(other)
    for folder, units in inside.items():
        for group in circles(units):
            faults.append(f"src/{folder}/: the files {', '.join(group)} include each other in a circle")
    return faults


def check_python(package: Path) -> list[str]:
    modules: dict[str, set[str]] = {}
    for path in sorted(package.glob("*.py")):
        imported = modules.setdefault(path.stem, set())
        # Any import, at the top or inside a function: `from .x import`, `from . import x`, and the same
        # through the package's name; `import h2station.x`. Names that are not modules drop out below.
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
            if isinstance(node, ast.ImportFrom):
                module = node.module or ""
                if node.level == 0 and (module + ".").startswith(package.name + "."):
                    module = module[len(package.name) + 1 :]
                elif node.level != 1:
                    continue
                if module:
                    imported.add(module.split(".")[0])
                else:
                    imported.update(alias.name for alias in node.names)
            elif isinstance(node, ast.Import):
                imported.update(alias.name.split(".")[1] for alias in node.names
                                if alias.name.startswith(package.name + "."))
    for imported in modules.values():
        imported.intersection_update(modules)
    return [f"{package.name}/: the modules {', '.join(group)} import each other in a circle"
            for group in circles(modules)]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent)
    root = parser.parse_args().root
    order = layout_order(root / "docs" / "maintainers.md")
    faults = check_sources(root, order) + check_python(root / "python" / "h2station")
    for fault in faults:
        print(fault, file=sys.stderr)
    if not faults:
        print(f"layers: {len(order)} folders of src/ in order, no circle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
