// The package's interface: EPSG look-up and listing against the tessaloc
// command, statuses with the library's reasons, the inputs it takes and
// refuses, and the package as npm packs it, installed into an empty folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import {
  Transformation, crsListCsv, ellipsoids, epsgVersion, statusText, transformations,
  transformationsCsv,
} from "../tessaloc.js";
import { build, required, root, run } from "./support.js";

const command = () => required(join(build, "tools", "tessaloc"), "the tessaloc command");

// Flinders Peak (Victoria) on AGD66's grid, and its published GDA94 grid
// position (MGA zone 55, E 273741.297 N 5796489.777; Geoscience Australia,
// GDA Technical Manual, the worked example of the national transformation).
const FLINDERS = { easting: 273628.679, northing: 5796305.617, zone: 55, height: 11.949 };
const FLINDERS_GDA94 = { easting: 273741.297, northing: 5796489.777 };

test("EPSG:15979 moves Flinders Peak to its published GDA94 position within 2 mm, with the command's digits", async () => {
  for (const code of [15979, "15979", "EPSG:15979", " epsg:15979 "]) {
    const t = await Transformation.fromEpsg(code);
    const r = t.fromGrid(FLINDERS.easting, FLINDERS.northing, FLINDERS.zone, FLINDERS.height);
    assert.equal(r.status[0], 0);
    assert.equal(r.reason(0), "converted");
    assert.ok(Math.abs(r.easting[0] - FLINDERS_GDA94.easting) < 0.002, `easting ${r.easting[0]}`);
    assert.ok(Math.abs(r.northing[0] - FLINDERS_GDA94.northing) < 0.002, `northing ${r.northing[0]}`);
    assert.equal(r.zone[0], 55);
  }
  const t = await Transformation.fromEpsg(15979);
  const r = t.fromGrid([FLINDERS.easting], [FLINDERS.northing], [FLINDERS.zone], [FLINDERS.height]);
  const out = run(command(), ["--transformation", "EPSG:15979", "--input", "grid", "--output", "all"],
    `${FLINDERS.easting},${FLINDERS.northing},${FLINDERS.zone},${FLINDERS.height}\n`).toString();
  const f = out.trim().split("\n")[1].split(",");
  assert.deepEqual([f[0], f[1], f[2], f[3], f[4], f[11]], [r.easting[0].toFixed(4), r.northing[0].toFixed(4),
    String(r.zone[0]), r.longitude[0].toFixed(9), r.latitude[0].toFixed(9), r.height[0].toFixed(4)]);
});

test("fromHelmert with the table's ellipsoid names gives EPSG:15979's bits; reverse() comes back and shows the ellipsoids swapped", async () => {
  const epsg = await Transformation.fromEpsg(15979);
  const own = await Transformation.fromHelmert({ source: "ANS", target: "grs80",
    helmert: epsg.shift.helmert });
  const a = epsg.fromGrid(FLINDERS.easting, FLINDERS.northing, 55, FLINDERS.height);
  const b = own.fromGrid(FLINDERS.easting, FLINDERS.northing, 55, FLINDERS.height);
  for (const k of ["longitude", "latitude", "height", "easting", "northing"]) assert.equal(b[k][0], a[k][0], k);
  const back = epsg.reverse().fromGrid(a.easting, a.northing, a.zone, a.height);
  assert.ok(Math.abs(back.easting[0] - FLINDERS.easting) < 1e-3);
  assert.ok(Math.abs(back.northing[0] - FLINDERS.northing) < 1e-3);
  const reversed = await Transformation.fromEpsg(15979, { reverse: true });
  assert.deepEqual(reversed.shift, epsg.reverse().shift);
  assert.equal(reversed.epsg.reversed, true);
  // As pyproj shows a transformer from GDA94 to AGD66 that runs EPSG:15979:
  // the ellipsoids the points are on swapped, the forward parameters.
  assert.equal(reversed.inverse, true);
  assert.equal(epsg.inverse, false);
  assert.deepEqual(reversed.shift, { source: epsg.shift.target, target: epsg.shift.source,
    helmert: epsg.shift.helmert });
  assert.deepEqual(reversed.area, epsg.area);
  const twice = epsg.reverse().reverse();
  assert.equal(twice.inverse, false);
  assert.deepEqual([twice.shift, twice.area, twice.epsg.reversed], [epsg.shift, epsg.area, false]);
});

// The word sets every host's listing test shares (tests/data/listing-cases.csv:
// case,listing,words with '|' between the words; no field holds a comma or a
// quote).
function listingCases(listing) {
  const [, ...lines] = readFileSync(join(root, "tests", "data", "listing-cases.csv"), "utf8").trim().split("\n");
  return lines.map((line) => line.split(",")).filter((f) => f[1] === listing)
    .map(([name, , words]) => ({ name, words: words === "" ? [] : words.split("|") }));
}

test("the listing equals the command's --list-transformations for the same words", async () => {
  const cases = listingCases("transformations");
  assert.ok(cases.length >= 5);
  for (const { name, words } of cases) {
    const expected = run(command(), ["--list-transformations", ...words]).toString();
    assert.equal(await transformationsCsv(words), expected, name);
  }
  // Words no field can hold (a NUL; a lone surrogate, sent as U+FFFD) match nothing.
  assert.ok((await transformations(["agd66"])).length > 0);
  for (const word of ["agd\0", "agd\ud800", "\0"]) assert.deepEqual(await transformations([word]), [], JSON.stringify(word));
  await assert.rejects(transformations([66]), /words are strings/);
  const rows = await transformations("agd66 gda94");
  assert.ok(rows.some((r) => r.code === 15979 && r.method === 9607 && r.accuracy === "3.0"));
  assert.match(await epsgVersion(), /^v\d+\.\d+$/);
  const names = (await ellipsoids()).map((e) => e.name);
  assert.ok(names.includes("GRS80") && names.includes("ANS"));
});

test("the CRS listing equals the command's --list-crs for the same words", async () => {
  const cases = listingCases("crs");
  assert.ok(cases.length >= 3);
  for (const { name, words } of cases) {
    assert.equal(await crsListCsv(words), run(command(), ["--list-crs", ...words]).toString(), name);
  }
});

test("codes the table does not carry, refuses or deprecates are errors that say why", async () => {
  await assert.rejects(Transformation.fromEpsg(99999999), /EPSG:99999999 is not in the table/);
  await assert.rejects(Transformation.fromEpsg("EPSG:15979x"), /not an EPSG code/);
  await assert.rejects(Transformation.fromEpsg(1086), /deprecated/);
  await assert.rejects(Transformation.fromEpsg(1068), /unsupported: method 9613 NADCON/);
  await assert.rejects(Transformation.fromHelmert({ source: "nowhere", target: "GRS80", helmert: [0, 0, 0, 0, 0, 0, 0] }),
    /unknown source ellipsoid/);
  await assert.rejects(Transformation.fromHelmert({ source: { a: 6378137, rf: 0 }, target: "GRS80",
    helmert: [0, 0, 0, 0, 0, 0, 0] }), new RegExp(await statusText(64)));
  await assert.rejects(Transformation.fromHelmert({ source: "GRS80", target: "GRS80", helmert: [0, 0, 0] }),
    /seven numbers/);
});

// Each row: a point the library refuses, and the command's error text for
// it (the command names the transformation after the area's reason).
const REFUSED = [
  { grid: [340000, 5800000, 77], reason: "zone outside 1..76" },
  { grid: [-1, 5800000, 55], reason: "easting outside 0..1000000 m" },
  { grid: [340000, -5, 55], reason: "northing outside 0..20000000 m" },
  { grid: [1000000.5, -5, 77], reason: "zone outside 1..76" },
  { geo: [361, -30], reason: "longitude outside -180..360" },
  { geo: [144, -91], reason: "latitude outside -90..90" },
  { geo: [-70, -33], reason: "outside the area of use", strict: true },
];

test("refused points carry the library's reasons, as the command gives them", async () => {
  for (const row of REFUSED) {
    const t = await Transformation.fromEpsg(15979, { strictArea: row.strict === true });
    const r = row.grid ? t.fromGrid(...row.grid) : t.fromGeographic(...row.geo);
    assert.ok(!r.ok(0));
    assert.equal(r.reason(0), row.reason);
    assert.ok(Number.isNaN(r.easting[0]) && Number.isNaN(r.longitude[0]));
    const args = ["--transformation", "EPSG:15979", "--input", row.grid ? "grid" : "geo"];
    if (row.strict) args.push("--strict-area");
    let out;
    try {
      out = execFileSync(command(), args, { input: (row.grid ?? row.geo).join(",") + "\n", stdio: ["pipe", "pipe", "ignore"] });
    } catch (e) {
      out = e.stdout;
    }
    const error = out.toString().trim().split("\n")[1].split(",").pop();
    assert.ok(error.startsWith(row.reason), `command: ${error}; package: ${r.reason(0)}`);
  }
  // Outside the area without strictArea: converted, with its own status.
  const r = (await Transformation.fromEpsg(15979)).fromGeographic(-70, -33, 0);
  assert.ok(r.ok(0));
  assert.equal(r.status[0], 1);
  assert.ok(Number.isFinite(r.easting[0]));
});

test("numbers, typed arrays and plain arrays mix; lengths and zones are checked", async () => {
  const t = await Transformation.fromEpsg(15979);
  const a = t.fromGrid(new Float64Array([273628.679, 320000]), [5796305.617, 5813000], 55, 11.949);
  const b = t.fromGrid([273628.679, 320000], new Float64Array([5796305.617, 5813000]), new Int32Array([55, 55]), [11.949, 11.949]);
  assert.deepEqual(a.easting, b.easting);
  assert.deepEqual(a.height, b.height);
  assert.equal(a.length, 2);
  assert.throws(() => t.fromGrid([1, 2], [1, 2, 3], 55), RangeError);
  assert.throws(() => t.fromGrid(300000, 5800000, 55.5), /not a whole number/);
  assert.throws(() => t.fromGrid(300000, 5800000, [55, 2 ** 31]), /zone\[1\]/);
  assert.throws(() => t.fromGrid("300000", 5800000, 55), TypeError);
  assert.throws(() => t.fromGeographic([144, "x"], -37), /longitude\[1\] is not a number/);
  const none = t.fromGeographic([], []);
  assert.equal(none.length, 0);
});

test("the package as npm packs it installs into an empty folder and runs there", () => {
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-pack-"));
  try {
    const packed = execFileSync("npm", ["pack", "--silent", "--pack-destination", dir],
      { cwd: join(root, "js") }).toString().trim().split("\n").pop();
    const app = join(dir, "app");
    execFileSync("mkdir", ["-p", app]);
    writeFileSync(join(app, "package.json"), '{"name":"app","private":true,"type":"module"}\n');
    execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", join(dir, packed)], { cwd: app, stdio: "ignore" });
    writeFileSync(join(app, "main.js"), `import { Transformation, variant } from "tessaloc";
const t = await Transformation.fromEpsg(15979);
const r = t.fromGrid(${FLINDERS.easting}, ${FLINDERS.northing}, 55, ${FLINDERS.height});
console.log(await variant(), r.easting[0].toFixed(3), r.northing[0].toFixed(3), r.reason(0));
`);
    const out = execFileSync(process.execPath, ["main.js"], { cwd: app }).toString().trim();
    assert.match(out, /^(simd128|scalar) 273741\.297 5796489\.776 converted$/);
    const files = execFileSync("tar", ["tzf", join(dir, packed)]).toString().split("\n").filter(Boolean).sort();
    assert.deepEqual(files, ["package/package.json", "package/tessaloc-simd.wasm", "package/tessaloc.d.ts",
      "package/tessaloc.js", "package/tessaloc.wasm"]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
