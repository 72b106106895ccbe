// The converter page: reads points from the form, converts them with the
// tessaloc package in this browser and shows, plots and offers the results.
// The URL fragment holds the conversion, e.g.
//   #transformation=EPSG:15979&input=grid&points=273628.679,5796305.617,55,11.949
// (points one a line, or separated by '|'; reverse=1, strict=1; in place of
// an EPSG code, helmert=src_a,src_rf,dst_a,dst_rf,tx,ty,tz,rx,ry,rz,ppm), or
// by source and target CRS, the transformation chosen for each point:
//   #source=EPSG:20255&target=EPSG:28355&points=273628.679,5796305.617,11.949
// (xy=1: easting or longitude first; strict=1).
import {
  Transformation, Transformer, crsList, epsgVersion, load, transformations, variant,
} from "./tessaloc.js";

const $ = (id) => document.getElementById(id);
const form = $("form");
const search = $("search");
const select = $("transformation");
const pointsBox = $("points");
const message = $("message");
const CUSTOM = "custom";
// Rows of a page of the table (a thousand rows at once took 160 ms and more
// to lay out in headless Chromium); the download holds them all.
const PAGE = 100;
// A fragment holds the points only up to this many characters.
const LINK_POINTS = 6000;

let allRows = [];
let allCrs = [];
let last = null; // { csv, name }
let table = { rows: [], cells: [], page: 0 };

// Numbers as the tessaloc command writes them: fixed decimals, no "-" on a
// value that rounds to zero.
function fixed(value, decimals) {
  const text = value.toFixed(decimals);
  return /^-[0.]+$/.test(text) ? text.slice(1) : text;
}

function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
}

// A field as the command reads one: a decimal (optional sign, digits,
// point, exponent), "inf", "infinity" or "nan" in any case, else null. The
// number goes to the library as it is (0, NaN and infinities included),
// which gives the point's status.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const SPECIAL = /^([+-]?)(inf|infinity|nan)$/i;
function number(text) {
  if (NUMBER.test(text)) return Number(text);
  const special = SPECIAL.exec(text);
  if (!special) return null;
  if (special[2].toLowerCase() === "nan") return NaN;
  return special[1] === "-" ? -Infinity : Infinity;
}

// A decimal other than 0 whose nearest double is 0.
function underflows(text, value) {
  return value === 0 && NUMBER.test(text) && /[1-9]/.test(text.replace(/[eE].*$/, ""));
}

// A first line of words only, with no more fields than a row has: a header.
function isHeader(fields, count) {
  return fields.length <= count && fields.every((f) => f !== "" && !/^[0-9+\-.]/.test(f));
}

// The points of the text: { rows: [{ line, fields | error }], ... }. axes:
// the source CRS's two axes in the order read (a CRS conversion), where a
// field that is no finite number fails as the command fails it.
function parsePoints(text, grid, axes = null) {
  const names = axes ? [...axes, "height"]
    : grid ? ["easting", "northing", "zone", "height"] : ["longitude", "latitude", "height"];
  const rows = [];
  let first = true;
  // CR LF, a lone CR and LF all end a line, as in the command.
  for (const [index, raw] of text.split(/\r\n|\r|\n|\|/).entries()) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const fields = line.split(/\s*[,;\t ]\s*/);
    const wasFirst = first;
    first = false;
    if (wasFirst && isHeader(fields, names.length)) continue;
    const row = { line: index + 1, text: line };
    rows.push(row);
    const need = names.length - 1;
    if (fields.length < need || fields.length > names.length) {
      row.error = `expected ${names.slice(0, need).join(" ")} and optional height`;
      continue;
    }
    // An empty height is 0, as a missing one.
    const values = fields.map((f, i) => (i === need && f === "" ? 0 : number(f)));
    if (axes) {
      // As the command reads a CRS run's fields: 0 is a coordinate, so a
      // decimal that reads as 0 is that 0; no finite number fails.
      const bad = values.findIndex((v) => !Number.isFinite(v));
      if (bad >= 0) {
        row.error = `${names[bad]} is not a finite number`;
        continue;
      }
      if (values.length === need) values.push(0);
      row.values = values;
      continue;
    }
    const zoneField = grid ? 2 : -1;
    const bad = values.findIndex((v, i) => v === null && i !== zoneField);
    if (bad >= 0) {
      row.error = `${names[bad]} is not a number`;
      continue;
    }
    const tiny = values.findIndex((v, i) => i < need && i !== zoneField && underflows(fields[i], v));
    if (tiny >= 0) {
      row.error = `${names[tiny]} underflows to 0 (the library reads 0 as not given)`;
      continue;
    }
    if (grid && !Number.isInteger(values[2])) {
      row.error = "zone is not a whole number";
      continue;
    }
    if (values.length === need) values.push(0);
    row.values = values;
  }
  return rows;
}

async function chosenTransformation() {
  const reverse = $("reverse").checked;
  const strictArea = $("strict").checked;
  if (select.value === CUSTOM) {
    const n = $("helmert").value.split(/\s*[,; ]\s*/).map(number);
    if (n.length !== 11 || n.some((v) => !Number.isFinite(v))) {
      throw new Error("the custom shift needs eleven numbers: src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz, ppm");
    }
    const t = await Transformation.fromHelmert({ source: { a: n[0], rf: n[1] },
      target: { a: n[2], rf: n[3] }, helmert: n.slice(4), strictArea });
    return reverse ? t.reverse() : t;
  }
  if (select.value === "") throw new Error("choose a transformation");
  return Transformation.fromEpsg(Number(select.value), { reverse, strictArea });
}

const byCrs = () => form.mode.value === "crs";

// Codes a link asked for that no list holds (the library then says why).
const crsAsked = { source: "", target: "" };

async function chosenTransformer() {
  const source = $("source-crs").value || crsAsked.source, target = $("target-crs").value || crsAsked.target;
  if (source === "" || target === "") throw new Error("choose a source and a target CRS");
  return Transformer.fromCrs(source, target, { alwaysXy: $("always-xy").checked,
    strictArea: $("crs-strict").checked });
}

const crsByCode = (code) => allCrs.find((r) => String(r.code) === String(code));

// The two axes of a CRS in the order read or written.
function axesOf(crs) {
  const [east, north] = crs.kind === "projected" ? ["easting", "northing"] : ["longitude", "latitude"];
  return crs.entry.northFirst && !$("always-xy").checked ? [north, east] : [east, north];
}

function showMode() {
  const crs = byCrs();
  $("by-crs").hidden = !crs;
  $("by-transformation").hidden = crs;
  $("input-forms").hidden = crs;
  showCrsAbout();
}

function showCrsAbout() {
  const source = crsByCode($("source-crs").value), target = crsByCode($("target-crs").value);
  const describe = (c) => `EPSG:${c.code} ${c.name} (${c.kind}${c.zone ? `, zone ${c.zone}` : ""}; ${c.datum}; ${c.area})`;
  $("crs-about").textContent = source && target ? `${describe(source)} → ${describe(target)}.` : "";
  $("points-axes").textContent = byCrs() && source ? `: ${axesOf(source).join(", ")}, height in EPSG:${source.code}` : "";
}

// The CRS list of a select for what its search field holds: an EPSG code
// (or its first digits), else the CRSs whose name, datum or area holds
// every word, as crsList (and tessaloc --list-crs) finds them.
const crsListing = { source: 0, target: 0 };
async function fillCrsList(which, words) {
  const text = words.trim();
  const code = /^(?:epsg:)?(\d+)$/i.exec(text);
  const ticket = ++crsListing[which];
  const matches = code ? allCrs.filter((r) => String(r.code).startsWith(code[1]))
    : text === "" ? allCrs : await crsList(text);
  if (ticket !== crsListing[which]) return;
  fillCrsListNow(which, matches);
}

function fillCrsListNow(which, matches) {
  const box = $(`${which}-crs`);
  const keep = box.value;
  box.innerHTML = matches.map((r) =>
    `<option value="${r.code}">EPSG:${r.code} ${escapeHtml(r.name)} — ${r.kind}</option>`).join("");
  if ([...box.options].some((o) => o.value === keep)) box.value = keep;
  showCrsAbout();
}

function showAbout() {
  const code = select.value;
  $("custom").hidden = code !== CUSTOM;
  const row = allRows.find((r) => String(r.code) === code);
  $("about").textContent = row
    ? `${row.entry.sourceCrsName} → ${row.entry.targetCrsName}; accuracy ${row.accuracy || "not given"} m; area of use: ${row.area} (${row.entry.area.west}° to ${row.entry.area.east}° E, ${row.entry.area.south}° to ${row.entry.area.north}° N).`
    : code === CUSTOM ? "Two ellipsoids and seven parameters (coordinate frame, arc-seconds, ppm)." : "";
}

// The list for what the search field holds: an EPSG code (or its first
// digits), else the transformations whose name or area holds every word, as
// the package (and tessaloc --list-transformations) finds them.
let listing = 0;
async function fillList(words) {
  const text = words.trim();
  const code = /^(?:epsg:)?(\d+)$/i.exec(text);
  const ticket = ++listing;
  const matches = code ? allRows.filter((r) => String(r.code).startsWith(code[1]))
    : text === "" ? allRows : await transformations(text);
  if (ticket !== listing) return; // a later search has taken over
  fillListNow(matches);
}

function fillListNow(matches) {
  const keep = select.value;
  select.innerHTML = matches.map((r) =>
    `<option value="${r.code}">EPSG:${r.code} ${escapeHtml(r.name)} — ${escapeHtml(r.area)}</option>`).join("") +
    `<option value="${CUSTOM}">Custom: two ellipsoids and seven parameters</option>`;
  if ([...select.options].some((o) => o.value === keep)) select.value = keep;
  showAbout();
}

function fragment() {
  const p = new URLSearchParams();
  if (byCrs()) {
    p.set("source", `EPSG:${$("source-crs").value}`);
    p.set("target", `EPSG:${$("target-crs").value}`);
    if ($("always-xy").checked) p.set("xy", "1");
    if ($("crs-strict").checked) p.set("strict", "1");
  } else if (select.value === CUSTOM) p.set("helmert", $("helmert").value.replace(/\s+/g, ""));
  else if (select.value) p.set("transformation", `EPSG:${select.value}`);
  if (!byCrs()) {
    p.set("input", form.input.value);
    if ($("reverse").checked) p.set("reverse", "1");
    if ($("strict").checked) p.set("strict", "1");
  }
  const text = pointsBox.value.trim();
  if (text.length <= LINK_POINTS) p.set("points", text.split(/\r?\n/).map((l) => l.trim()).filter((l) => l).join("|"));
  return "#" + p.toString().replace(/%2C/g, ",").replace(/%7C/g, "|").replace(/%3A/g, ":");
}

function readFragment() {
  const p = new URLSearchParams(location.hash.slice(1));
  const crs = p.has("source") || p.has("target");
  (crs ? $("mode-crs") : $("mode-transformation")).checked = true;
  for (const which of crs ? ["source", "target"] : []) {
    const code = /^(?:epsg:)?(\d+)$/i.exec((p.get(which) ?? "").trim());
    const box = $(`${which}-crs`);
    if (code && ![...box.options].some((o) => o.value === code[1])) fillCrsListNow(which, allCrs);
    box.value = code ? code[1] : "";
    crsAsked[which] = box.value === "" ? (p.get(which) ?? "").trim() : "";
  }
  if (crs) {
    $("always-xy").checked = p.get("xy") === "1";
    $("crs-strict").checked = p.get("strict") === "1";
  }
  if (p.has("helmert")) {
    select.value = CUSTOM;
    $("helmert").value = p.get("helmert");
  } else if (p.has("transformation")) {
    const code = /^(?:epsg:)?(\d+)$/i.exec(p.get("transformation").trim());
    if (code) {
      if (![...select.options].some((o) => o.value === code[1])) fillListNow(allRows);
      select.value = code[1];
    }
  }
  const input = p.get("input");
  if (input) (input.startsWith("geo") ? $("input-geo") : $("input-grid")).checked = true;
  if (!crs) {
    $("reverse").checked = p.get("reverse") === "1";
    $("strict").checked = p.get("strict") === "1";
  }
  if (p.has("points")) pointsBox.value = p.get("points").split("|").join("\n");
  showAbout();
  showMode();
  return p.has("points");
}

// Results, table, plot and download of one conversion.
async function convert() {
  const started = performance.now();
  if (byCrs()) return convertCrs(started);
  const grid = form.input.value === "grid";
  let t;
  try {
    t = await chosenTransformation();
  } catch (e) {
    message.textContent = `Cannot convert: ${e.message.replace(/^tessaloc: /, "")}`;
    return;
  }
  const rows = parsePoints(pointsBox.value, grid);
  const good = rows.filter((r) => r.values);
  const column = (k) => Float64Array.from(good, (r) => r.values[k]);
  const result = grid
    ? t.fromGrid(column(0), column(1), Int32Array.from(good, (r) => r.values[2]), column(3))
    : t.fromGeographic(column(0), column(1), column(2));
  good.forEach((r, i) => {
    r.index = i;
    r.status = result.status[i];
    if (!result.ok(i)) r.error = result.reason(i);
    else if (result.status[i] !== 0) r.note = result.reason(i);
  });
  const lines = ["easting,northing,zone,longitude,latitude,height,error"];
  const all = [];
  rows.forEach((r) => {
    let cells;
    if (r.error === undefined) {
      const i = r.index;
      cells = [fixed(result.easting[i], 4), fixed(result.northing[i], 4), String(result.zone[i]),
        fixed(result.longitude[i], 9), fixed(result.latitude[i], 9), fixed(result.height[i], 4), r.note ?? ""];
    } else {
      cells = ["", "", "", "", "", "", r.error];
    }
    lines.push(cells.map(csvField).join(","));
    all.push(cells);
  });
  const failed = rows.filter((r) => r.error !== undefined).length;
  table = { rows, cells: all, page: 0, columns: lines[0].split(","),
    summary: `${rows.length} points, ${rows.length - failed} converted, ${failed} failed` +
      ` — ${t.epsg ? `EPSG:${t.epsg.code}${t.epsg.reversed ? " reversed" : ""}` : "custom shift"}, ${grid ? "grid" : "geographic"} input` };
  showPage(0);
  const raw = [];
  const xs = cosineOfMean(good.filter((r) => result.ok(r.index)).map((r) =>
    grid ? result.latitude[r.index] : r.values[1]));
  for (const r of good) {
    const i = r.index;
    if (!result.ok(i)) continue;
    if (grid) {
      const same = result.zone[i] === r.values[2];
      raw.push([result.longitude[i], result.latitude[i],
        same ? (result.easting[i] - r.values[0]) / METRES_PER_DEGREE / xs : NaN,
        same ? (result.northing[i] - r.values[1]) / METRES_PER_DEGREE : NaN]);
    } else {
      raw.push([r.values[0], r.values[1], result.longitude[i] - r.values[0], result.latitude[i] - r.values[1]]);
    }
  }
  plot(raw, xs, `${grid ? "converted" : "input"} longitude and latitude`);
  await finish(started, lines, `tessaloc-${t.epsg ? t.epsg.code : "custom"}.csv`, rows.length);
}

// The CRS conversion: the command's columns (the target's two axes,
// height, transformation, status, error) and its reasons.
async function convertCrs(started) {
  let t;
  try {
    t = await chosenTransformer();
  } catch (e) {
    message.textContent = `Cannot convert: ${e.message.replace(/^tessaloc: /, "")}`;
    return;
  }
  const source = crsByCode(t.sourceCrs.code), target = crsByCode(t.targetCrs.code);
  const rows = parsePoints(pointsBox.value, false, t.axes.source);
  const good = rows.filter((r) => r.values);
  const column = (k) => Float64Array.from(good, (r) => r.values[k]);
  const result = t.convert(column(0), column(1), column(2));
  t.destroy();
  good.forEach((r, i) => {
    r.index = i;
    if (!result.ok(i)) r.error = result.reason(i);
    else if (result.status[i] !== 0) r.note = result.reason(i);
  });
  const decimals = target.kind === "projected" ? 4 : 9;
  const lines = [[...t.axes.target, "height", "transformation", "status", "error"].join(",")];
  const all = [];
  const codes = new Set();
  for (const r of rows) {
    let cells;
    if (r.error === undefined) {
      const i = r.index;
      codes.add(result.transformation[i]);
      cells = [fixed(result.x[i], decimals), fixed(result.y[i], decimals), fixed(result.z[i], 4),
        String(result.transformation[i]), r.note ?? "", ""];
    } else {
      cells = ["", "", "", "", "", r.error];
    }
    lines.push(cells.map(csvField).join(","));
    all.push(cells);
  }
  const failed = rows.filter((r) => r.error !== undefined).length;
  const used = [...codes].sort((a, b) => a - b).map((c) => (c === 0 ? "none" : `EPSG:${c}`));
  table = { rows, cells: all, page: 0, columns: lines[0].split(","),
    summary: `${rows.length} points, ${rows.length - failed} converted, ${failed} failed` +
      ` — EPSG:${source.code} to EPSG:${target.code}${used.length ? `, transformations used: ${used.join(", ")}` : ""}` };
  showPage(0);
  // The plot: the target's positions (longitude and latitude, or easting
  // and northing in units of 111.32 km), each point's shift where both CRSs
  // are of one kind.
  const ix = t.axes.target[0] === "latitude" || t.axes.target[0] === "northing" ? 1 : 0;
  const jx = t.axes.source[0] === "latitude" || t.axes.source[0] === "northing" ? 1 : 0;
  const projected = target.kind === "projected";
  const unit = projected ? METRES_PER_DEGREE : 1;
  const alike = projected === (source.kind === "projected");
  const ok = good.filter((r) => result.ok(r.index));
  const xs = projected ? 1 : cosineOfMean(ok.map((r) => (ix ? result.x : result.y)[r.index]));
  const raw = ok.map((r) => {
    const i = r.index;
    const out = ix ? [result.y[i], result.x[i]] : [result.x[i], result.y[i]];
    const inp = jx ? [r.values[1], r.values[0]] : [r.values[0], r.values[1]];
    return [out[0] / unit, out[1] / unit, alike ? (out[0] - inp[0]) / unit : NaN,
      alike ? (out[1] - inp[1]) / unit : NaN];
  });
  plot(raw, xs, `EPSG:${target.code} ${projected ? "easting and northing" : "longitude and latitude"}`);
  await finish(started, lines, `tessaloc-${source.code}-to-${target.code}.csv`, rows.length);
}

// The cosine of the mean latitude (at least 0.01), which shrinks longitude
// in the plot so that a degree of either is about as long.
function cosineOfMean(latitudes) {
  if (latitudes.length === 0) return 1;
  const mean = latitudes.reduce((s, v) => s + v, 0) / latitudes.length;
  return Math.max(Math.cos(mean * Math.PI / 180), 0.01);
}

async function finish(started, lines, name, count) {
  last = { csv: lines.join("\n") + "\n", name };
  $("download").disabled = false;
  const link = fragment();
  $("link").href = link;
  if (location.hash !== link) history.replaceState(null, "", link);
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const ms = performance.now() - started;
  document.body.dataset.convertMs = ms.toFixed(1);
  document.body.dataset.converted = String(count);
  message.textContent = `${count} points converted in ${ms.toFixed(1)} ms.`;
}

// One page of the table, and the buttons to the others.
function showPage(page) {
  const pages = Math.max(1, Math.ceil(table.rows.length / PAGE));
  table.page = Math.min(Math.max(page, 0), pages - 1);
  const begin = table.page * PAGE, end = Math.min(begin + PAGE, table.rows.length);
  const html = [];
  // The status and error columns hold words, left-aligned.
  const texts = new Set(table.columns.flatMap((c, j) => (c === "status" || c === "error" ? [j] : [])));
  document.querySelector("#results thead tr").innerHTML = ['<th scope="col">#</th>',
    ...table.columns.map((c, j) => `<th scope="col"${texts.has(j) ? ' class="reason"' : ""}>${escapeHtml(c)}</th>`)].join("");
  for (let k = begin; k < end; k++) {
    const r = table.rows[k];
    const cls = r.error !== undefined ? ' class="failed"' : r.note ? ' class="note"' : "";
    html.push(`<tr${cls}><th scope="row" title="line ${r.line}">${k + 1}</th>` +
      table.cells[k].map((c, j) => `<td${texts.has(j) ? ' class="text"' : ""}>${escapeHtml(c)}</td>`).join("") + "</tr>");
  }
  document.querySelector("#results tbody").innerHTML = html.join("");
  $("caption").textContent = `${table.summary}${pages > 1 ? `; rows ${begin + 1} to ${end}` : ""}.`;
  $("pages").hidden = pages <= 1;
  $("page-info").textContent = `Page ${table.page + 1} of ${pages}`;
  $("previous").disabled = table.page === 0;
  $("next").disabled = table.page === pages - 1;
}

// Positions as dots and each point's shift as an arrow, scaled so that it
// shows. raw: [x, y, dx, dy] in degrees (x of longitude, shrunk by xs in the
// plot, the cosine of the mean latitude, so that a degree of either is
// about 111.32 km), the arrow NaN where there is none. In transformation
// mode grid input is placed at its converted position, its arrow the change
// of easting and northing (none where the zone changed), and geographic
// input at its input position, its arrow the change of longitude and
// latitude; in CRS mode at the target's position.
const METRES_PER_DEGREE = 111320;
function plot(raw, xs, where) {
  const box = $("plot");
  if (raw.length === 0) {
    box.innerHTML = "<p>No converted point to plot.</p>";
    return;
  }
  const points = raw;
  const X = (p) => p[0] * xs, Y = (p) => p[1];
  let [x0, x1, y0, y1] = [Infinity, -Infinity, Infinity, -Infinity];
  for (const p of points) {
    x0 = Math.min(x0, X(p)); x1 = Math.max(x1, X(p));
    y0 = Math.min(y0, Y(p)); y1 = Math.max(y1, Y(p));
  }
  const lengths = points.map((p) => Math.hypot(p[2] * xs, p[3])).filter(Number.isFinite).sort((a, b) => a - b);
  const median = lengths.length ? lengths[lengths.length >> 1] : 0;
  let span = Math.max(x1 - x0, y1 - y0);
  if (!(span > 0)) span = median > 0 ? median * 40 : 1;
  // Arrows about a tenth of the plot, at a scale of 1, 2 or 5 times a power of ten.
  let scale = 1;
  if (median > 0) {
    const want = (span * 0.1) / median;
    const power = 10 ** Math.floor(Math.log10(want));
    scale = [1, 2, 5, 10].map((m) => m * power).filter((s) => s <= want).pop() ?? power;
  }
  const pad = span * 0.15;
  const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, half = span / 2 + pad;
  const W = 600;
  const sx = (x) => ((x - (cx - half)) / (2 * half)) * W;
  const sy = (y) => W - ((y - (cy - half)) / (2 * half)) * W;
  // All dots in one path and all arrows in another: a thousand elements of
  // their own took several times as long to draw.
  const dots = [], arrows = [];
  for (const p of points) {
    const x = sx(X(p)), y = sy(Y(p));
    dots.push(`M${(x - 3).toFixed(1)} ${y.toFixed(1)}a3 3 0 1 0 6 0a3 3 0 1 0-6 0`);
    if (!Number.isFinite(p[2]) || !(median > 0)) continue;
    const ex = sx(X(p) + p[2] * xs * scale), ey = sy(Y(p) + p[3] * scale);
    const length = Math.hypot(ex - x, ey - y);
    if (!(length > 0)) continue;
    // The head: 7 px back along the arrow, 3.5 px to either side.
    const ux = (ex - x) / length, uy = (ey - y) / length, h = Math.min(7, length);
    const bx = ex - ux * h, by = ey - uy * h;
    arrows.push(`M${x.toFixed(1)} ${y.toFixed(1)}L${ex.toFixed(1)} ${ey.toFixed(1)}` +
      `M${(bx - uy * 3.5).toFixed(1)} ${(by + ux * 3.5).toFixed(1)}L${ex.toFixed(1)} ${ey.toFixed(1)}` +
      `L${(bx + uy * 3.5).toFixed(1)} ${(by - ux * 3.5).toFixed(1)}`);
  }
  const shift = median * METRES_PER_DEGREE;
  const label = `${points.length} points (${where}); ` +
    `arrows: the shift × ${scale.toLocaleString("en")}, median ${shift < 1 ? shift.toFixed(3) : shift.toFixed(1)} m`;
  box.innerHTML = `<svg viewBox="0 0 ${W} ${W}" role="img" aria-label="${escapeHtml(label)}">` +
    `<rect x="0" y="0" width="${W}" height="${W}" class="frame"/>` +
    `<path class="dots" d="${dots.join("")}"/><path class="arrows" d="${arrows.join("")}"/></svg>` +
    `<p class="legend">${escapeHtml(label)}.</p>`;
}

function download() {
  if (last === null) return;
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([last.csv], { type: "text/csv" }));
  a.download = last.name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

async function readFile(file) {
  if (file.size > 64 * 1024 * 1024) {
    message.textContent = `${file.name} is larger than 64 MiB; convert it with the tessaloc command.`;
    return;
  }
  pointsBox.value = await file.text();
  message.textContent = `Read ${file.name}.`;
}

async function start() {
  // The custom shift's field, after the list.
  const custom = document.createElement("div");
  custom.id = "custom";
  custom.className = "row";
  custom.hidden = true;
  custom.innerHTML = `<label for="helmert">Custom shift: src_a, src_rf, dst_a, dst_rf (m, 1/f), tx, ty, tz (m), rx, ry, rz (arc-seconds, coordinate frame), scale (ppm)</label>
    <input id="helmert" type="text" inputmode="decimal" spellcheck="false" value="6378160,298.25,6378137,298.257222101,-117.808,-51.536,137.784,-0.303,-0.446,-0.234,-0.29">`;
  select.closest(".row").after(custom);
  try {
    // The modules gzipped: a third of the bytes from a server that
    // compresses nothing (scripts/build-wasm.sh writes them); as they are
    // in a browser that cannot unpack gzip.
    const packed = typeof DecompressionStream === "function" ? ".gz" : "";
    await load({ url: new URL(`./tessaloc.wasm${packed}`, import.meta.url),
      simdUrl: new URL(`./tessaloc-simd.wasm${packed}`, import.meta.url) });
    allRows = await transformations();
    allCrs = await crsList();
    $("epsg-version").textContent = await epsgVersion();
    $("build").textContent = `WebAssembly module: ${await variant()}.`;
  } catch (e) {
    message.textContent = `The converter could not start: ${e.message}`;
    return;
  }
  fillListNow(allRows);
  fillCrsListNow("source", allCrs);
  fillCrsListNow("target", allCrs);
  $("source-crs").value = "20255";
  $("target-crs").value = "28355";
  if (allRows.some((r) => r.code === 15979)) select.value = "15979";
  else select.value = CUSTOM;
  showAbout();
  search.addEventListener("input", () => fillList(search.value));
  select.addEventListener("change", showAbout);
  for (const which of ["source", "target"]) {
    $(`${which}-search`).addEventListener("input", () => fillCrsList(which, $(`${which}-search`).value));
    $(`${which}-crs`).addEventListener("change", () => {
      crsAsked[which] = "";
      showCrsAbout();
    });
  }
  $("always-xy").addEventListener("change", showCrsAbout);
  for (const radio of form.querySelectorAll("input[name=mode]")) radio.addEventListener("change", showMode);
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    convert();
  });
  $("download").addEventListener("click", download);
  $("previous").addEventListener("click", () => showPage(table.page - 1));
  $("next").addEventListener("click", () => showPage(table.page + 1));
  $("file").addEventListener("change", () => $("file").files[0] && readFile($("file").files[0]));
  pointsBox.addEventListener("dragover", (e) => {
    e.preventDefault();
    pointsBox.classList.add("drop");
  });
  pointsBox.addEventListener("dragleave", () => pointsBox.classList.remove("drop"));
  pointsBox.addEventListener("drop", (e) => {
    e.preventDefault();
    pointsBox.classList.remove("drop");
    const file = e.dataTransfer.files[0];
    if (file) readFile(file);
  });
  window.addEventListener("hashchange", () => {
    if (location.hash !== $("link").getAttribute("href") && readFragment()) convert();
  });
  if (readFragment()) await convert();
  else pointsBox.value = "273628.679,5796305.617,55,11.949";
  document.body.dataset.ready = "1";
}

start();
