"""The studio's page in headless Chromium, driven by real clicks and keys (Selenium with Debian's
chromium and chromium-driver): the designer's path from opening a station to a sweep's heat-map, a bad
value refused in its field, and no request leaving the machine. A screenshot of every step is kept in
H2STATION_SCREENSHOTS (the build folder's studio-screenshots/ under ctest)."""

import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from studio_support import GH2, Studio, make_workspace

BROWSER = os.environ.get("H2STATION_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
if not BROWSER:
    pytest.skip("no chromium on PATH (Debian's chromium; scripts/ensure-deps.sh installs it)", allow_module_level=True)
# With the browser there, its driver and Selenium must be there too: a missing one fails, it does not skip.
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

DRIVER = os.environ.get("H2STATION_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"


@pytest.fixture(scope="module")
def session(tmp_path_factory, program):
    os.environ["H2STATION_BINARY"] = str(program)
    workspace = make_workspace(tmp_path_factory.mktemp("studio") / "workspace")
    studio = Studio(workspace, jobs=3)
    profile = tempfile.mkdtemp(prefix="studio-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = BROWSER
    # No background traffic of the browser's own: what the page asks for is all there is.
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1400,1000",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium does not start as root without it
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    try:
        driver = webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)
    except Exception:
        studio.stop()
        raise
    shots = Path(os.environ.get("H2STATION_SCREENSHOTS") or tmp_path_factory.mktemp("screenshots"))
    shots.mkdir(parents=True, exist_ok=True)
    try:
        yield driver, studio, shots
    finally:
        driver.quit()
        studio.stop()
        shutil.rmtree(profile, ignore_errors=True)


def wait(driver, condition, timeout=60):
    return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: condition(d))


def field(driver, key):
    return driver.find_element(By.CSS_SELECTOR, f'.field[data-key="{key}"]')


def type_into(driver, key, text):
    box = driver.find_element(By.ID, f"key-{key}")
    box.clear()
    box.send_keys(text)


def run_and_wait(driver, studio):
    before = {run["id"] for run in studio.get("/api/runs")["runs"]}
    wait(driver, lambda d: d.find_element(By.ID, "run").is_enabled())
    driver.find_element(By.ID, "run").click()
    new = wait(driver, lambda d: {run["id"] for run in studio.get("/api/runs")["runs"]} - before)
    (name,) = new
    wait(driver, lambda d: d.find_element(By.ID, "result-name").text == name and
         d.find_elements(By.CSS_SELECTOR, "#result .plot .main-svg"))
    return name, driver.find_element(By.ID, "verdict").text


def test_the_designers_click_path(session):
    driver, studio, shots = session
    step = iter(range(1, 100))

    def shot(name):
        driver.save_screenshot(str(shots / f"{next(step):02d}-{name}.png"))

    driver.get(studio.url + "/")
    wait(driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    shot("open")
    driver.find_element(By.CSS_SELECTOR, f'button.file[data-path="{GH2}"]').click()
    wait(driver, lambda d: d.find_element(By.ID, "key-banks.hp.count").get_attribute("value") == "3")
    # The supply's keys only: the gh2 keys shown, the pipeline's not.
    assert field(driver, "gh2.trailer_mass_kg").is_displayed() and not field(driver, "pipeline.pressure_mpa").is_displayed()
    assert "m³" in field(driver, "banks.hp.volume_m3").text

    type_into(driver, "banks.hp.count", "1")
    wait(driver, lambda d: "changed" in field(d, "banks.hp.count").get_attribute("class"))
    assert "1 key changed" in driver.find_element(By.ID, "changed-count").text
    shot("count-1-marked")
    first, verdict = run_and_wait(driver, studio)
    assert verdict.startswith("The day failed") and "vehicles below target" in verdict
    shot("count-1-failed")

    type_into(driver, "banks.hp.count", "3")
    wait(driver, lambda d: "changed" not in field(d, "banks.hp.count").get_attribute("class"))
    second, verdict = run_and_wait(driver, studio)
    assert verdict == "The day passed."
    shot("count-3-passed")

    for name in (first, second):
        driver.find_element(By.CSS_SELECTOR, f'#runs tr[data-run="{name}"] input.compare').click()
    driver.find_element(By.ID, "compare-button").click()
    keys = wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#compare-keys tbody tr"))
    assert [row.text.split() for row in keys] == [["banks.hp.count", "1", "3"]]
    assert wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#compare-output .plot .main-svg"))
    shot("compare")

    # The sweep form holds banks.hp.count = 1, 2, 3 and banks.hp.volume_m3 = 0.2, 0.3.
    values = [box.get_attribute("value") for box in driver.find_elements(By.CSS_SELECTOR, ".sweep-values")]
    assert values == ["1, 2, 3", "0.2, 0.3"]
    driver.find_element(By.ID, "sweep-start").click()
    # The cells are read in one script, as the page redraws the map while the cases finish.
    read_cells = 'return [...document.querySelectorAll("#heatmap td.cell")].map(c => [c.dataset.passed, c.textContent])'
    cells = wait(driver, lambda d: (found := d.execute_script(read_cells)) and all(p for p, _ in found) and found,
                 timeout=120)
    passed = [p for p, _ in cells]
    # Rows banks.hp.count 1, 2, 3; columns banks.hp.volume_m3 0.2, 0.3: one HP bank is too few.
    assert passed == ["false", "false", "true", "true", "true", "true"]
    readings = [float(text) for _, text in cells]  # vehicles to target, %
    assert readings[0] == pytest.approx(87.5) and all(0 <= r <= 100 for r in readings)
    assert [r == 100 for r in readings] == [p == "true" for p in passed]
    shot("sweep-heat-map")

    runs_before = len(studio.get("/api/runs")["runs"])
    type_into(driver, "banks.hp.volume_m3", "-1")
    message = wait(driver, lambda d: field(d, "banks.hp.volume_m3").find_element(By.CLASS_NAME, "message").text)
    printed = subprocess.run([os.environ["H2STATION_BINARY"], "check", str(studio.workspace / GH2), "--set",
                              "banks.hp.volume_m3=-1"], capture_output=True, text=True).stderr
    assert message.startswith("banks.hp.volume_m3: is -1 m³; it must be") and f"--set: {message}\n" in printed
    assert "refused" in field(driver, "banks.hp.volume_m3").get_attribute("class")
    run_button = driver.find_element(By.ID, "run")
    assert not run_button.is_enabled()
    driver.execute_script("arguments[0].disabled = false; arguments[0].click()", run_button)  # forced: the server refuses
    wait(driver, lambda d: "refused" in field(d, "banks.hp.volume_m3").get_attribute("class"))
    assert len(studio.get("/api/runs")["runs"]) == runs_before
    shot("bad-value-refused")
    errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    assert not [e for e in errors if "400" not in e["message"]], errors  # the refused run is the one 400


def test_no_request_leaves_the_machine(session):
    driver, studio, _ = session
    driver.get(studio.url + "/")
    wait(driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    requested = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            requested.append(message["params"]["request"]["url"])
    assert any(url.endswith("/static/plotly.min.js") for url in requested)
    # Chromium's own pages (chrome://) are not fetched from a network; every other address is the studio's.
    networked = [url for url in requested if url.split(":", 1)[0] in ("http", "https", "ws", "wss", "ftp")]
    assert networked and all(url.startswith(studio.url + "/") for url in networked), networked
