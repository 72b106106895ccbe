// The package's CRS interface against the tessaloc command: conversions by
// EPSG CRS code with each point's transformation and reason, the CRS
// listing, the errors, and the shapes transform gives back (pyproj's).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";

import { Transformer, crsInfo, crsList, crsListCsv, crsVersion, statusText } from "../tessaloc.js";
import { build, required, run } from "./support.js";

const command = () => required(join(build, "tools", "tessaloc"), "the tessaloc command");

// Lines of x y [height] and the command's rows for them (columns x, y,
// height, transformation, status, error).
function commandRows(args, lines) {
  const r = spawnSync(command(), args, { input: lines.join("\n") + "\n" });
  const out = r.stdout.toString().trim().split("\n");
  return { header: out[0], rows: out.slice(1).map((l) => l.split(",")) };
}

// Each case: the command's options and the package's, and points in the
// source CRS's order (Flinders Peak on AMG 55; outside the zone; outside
// every area; an easting below 0; Melbourne and Sydney latitude first).
const CASES = [
  { source: 20255, target: 28355, options: {}, args: [],
    points: [[273628.679, 5796305.617, 11.949], [320000, 5813000], [900000, 5796305.617],
      [500000, 3000000, 5], [-5, 5800000], [200000, 7000000, 0]] },
  { source: 20255, target: 28355, options: { strictArea: true }, args: ["--strict-area"],
    points: [[500000, 3000000, 5], [273628.679, 5796305.617]] },
  { source: 20255, target: 28355, options: { transformation: "EPSG:15979" }, args: ["--transformation", "EPSG:15979"],
    points: [[273628.679, 5796305.617, 11.949]] },
  { source: 4202, target: 4283, options: {}, args: [], points: [[-37.8, 144.96, 30], [-33.87, 151.21], [60, 10]] },
  { source: 4202, target: 28355, options: { alwaysXy: true }, args: ["--always-xy"],
    points: [[144.96, -37.8, 30], [151.21, -33.87]] },
  { source: 4939, target: 7843, options: {}, args: [], points: [[-37.8, 144.96, 100]] },
];

test("CRS conversions give the command's digits, transformation codes and reasons", async () => {
  for (const c of CASES) {
    const what = `EPSG:${c.source} to EPSG:${c.target} ${JSON.stringify(c.options)}`;
    const t = await Transformer.fromCrs(`EPSG:${c.source}`, c.target, c.options);
    const r = t.convert(c.points.map((p) => p[0]), c.points.map((p) => p[1]), c.points.map((p) => p[2] ?? 0));
    const expected = commandRows(["--source-crs", `EPSG:${c.source}`, "--target-crs", `EPSG:${c.target}`, ...c.args],
      c.points.map((p) => p.join(" ")));
    const target = await crsInfo(c.target);
    assert.equal(expected.header, `${t.axes.target.join(",")},height,transformation,status,error`, what);
    const decimals = target.kind === "projected" ? 4 : 9;
    expected.rows.forEach((row, i) => {
      const reason = r.status[i] === 0 ? "" : r.reason(i);
      const mine = r.ok(i)
        ? [r.x[i].toFixed(decimals), r.y[i].toFixed(decimals), r.z[i].toFixed(4), String(r.transformation[i]), reason, ""]
        : ["", "", "", "", "", reason];
      assert.deepEqual(mine, row, `${what}, point ${i}`);
    });
    t.destroy();
  }
});

test("transform gives pyproj's shapes: numbers for numbers, arrays for arrays, Infinity where a point fails", async () => {
  const t = await Transformer.fromCrs(20255, "28355");
  const [x, y] = t.transform(273628.679, 5796305.617);
  const r = t.convert(273628.679, 5796305.617);
  assert.equal(typeof x, "number");
  assert.deepEqual([x, y], [r.x[0], r.y[0]]);
  assert.equal(t.transform(273628.679, 5796305.617, 11.949).length, 3);
  const [xs, ys, zs] = t.transform([273628.679, 900000], new Float64Array([5796305.617, 5796305.617]), 7);
  assert.ok(xs instanceof Float64Array && xs.length === 2 && zs[0] === 7);
  assert.deepEqual([xs[1], ys[1], zs[1]], [Infinity, Infinity, Infinity]);
  assert.throws(() => t.transform([273628.679, 900000], 5796305.617, null, { errcheck: true }),
    new RegExp(`point 1: ${await statusText(25)}`));
  assert.ok(t.candidates.some((c) => c.code === 1460 && !c.reversed));
  assert.deepEqual(t.axes, { source: ["easting", "northing"], target: ["easting", "northing"] });
  assert.throws(() => t.convert([1, 2], [1, 2, 3]), RangeError);
  assert.throws(() => t.convert("1", 2), TypeError);
  assert.throws(() => t.convert(1), TypeError);
  const into = t.convert([273628.679, 1], [5796305.617, 1]);
  assert.equal(t.convert([273628.679, 1], [5796305.617, 1], null, { into }), into);
  t.destroy();
  assert.throws(() => t.convert(1, 1), /destroyed/);
  const g = await Transformer.fromCrs(4202, 4283);
  assert.deepEqual(g.axes.source, ["latitude", "longitude"]);
});

test("CRS codes outside the table, and pairs no transformation joins, are errors with the library's reason", async () => {
  await assert.rejects(Transformer.fromCrs("EPSG:1", 28355), /EPSG:1 is not a CRS of the table/);
  await assert.rejects(Transformer.fromCrs("EPSG:x", 28355), /not an EPSG code/);
  await assert.rejects(Transformer.fromCrs(20255, 28355, { transformation: 99999 }), RangeError);
  const r = spawnSync(command(), ["--source-crs", "EPSG:4283", "--target-crs", "EPSG:4148"], { input: "" });
  const reason = r.stderr.toString().split("\n")[0].replace(/^tessaloc: /, "");
  assert.ok(reason.startsWith("no transformation of the table joins"), reason);
  await assert.rejects(Transformer.fromCrs(4283, 4148), (e) => e instanceof RangeError &&
    e.message === `tessaloc: ${reason}`);
});

test("the CRS listing equals the command's --list-crs for the same words", async () => {
  for (const words of [[], ["agd66"], ["UTM", "31N"], ["gda2020", "geographic"], ["Australia", "55"], ["no-such-word"]]) {
    assert.equal(await crsListCsv(words), run(command(), ["--list-crs", ...words]).toString(), `words ${words.join(" ")}`);
  }
  const rows = await crsList("AGD66 AMG");
  assert.ok(rows.every((r) => r.kind === "projected") && rows.some((r) => r.code === 20255 && r.zone === 55));
  assert.equal((await crsInfo("EPSG:28355")).entry, undefined);
  assert.equal((await crsInfo("EPSG:28355")).falseNorthing, 10000000);
  assert.match(await crsVersion(), /^v\d+\.\d+$/);
});
