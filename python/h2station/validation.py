"""The tank model against published fills: every experiment of the validation folder run with both
correlations and compared with its measured points.

    validation = h2station.validate(out="validation-out")   # validation.csv, uncertainty.csv, validation.html
    validation.table                                         # one row per experiment, quantity and correlation
    validation.uncertainty                                   # one row per experiment, unstated input and value

The figures compare, over the measured points only: the largest and the mean absolute difference (model
minus measurement), the difference of the peak (the model's highest value within the measured span
against the highest measured value) and of the final value (at the last measured point). Temperatures
are in K, pressures in MPa.

The inputs a paper does not state (experiments.toml's `unstated`: a key of the fill file and the values
tried) are run with the default correlation, one at a time; each row of `uncertainty` gives how far the
model's gas temperature moves from the nominal run over the measured span (largest shift, and the shift
of the peak, or of the trough in a discharge), and the page draws the band the runs span.
"""

from __future__ import annotations

import base64
import html
import io
import tomllib
from pathlib import Path

import numpy as np
import pandas as pd
from matplotlib.figure import Figure

from . import _core
from .laboratory import fill

VALIDATION_DIRECTORY = Path(__file__).resolve().parent / "validation"
"""The published fills shipped with the package: fill files, measured points and experiments.toml."""

_CORRELATION_KEY = next(p for p in _core.parameters() if p["key"] == "vehicle.heat_transfer")
CORRELATIONS = tuple(word for word, _ in _CORRELATION_KEY["words"])
"""The correlations of a fill file's heat_transfer and a station's vehicle.heat_transfer."""
DEFAULT_CORRELATION = CORRELATIONS[int(_CORRELATION_KEY["default"])]
"""The correlation the fill files, the vehicles and the banks use: the closest to the shared curves."""
CSV_FILE = "validation.csv"
UNCERTAINTY_FILE = "uncertainty.csv"
UNCERTAINTY_COLUMNS = ("experiment", "input", "value", "largest_shift", "peak_shift")
PAGE_FILE = "validation.html"
COLUMNS = (
    "experiment", "quantity", "correlation", "unit", "points", "largest_abs_difference",
    "mean_abs_difference", "peak_difference", "final_difference",
)

_MODEL_CURVES = {  # the model's curve, from the fill's columns, in the unit of the comparison
    "gas_temperature": ("K", lambda ts: ts["gas_temperature_c"] + 273.15),
    "inner_wall_temperature": ("K", lambda ts: ts["inner_wall_temperature_c"] + 273.15),
    "outer_wall_temperature": ("K", lambda ts: ts["outer_wall_temperature_c"] + 273.15),
    "pressure": ("MPa", lambda ts: ts["pressure_mpa"]),
}
_MEASURED_UNITS = {"K": ("K", 1.0), "bar": ("MPa", 0.1)}  # the comparison's unit and the factor to it
_STYLES = {"station": "-", "woodfield": "--", "churchill-chu": "-.", "natural": ":"}


class Validation:
    """The comparison: `table` (the rows of validation.csv), `experiments` (as experiments.toml gives
    them, with their measured points in the comparison's units) and `fills`, the FillResult of each
    experiment and correlation."""

    def __init__(self, table, experiments, fills, uncertainty=None, bands=None):
        self.table = table
        self.experiments = experiments
        self.fills = fills
        self.uncertainty = uncertainty
        self.bands = bands or {}

    def __repr__(self):
        return f"<Validation of {len(self.experiments)} experiments, {len(self.table)} comparisons>"


def read_experiments(directory=None):
    """The experiments of a validation folder (the package's by default): the dicts of its
    experiments.toml, each measured quantity with `times` (s) and `values` in the comparison's unit
    (`unit`, K or MPa)."""
    directory = Path(directory or VALIDATION_DIRECTORY)
    with open(directory / "experiments.toml", "rb") as file:
        experiments = tomllib.load(file)["experiment"]
    for experiment in experiments:
        experiment["fill_file"] = directory / experiment["fill"]
        for measured in experiment["measured"]:
            unit, factor = _MEASURED_UNITS[measured["unit"]]
            if "file" in measured:
                points = pd.read_csv(directory / measured["file"]).to_numpy(dtype=float)
            else:
                points = np.array(measured["points"], dtype=float)
            measured["times"] = points[:, 0]
            measured["values"] = points[:, 1] * factor
            measured["unit"] = unit
    return experiments


def model_curve(result, model):
    """The model's curve `model` of a FillResult: times (s) and values in the comparison's unit."""
    _, curve = _MODEL_CURVES[model]
    return result.timeseries["time_s"].to_numpy(), curve(result.timeseries).to_numpy()


def compare(times, values, model_times, model_values, lowest=False):
    """The figures of a model curve against measured points (model minus measurement); with `lowest`
    (a discharge) the peak is the trough: the lowest values."""
    if lowest:
        figures = compare(times, -values, model_times, -model_values)
        return {**figures, "peak_difference": -figures["peak_difference"],
                "final_difference": -figures["final_difference"]}
    at = np.interp(times, model_times, model_values)
    difference = at - values
    span = (model_times >= times[0]) & (model_times <= times[-1])
    peak = max(model_values[span].max(), at.max()) if span.any() else at.max()
    return {
        "points": len(times),
        "largest_abs_difference": float(np.abs(difference).max()),
        "mean_abs_difference": float(np.abs(difference).mean()),
        "peak_difference": float(peak - values.max()),
        "final_difference": float(difference[-1]),
    }


def _gas_curve(result):
    return model_curve(result, "gas_temperature")


def _uncertainty(experiment, nominal):
    """The runs of the experiment's unstated inputs: the rows of `uncertainty` and the band (times, the
    lowest and the highest gas temperature of all runs)."""
    times, values = _gas_curve(nominal)
    measured_times = np.concatenate([m["times"] for m in experiment["measured"] if m["unit"] == "K"])
    span = (times >= measured_times.min()) & (times <= measured_times.max())
    lowest = experiment.get("discharge", False)
    low, high, rows = values.copy(), values.copy(), []
    for unstated in experiment.get("unstated", []):
        for value in unstated["values"]:
            run = fill(experiment["fill_file"], {"heat_transfer": DEFAULT_CORRELATION, unstated["key"]: value})
            run_times, run_values = _gas_curve(run)
            shifted = np.interp(times, run_times, run_values)
            low, high = np.minimum(low, shifted), np.maximum(high, shifted)
            rows.append({
                "experiment": experiment["name"], "input": unstated["key"], "value": value,
                "largest_shift": float(np.abs(shifted - values)[span].max()),
                "peak_shift": float(shifted[span].min() - values[span].min() if lowest
                                    else shifted[span].max() - values[span].max()),
            })
    return rows, (times, low, high)


def _figure(experiment, fills, band=None):
    temperatures = [m for m in experiment["measured"] if m["unit"] == "K"]
    pressures = [m for m in experiment["measured"] if m["unit"] == "MPa"]
    figure = Figure(figsize=(13, 7 if pressures else 4.5))
    axes = figure.subplots(2 if pressures else 1, 1, sharex=True, squeeze=False)[:, 0]
    for axis, quantities, unit in zip(axes, (temperatures, pressures), ("K", "MPa")):
        models = dict.fromkeys(m["model"] for m in quantities)
        if unit == "K" and band is not None and "gas_temperature" in models:
            axis.fill_between(band[0], band[1], band[2], color="0.8", alpha=0.7,
                              label=f"model, gas temperature, {DEFAULT_CORRELATION}, across the unstated inputs")
        for model in models:
            for correlation in CORRELATIONS:
                times, values = model_curve(fills[correlation], model)
                axis.plot(times, values, _STYLES[correlation], linewidth=1.2,
                          label=f"model, {model.replace('_', ' ')}, {correlation} correlation")
        for measured in quantities:
            axis.plot(measured["times"], measured["values"], "o", markersize=4, label=f"measured {measured['quantity']}")
        axis.set_ylabel("temperature (K)" if unit == "K" else "pressure (MPa)")
        axis.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))  # beside the curves
        axis.grid(alpha=0.3)
    axes[-1].set_xlabel("time from the start (s)")
    figure.suptitle(f"{experiment['name']}: {experiment['title']}")
    figure.tight_layout()
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=100)
    return base64.b64encode(buffer.getvalue()).decode("ascii")


def _page(validation):
    header = "".join(f"<th>{html.escape(c)}</th>" for c in COLUMNS)
    rows = "".join(
        "<tr>" + "".join(f"<td>{html.escape(_cell(row[c]))}</td>" for c in COLUMNS) + "</tr>"
        for _, row in validation.table.iterrows()
    )
    sections = "".join(
        f"<section><h2>{html.escape(e['name'])}: {html.escape(e['title'])}</h2>"
        f"<p class=\"citation\">{html.escape(e['citation'])}</p>"
        f"<figure><img src=\"data:image/png;base64,{_figure(e, validation.fills[e['name']], validation.bands.get(e['name']))}\" "
        f"alt=\"{html.escape(e['name'])}\"><figcaption>The model's curves for every correlation over the "
        f"measured points; the grey band spans the {DEFAULT_CORRELATION} correlation's gas temperature across "
        f"the inputs the paper does not state.</figcaption></figure></section>"
        for e in validation.experiments
    )
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>h2station validation</title>
<style>
body {{ font-family: sans-serif; max-width: 64em; margin: 2em auto; color: #222; }}
table {{ border-collapse: collapse; }} th, td {{ text-align: left; padding: 0.2em 0.8em; border-bottom: 1px solid #ddd; }}
figure {{ margin: 1em 0 2em; }} img {{ max-width: 100%; }} figcaption, .citation {{ color: #555; }}
</style>
</head>
<body>
<h1>h2station: the tank model against published fills</h1>
<p>Differences are the model minus the measurement over the measured points; the peak compares the
model's highest value within the measured span with the highest measured value, the final value the
last measured point. Nothing in the model was fitted to these data.</p>
<table class="validation"><tr>{header}</tr>{rows}</table>
{sections}
</body>
</html>
"""


def _cell(value):
    return f"{value:.2f}" if isinstance(value, float) else str(value)


def validate(out=None, directory=None, uncertainty=True):
    """Runs every experiment of the validation folder (the package's by default) with every
    correlation and compares the model with the measured points; with `uncertainty`, runs the
    unstated inputs too. With `out`, writes validation.csv, uncertainty.csv and validation.html there.
    Returns the Validation."""
    experiments = read_experiments(directory)
    rows, fills, shifts, bands = [], {}, [], {}
    for experiment in experiments:
        fills[experiment["name"]] = {
            correlation: fill(experiment["fill_file"], {"heat_transfer": correlation}) for correlation in CORRELATIONS
        }
        for measured in experiment["measured"]:
            for correlation in CORRELATIONS:
                times, values = model_curve(fills[experiment["name"]][correlation], measured["model"])
                rows.append({
                    "experiment": experiment["name"], "quantity": measured["quantity"], "correlation": correlation,
                    "unit": measured["unit"],
                    **compare(measured["times"], measured["values"], times, values, experiment.get("discharge", False)),
                })
        if uncertainty:
            experiment_shifts, bands[experiment["name"]] = _uncertainty(
                experiment, fills[experiment["name"]][DEFAULT_CORRELATION])
            shifts += experiment_shifts
    validation = Validation(pd.DataFrame(rows, columns=COLUMNS), experiments, fills,
                            pd.DataFrame(shifts, columns=UNCERTAINTY_COLUMNS), bands)
    if out is not None:
        out = Path(out)
        out.mkdir(parents=True, exist_ok=True)
        validation.table.to_csv(out / CSV_FILE, index=False, float_format="%.3f", lineterminator="\n")
        validation.uncertainty.to_csv(out / UNCERTAINTY_FILE, index=False, float_format="%.3f",
                                      lineterminator="\n")
        (out / PAGE_FILE).write_text(_page(validation), encoding="utf-8")
    return validation
