// The station studio's page: the editor made from the parameter table, the runs, their results, the
// comparison, the sweep and the capacity search. Every request goes to the studio that served the page.
"use strict";

const state = {
  table: [], path: null, loaded: {}, given: {}, check: null, runs: [], shown: null,
  waitingFor: new Set(), sweep: null, checkTimer: null, checkNumber: 0,
};

const $ = (selector, root = document) => root.querySelector(selector);
const element = (tag, attributes = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "class") node.className = value;
    else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
};

async function api(path, body) {
  const options = body === undefined ? {} : {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
  const response = await fetch(path, options);
  const data = await response.json();
  if (!response.ok) { const error = new Error(data.error || response.statusText); error.data = data; throw error; }
  return data;
}

// -- the station files --------------------------------------------------------------------------

async function loadFiles() {
  const files = await api("/api/files");
  const list = $("#files");
  list.replaceChildren(...files.map((path) =>
    element("li", {}, element("button", { class: "file", "data-path": path, onclick: () => openStation(path) }, path))));
}

$("#upload").addEventListener("click", async () => {
  const file = $("#upload-file").files[0];
  const message = $("#upload-message");
  if (!file) { message.textContent = "choose a file first"; return; }
  try {
    const path = $("#upload-path").value || `uploads/${file.name}`;
    const done = await api("/api/upload", { path, text: await file.text() });
    message.textContent = `uploaded as ${done.path}`;
    await loadFiles();
  } catch (error) { message.textContent = (error.data && error.data.errors || [error.message]).join("\n"); }
});

// -- the editor ---------------------------------------------------------------------------------

function rangeText(info) {
  const r = info.range;
  if (info.kind === "word") return `one of ${info.words.join(", ")}`;
  if (info.kind === "flag") return "true or false";
  const low = r.low === null ? "" : `${r.low_open ? "above" : "from"} ${r.low}`;
  const high = r.high === null ? "" : `${r.high_open ? "below" : "at most"} ${r.high}`;
  return [low, high].filter(Boolean).join(", ") || "any number";
}

function fieldOf(info) {
  let input;
  if (info.kind === "word" || info.kind === "flag") {
    const choices = info.kind === "flag" ? ["false", "true"] : info.words;
    input = element("select", { name: info.key, id: `key-${info.key}` }, element("option", { value: "" }, "—"),
      ...choices.map((word) => element("option", { value: word }, word)));
  } else {
    input = element("input", { name: info.key, id: `key-${info.key}`, size: 12, inputmode: "decimal" });
  }
  input.addEventListener("input", edited);
  const defaultText = info.default === "" ? "no default" : `default ${info.default}`;
  return element("div", { class: "field", "data-key": info.key },
    element("label", { for: `key-${info.key}` }, info.key), input,
    element("span", { class: "unit" }, info.kind === "word" || info.kind === "flag" ? "" : info.unit),
    element("span", { class: "about" }, `${info.description} (${rangeText(info)}; ${defaultText})`),
    element("div", { class: "message" }));
}

function buildEditor() {
  const form = $("#editor");
  const groups = new Map();
  for (const info of state.table) {
    if (!groups.has(info.group)) groups.set(info.group, []);
    groups.get(info.group).push(info);
  }
  form.replaceChildren(...[...groups].map(([group, keys]) => element("fieldset", { "data-group": group },
    element("legend", {}, group ? `[${group}]` : "the station"), ...keys.map(fieldOf))));
  form.classList.toggle("hide-unused", !$("#show-unused").checked);
}

$("#editor").addEventListener("submit", (event) => event.preventDefault());
$("#show-unused").addEventListener("change", () => $("#editor").classList.toggle("hide-unused", !$("#show-unused").checked));

async function openStation(path) {
  const file = await api(`/api/file?path=${encodeURIComponent(path)}`);
  state.path = file.path;
  state.given = file.given;
  state.loaded = {};
  for (const info of state.table) state.loaded[info.key] = file.given[info.key] ?? file.check.values[info.key] ?? "";
  for (const info of state.table) $(`#key-${CSS.escape(info.key)}`).value = state.loaded[info.key];
  $("#editor-path").textContent = path;
  $("#download").href = `/api/download?path=${encodeURIComponent(path)}`;
  showCheck(file.check);
  markChanged();
  location.hash = "#editor-section";
}

function same(a, b) {
  if (a === b) return true;
  const x = Number(a), y = Number(b);
  return a !== "" && b !== "" && !Number.isNaN(x) && !Number.isNaN(y) && x === y;
}

function changedSettings() {
  const settings = {};
  for (const info of state.table) {
    const value = $(`#key-${CSS.escape(info.key)}`).value.trim();
    if (!same(value, state.loaded[info.key])) settings[info.key] = value;
  }
  return settings;
}

function markChanged() {
  const settings = changedSettings();
  for (const field of document.querySelectorAll(".field")) field.classList.toggle("changed", field.dataset.key in settings);
  const count = Object.keys(settings).length;
  $("#changed-count").textContent = count ? `${count} key${count > 1 ? "s" : ""} changed` : "";
  $("#save").disabled = !count || !state.check || state.check.errors.length > 0;
  $("#revert").disabled = !count;
  return settings;
}

// The Run button stays as the last check left it: a run checks the values again before it starts.
function edited() {
  markChanged();
  clearTimeout(state.checkTimer);
  state.checkTimer = setTimeout(checkNow, 200);
}

async function checkNow() {
  const number = ++state.checkNumber;
  const checked = await api("/api/check", { path: state.path, settings: changedSettings() });
  if (number === state.checkNumber) showCheck(checked);
  return checked;
}

function showCheck(checked) {
  state.check = checked;
  for (const field of document.querySelectorAll(".field")) {
    const key = field.dataset.key;
    const message = checked.fields[key] || "";
    field.classList.toggle("refused", Boolean(message));
    $(".message", field).textContent = message;
    field.classList.toggle("unused", checked.used[key] === false && !message);
  }
  for (const set of document.querySelectorAll("#editor fieldset"))
    set.classList.toggle("all-unused", !set.querySelector(".field:not(.unused)"));
  const unplaced = checked.errors.filter((line) => !Object.values(checked.fields).some((m) => line.endsWith(m)));
  $("#editor-errors").textContent = unplaced.join("\n");
  $("#editor-notes").textContent = checked.notes.join("\n");
  $("#run").disabled = checked.errors.length > 0;
  markChanged();
}

$("#revert").addEventListener("click", () => {
  for (const info of state.table) $(`#key-${CSS.escape(info.key)}`).value = state.loaded[info.key];
  edited();
});

$("#save").addEventListener("click", async () => {
  try {
    await api("/api/save", { path: state.path, settings: changedSettings() });
    await openStation(state.path);
  } catch (error) { $("#editor-errors").textContent = (error.data && error.data.errors || [error.message]).join("\n"); }
});

$("#run").addEventListener("click", async () => {
  $("#run").disabled = true;
  try {
    const checked = await checkNow();
    if (checked.errors.length) { showCheck(checked); return; }
    const run = await api("/api/runs", { path: state.path, settings: changedSettings(),
      timeseries: $("#run-timeseries").checked });
    state.waitingFor.add(run.id);
    await refreshRuns();
    location.hash = "#runs-section";
  } catch (error) {
    if (error.data && error.data.check) showCheck(error.data.check);
    else $("#editor-errors").textContent = error.message;
  } finally { $("#run").disabled = Boolean(state.check && state.check.errors.length); }
});

// -- runs ---------------------------------------------------------------------------------------

function progressText(run) {
  const p = run.progress || {};
  if (run.state === "queued") return "waiting";
  if (p.hour === undefined) return run.state === "running" ? "starting" : "";
  const day = p.days > 1 ? `day ${p.day} of ${p.days}, ` : "";
  return `${day}hour ${p.hour.toFixed(2)} of 24 · ${p.fills} fills · ${p.dispensed_kg.toFixed(1)} kg`;
}

// The share of the run done: the simulated hours over the run's days.
function progressBar(run) {
  const p = run.progress || {};
  if (run.state !== "running" || p.hour === undefined) return "";
  const bar = element("progress", { max: 24 * p.days });
  bar.value = 24 * (p.day - 1) + p.hour;
  return bar;
}

async function refreshRuns() {
  const data = await api("/api/runs");
  state.runs = data.runs;
  $("#pool-status").textContent = `pool: ${data.pool.running} of ${data.pool.limit} running, ${data.pool.queued} waiting`;
  const drawn = JSON.stringify(data.runs);
  if (drawn !== state.drawnRuns) {
    state.drawnRuns = drawn;
    drawRuns(data.runs);
  }
  for (const id of [...state.waitingFor]) {
    const run = data.runs.find((r) => r.id === id);
    if (run && !["queued", "running"].includes(run.state)) {
      state.waitingFor.delete(id);
      if (run.state === "done") showResult(id);
    }
  }
  if (state.sweep) await refreshSweep();
  return data;
}

function drawRuns(runs) {
  const ticked = new Set([...document.querySelectorAll("#runs input.compare:checked")].map((box) => box.value));
  $("#runs tbody").replaceChildren(...runs.map((run) => {
    const active = run.state === "queued" || run.state === "running";
    const verdictCell = element("td", { class: `verdict-cell ${run.passed === true ? "passed" : run.passed === false ? "failed" : ""}` },
      run.verdict || (run.state === "failed" || run.state === "cancelled" ? `${run.state}: ${run.message}` : ""));
    const box = element("input", { type: "checkbox", class: "compare", value: run.id });
    box.checked = ticked.has(run.id);
    return element("tr", { "data-run": run.id, "data-state": run.state },
      element("td", {}, box), element("td", {}, run.id), element("td", {}, run.info.station || ""),
      element("td", {}, (run.info.settings || []).join(" ")), element("td", { class: "state" }, run.state),
      element("td", { class: "progress" }, progressBar(run), " ", progressText(run)), verdictCell,
      element("td", {}, active ? element("button", { class: "cancel", onclick: () => api(`/api/runs/${run.id}/cancel`, {}).then(refreshRuns) }, "Cancel")
        : run.state === "done" ? element("button", { class: "show", onclick: () => showResult(run.id) }, "Show") : ""));
  }));
}

async function poll() {
  try {
    const data = await refreshRuns();
    const busy = data.pool.running + data.pool.queued > 0;
    setTimeout(poll, busy ? 400 : 1500);
  } catch (error) { setTimeout(poll, 3000); }
}

// -- results ------------------------------------------------------------------------------------

function drawFigures(container, figures) {
  container.replaceChildren();
  for (const { id, figure } of figures) {
    const div = element("div", { class: "plot", id: `plot-${id}` });
    container.append(div);
    Plotly.newPlot(div, figure.data, figure.layout, { displaylogo: false, responsive: true });
  }
}

function tableOf(headings, rows, attributes = {}) {
  return element("table", attributes, element("thead", {}, element("tr", {}, ...headings.map((h) => element("th", {}, h)))),
    element("tbody", {}, ...rows.map((row) => element("tr", {}, ...row.map((cell) => element("td", {}, cell ?? ""))))));
}

async function showResult(id) {
  const result = await api(`/api/runs/${id}/result`);
  state.shown = id;
  $("#result-name").textContent = id;
  const links = ["summary.txt", "fills.csv", "events.csv", "hourly.csv", "energy.csv", "timeseries.csv", "days.csv"]
    .map((name) => element("a", { href: `/api/runs/${id}/files/${name}` }, name));
  const plotsDiv = element("div", { class: "plots" });
  const fills = result.fills;
  $("#result").replaceChildren(
    element("div", { class: `verdict ${result.passed ? "passed" : "failed"}`, id: "verdict" }, result.verdict),
    element("div", { class: "headline" }, ...result.headline.map((h) =>
      element("div", {}, h.what, element("b", {}, h.figure), element("span", {}, h.detail)))),
    element("p", {}, "Files of the run: ", ...links.flatMap((a) => [a, " "])),
    plotsDiv,
    element("h3", {}, `Fills (${fills.data.length})`),
    element("div", { class: "scroll" }, tableOf(fills.columns, fills.data, { id: "fills-table" })),
    ...result.topics.flatMap(([topic, rows]) => [element("h3", {}, topic), tableOf(["figure", "value"], rows)]));
  location.hash = "#result-section";
  drawFigures(plotsDiv, result.figures);
}

// -- compare ------------------------------------------------------------------------------------

$("#compare-button").addEventListener("click", async () => {
  const names = [...document.querySelectorAll("#runs input.compare:checked")].map((box) => box.value);
  const output = $("#compare-output");
  try {
    const compared = await api("/api/compare", { runs: names });
    const plotsDiv = element("div", { class: "plots" });
    output.replaceChildren(
      tableOf(["run", "verdict"], compared.runs.map((name) => [name, compared.verdicts[name]]), { id: "compare-verdicts" }),
      element("h3", {}, "Keys that differ"),
      tableOf(["key", ...compared.runs], compared.keys.map((row) => [row.key, ...row.values]), { id: "compare-keys" }),
      element("h3", {}, "Figures that differ"),
      element("div", { class: "scroll" }, tableOf(["figure", ...compared.runs],
        compared.figures.map((row) => [row.figure, ...row.values.map(cellText)]), { id: "compare-figures" })),
      plotsDiv);
    location.hash = "#compare-section";
    drawFigures(plotsDiv, compared.plots);
  } catch (error) { output.replaceChildren(element("p", { class: "errors" }, error.message)); }
});

function cellText(value) {
  if (typeof value === "number") return Number.isInteger(value) ? String(value) : value.toPrecision(5);
  if (value === null || value === undefined) return "—";
  return String(value);
}

// -- sweep --------------------------------------------------------------------------------------

function addSweepKey(key = "", values = "") {
  const select = element("select", { class: "sweep-key" }, ...state.table.map((info) => element("option", { value: info.key }, info.key)));
  select.value = key || state.table[0].key;
  $("#sweep-keys").append(element("div", { class: "sweep-row" }, select,
    element("input", { class: "sweep-values", size: 30, placeholder: "1, 2, 3", value: values })));
}
$("#sweep-add-key").addEventListener("click", () => addSweepKey());

$("#sweep-start").addEventListener("click", async () => {
  const grid = {};
  for (const row of document.querySelectorAll(".sweep-row")) {
    const values = $(".sweep-values", row).value.split(",").map((v) => v.trim()).filter(Boolean);
    if (values.length) grid[$(".sweep-key", row).value] = values;
  }
  $("#sweep-message").textContent = "";
  try {
    state.sweep = await api("/api/sweeps", { path: state.path, settings: changedSettings(), grid,
      timeseries: $("#sweep-timeseries").checked });
    state.heatFigure = state.heatFigure || "vehicles_to_target_percent";
    await refreshSweep();
    location.hash = "#sweep-section";
  } catch (error) { $("#sweep-message").textContent = (error.data && error.data.errors || [error.message]).join("\n"); }
});

async function refreshSweep() {
  const sweep = await api(`/api/sweeps/${state.sweep.id}`);
  const drawn = JSON.stringify([sweep, state.heatFigure]);
  if (drawn === state.drawnSweep) return;
  state.drawnSweep = drawn;
  const keys = Object.keys(sweep.grid);
  const finished = sweep.cases.filter((c) => c.figures);
  const figureNames = finished.length ? Object.keys(finished[0].figures).filter((n) => typeof finished[0].figures[n] === "number") : [state.heatFigure];
  const choose = element("select", { id: "heatmap-figure" }, ...figureNames.map((n) => element("option", { value: n }, n)));
  choose.value = state.heatFigure;
  choose.addEventListener("change", () => { state.heatFigure = choose.value; refreshSweep(); });
  const figure = state.heatFigure;
  const table = tableOf(["run", ...keys, "state", "verdict", figure],
    sweep.cases.map((c) => [c.run, ...keys.map((k) => c.case[k]), c.state, c.verdict || "", cellText(c.figures ? c.figures[figure] : null)]),
    { id: "sweep-table" });
  $("#sweep-output").replaceChildren(element("p", {}, `${sweep.id}: ${finished.length} of ${sweep.cases.length} cases finished. `,
    element("label", {}, "heat-map of ", choose)), heatMap(sweep, keys, figure), table);
}

// A table whose cells are the cases: rows the first key's values, columns the second's (the others
// each a row of their own); each cell's colour is its verdict, its shade the figure, its text the figure.
function heatMap(sweep, keys, figure) {
  const rowKey = keys[0], columnKey = keys[1];
  const rows = sweep.grid[rowKey], columns = columnKey ? sweep.grid[columnKey] : [""];
  const numbers = sweep.cases.filter((c) => c.figures).map((c) => Number(c.figures[figure])).filter(Number.isFinite);
  const low = Math.min(...numbers), high = Math.max(...numbers);
  const cellFor = (row, column) => sweep.cases.filter((c) => String(c.case[rowKey]) === row && (!columnKey || String(c.case[columnKey]) === column));
  const body = rows.map((row) => element("tr", {}, element("th", {}, `${rowKey} = ${row}`), ...columns.map((column) => {
    const cases = cellFor(row, column);
    const c = cases[0];
    const value = c && c.figures ? Number(c.figures[figure]) : null;
    const share = value === null || high === low ? 0.5 : (value - low) / (high - low);
    const lightness = 88 - 30 * share;
    const colour = !c || c.passed === undefined || c.passed === null ? "#eee"
      : c.passed ? `hsl(130, 45%, ${lightness}%)` : `hsl(5, 65%, ${lightness}%)`;
    const cell = element("td", { class: "cell", "data-run": c ? c.run : "", "data-passed": c && c.passed !== null && c.passed !== undefined ? String(c.passed) : "",
      title: c ? `${c.run}: ${c.verdict || c.state}` : "" }, value === null ? (c ? c.state : "") : cellText(value));
    cell.style.background = colour;
    if (cases.length > 1) cell.append(element("small", {}, ` (+${cases.length - 1} more)`));
    return cell;
  })));
  const head = element("tr", {}, element("th", {}, figure), ...columns.map((column) => element("th", {}, columnKey ? `${columnKey} = ${column}` : "")));
  return element("table", { id: "heatmap" }, element("thead", {}, head), element("tbody", {}, ...body),
    element("caption", {}, "green: passed, red: failed; darker: a larger figure"));
}

// -- capacity -----------------------------------------------------------------------------------

$("#capacity-start").addEventListener("click", async () => {
  const output = $("#capacity-output");
  try {
    let job = await api("/api/capacity", { path: state.path, settings: changedSettings(),
      low: $("#capacity-low").value, high: $("#capacity-high").value, tolerance: $("#capacity-tolerance").value });
    output.textContent = "searching…";
    while (job.state === "queued" || job.state === "running") {
      await new Promise((resolve) => setTimeout(resolve, 500));
      job = await api(`/api/jobs/${job.id}`);
    }
    if (job.state !== "done") { output.textContent = `${job.state}: ${job.message}`; return; }
    const found = job.output;
    output.replaceChildren(element("p", { id: "capacity-answer" }, found.scale === null
      ? `the day fails even at demand.scale = ${found.bracket[0]}`
      : `largest demand.scale that passes: ${found.scale.toFixed(3)} (between ${found.bracket[0].toFixed(3)} and ${found.bracket[1].toFixed(3)}; ${found.cases} days run)`),
      element("p", { class: "notes" }, found.note || ""));
  } catch (error) { output.textContent = (error.data && error.data.errors || [error.message]).join("\n"); }
});

// -- start --------------------------------------------------------------------------------------

(async function start() {
  state.table = await api("/api/parameters");
  buildEditor();
  addSweepKey("banks.hp.count", "1, 2, 3");
  addSweepKey("banks.hp.volume_m3", "0.2, 0.3");
  await loadFiles();
  poll();
  document.body.dataset.ready = "true";
})();
