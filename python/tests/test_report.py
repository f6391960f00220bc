"""The report: its page opens with the verdict, every figure is a PNG file and loads in a browser."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

import h2station
from h2station.reports import FIGURES, verdict

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Marks the page with the number of images and of those that decoded to a picture.
IMAGE_CHECK = """<script>
window.addEventListener("load", () => {
  const images = Array.from(document.images);
  document.body.dataset.images = images.length;
  document.body.dataset.loaded = images.filter(i => i.complete && i.naturalWidth > 0).length;
});
</script>"""


def chromium():
    path = os.environ.get("H2STATION_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not path:
        pytest.fail("no chromium on PATH: install Debian's chromium or set H2STATION_CHROMIUM")
    return path


def rendered_dom(page):
    """The page's DOM after it has loaded in headless Chromium."""
    with tempfile.TemporaryDirectory() as profile:
        command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--virtual-time-budget=10000", "--dump-dom", page.as_uri()]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120).stdout


@pytest.fixture(scope="module")
def report_dir(bank_only_day, tmp_path_factory):
    directory = tmp_path_factory.mktemp("report")
    h2station.report(bank_only_day, directory)
    return directory


def test_the_report_writes_every_figure_as_a_png(report_dir):
    for name in FIGURES:
        assert (report_dir / name).read_bytes()[:8] == PNG_SIGNATURE, name


def test_the_page_opens_with_the_verdict_and_holds_the_figures_inline(report_dir, bank_only_day):
    page = (report_dir / "report.html").read_text(encoding="utf-8")
    body = page[page.index("<body>"):]
    assert body.index(verdict(bank_only_day.summary).split(";")[0]) < body.index("<table")
    assert f"{bank_only_day.unserved} of 96 vehicles did not reach the target" in page
    assert len(re.findall(r'<img src="data:image/png;base64,', page)) == len(FIGURES)
    assert not re.search(r'(src|href)="(?!data:)', page)  # nothing outside the page
    for key in ("served_percent", "vehicles_without_gas", "lowest_bank_pressure_mpa.HP.pressure_mpa",
                "safety.pressure_limit_mpa", "supply.mode"):
        assert f"<th>{key}</th>" in page


def images_in_a_browser(page, folder):
    """The images of the page `page` (a file) and how many of them decoded to a picture, in headless
    Chromium; the checked copy goes into `folder`."""
    checked = folder / page.name
    checked.write_text(page.read_text(encoding="utf-8").replace("</body>", IMAGE_CHECK + "</body>"),
                       encoding="utf-8")
    dom = rendered_dom(checked)
    images = re.search(r'data-images="(\d+)"', dom)
    loaded = re.search(r'data-loaded="(\d+)"', dom)
    assert images and loaded, dom[:500]
    return int(images[1]), int(loaded[1])


def test_every_figure_loads_in_a_browser(report_dir, tmp_path):
    assert images_in_a_browser(report_dir / "report.html", tmp_path) == (len(FIGURES), len(FIGURES))


def test_the_report_command_reads_a_run_folder(bank_only_day, tmp_path):
    bank_only_day.save(tmp_path / "run")
    subprocess.run([sys.executable, "-m", "h2station", "report", str(tmp_path / "run"), "--out",
                    str(tmp_path / "report")], check=True, stdout=subprocess.DEVNULL)
    h2station.report(tmp_path / "run", tmp_path / "api")
    assert (tmp_path / "report" / "report.html").read_bytes() == (tmp_path / "api" / "report.html").read_bytes()
    for name in FIGURES:
        assert (tmp_path / "report" / name).read_bytes() == (tmp_path / "api" / name).read_bytes()


def test_a_day_without_time_series_reports_what_it_has(bank_only, tmp_path):
    page = h2station.report(h2station.run(bank_only, timeseries=False), tmp_path)
    assert sorted(p.name for p in tmp_path.glob("*.png")) == ["final_soc.png", "hourly_mass.png"]
    assert page.read_text(encoding="utf-8").count("<img ") == 2
