// The bit-identity tests, run once for each of the package's modules
// (bits-scalar.test.js, bits-simd.test.js): the platforms' result tables
// written by the same program built for WebAssembly, and a million random
// points through the package against the native library.
import assert from "node:assert/strict";
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { WASI } from "node:wasi";

import { Transformation, Transformer, crsInfo, load } from "../tessaloc.js";
import {
  EPSG_15979, build, crsPoints, firstDifference, nativeCrsResults, nativeResults, randomPoints,
  randomShift, reverseCases, unreducedPoints, required, run, wasmBuild,
} from "./support.js";

// The library's request flags: the domain check, the exact inverse.
const CHECK_DOMAIN = 1, INVERSE = 4;
// PROJ's inverse against the library's exact inverse (the shared cases,
// measured 1.6 um in longitude, latitude and height together: the
// closed-form geocentric-to-geographic step's own error), and the grid,
// where the Transverse Mercator series' truncation (1.02 mm in northing,
// docs/accuracy.md) comes in. Negated parameters miss the geographic
// results by 0.5 mm to 7 mm at the rotated codes of the cases.
const GEOGRAPHIC = 2e-6, GRID = 1.05e-3; // m

// A WASI program of the WebAssembly build writing its table into a folder.
async function wasiTable(program, args) {
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-table-"));
  try {
    const wasi = new WASI({ version: "preview1", args: [program, "/out/table.txt", ...args],
      preopens: { "/out": dir }, returnOnExit: true });
    const module = await WebAssembly.compile(readFileSync(required(program, "the WebAssembly table program")));
    const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
    assert.equal(wasi.start(instance), 0, `${program} failed`);
    return readFileSync(join(dir, "table.txt"), "utf8");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function nativeTable(program, args) {
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-table-"));
  try {
    run(required(program, "the native table program"), [join(dir, "table.txt"), ...args]);
    return readFileSync(join(dir, "table.txt"), "utf8");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function sameLines(actual, expected, what) {
  const a = actual.split("\n"), e = expected.split("\n");
  const i = a.findIndex((line, k) => line !== e[k]);
  assert.ok(a.length > 100, `${what}: only ${a.length} lines`);
  assert.equal(i, a.length === e.length ? -1 : i, `${what}: line ${i + 1} differs:\n  wasm   ${a[i]}\n  native ${e[i]}`);
  assert.equal(a.length, e.length, `${what}: line counts differ`);
}

function sameResults(actual, expected, what) {
  for (const key of ["status", "longitude", "latitude", "height", "easting", "northing", "zone"]) {
    const i = firstDifference(actual[key], expected[key]);
    assert.equal(i, -1, `${what}: ${key} of point ${i} differs: ${actual[key][i]} (wasm), ${expected[key][i]} (native)`);
  }
}

export function bitIdentityTests(simd) {
  const kind = simd ? "simd" : "scalar";

  test(`${kind}: the module that runs is the one asked for`, async () => {
    const m = await load({ simd });
    assert.equal(m.variant, simd ? "simd128" : "scalar");
  });

  test(`${kind}: the nine functions' result table equals the native one`, async () => {
    sameLines(await wasiTable(join(wasmBuild, kind, "js", "wasm", "result_table.wasm"), ["20000"]),
      nativeTable(join(build, "tests", "platforms", "result_table"), ["20000"]), "result table");
  });

  test(`${kind}: the array engine's result table equals the native one`, async () => {
    sameLines(await wasiTable(join(wasmBuild, kind, "js", "wasm", "array_table.wasm"), ["400"]),
      nativeTable(join(build, "tests", "platforms", "array_table"), ["400"]), "array table");
  });

  test(`${kind}: a million random points through the package equal the native library's`, async () => {
    await load({ simd });
    const points = randomPoints(1000000, 15979);
    const t = await Transformation.fromHelmert({
      source: { a: EPSG_15979[0], rf: EPSG_15979[1] },
      target: { a: EPSG_15979[2], rf: EPSG_15979[3] }, helmert: EPSG_15979.slice(4) });
    const r = t.convert(points.longitude, points.latitude, points.easting, points.northing,
      points.zone, points.height);
    sameResults(r, nativeResults(points, EPSG_15979, 1), "EPSG:15979's shift");
    assert.ok(r.status.filter((s) => s === 0).length > 800000, "most points converted");
  });

  test(`${kind}: random shifts, each with and without the domain check, equal the native library's`, async () => {
    await load({ simd });
    for (let seed = 1; seed <= 6; seed++) {
      const numbers = randomShift(seed);
      const points = randomPoints(20000 + seed * 7, seed);
      for (const checkDomain of [true, false]) {
        const t = await Transformation.fromHelmert({
          source: { a: numbers[0], rf: numbers[1] }, target: { a: numbers[2], rf: numbers[3] },
          helmert: numbers.slice(4), checkDomain });
        const r = t.convert(points.longitude, points.latitude, points.easting, points.northing,
          points.zone, points.height);
        sameResults(r, nativeResults(points, numbers, checkDomain ? 1 : 0), `shift ${seed}, check ${checkDomain}`);
        // The other way, by the exact inverse of the same shift.
        sameResults(t.reverse().convert(points.longitude, points.latitude, points.easting,
          points.northing, points.zone, points.height),
        nativeResults(points, numbers, (checkDomain ? CHECK_DOMAIN : 0) | INVERSE),
        `shift ${seed} reversed, check ${checkDomain}`);
      }
    }
  });

  test(`${kind}: every reverse is PROJ's inverse and the native library's exact inverse on the shared cases`, async () => {
    await load({ simd });
    const cases = reverseCases();
    assert.ok(cases.length >= 10);
    const deg = Math.PI / 180;
    for (const c of cases) {
      const what = `${c.case} (EPSG:${c.transformation})`;
      const points = {};
      for (const k of ["longitude", "latitude", "easting", "northing", "height"]) {
        points[k] = Float64Array.of(Number(c[k]));
      }
      points.zone = Int32Array.of(Number(c.zone));
      const forward = await Transformation.fromEpsg(c.transformation);
      const n = forward.numbers;
      const native = nativeResults(points, n, CHECK_DOMAIN | INVERSE);
      const byHand = await Transformation.fromHelmert({ source: { a: n[0], rf: n[1] },
        target: { a: n[2], rf: n[3] }, helmert: Array.from(n.subarray(4)) });
      const reverses = {
        "fromEpsg reverse": await Transformation.fromEpsg(c.transformation, { reverse: true, strictArea: true }),
        "reverse()": forward.reverse(),
        "fromHelmert reverse()": byHand.reverse(),
        "reverse() twice, reversed": forward.reverse().reverse().reverse(),
      };
      for (const [how, t] of Object.entries(reverses)) {
        const r = c.input === "grid"
          ? t.fromGrid(points.easting, points.northing, points.zone, points.height)
          : t.fromGeographic(points.longitude, points.latitude, points.height);
        sameResults(r, native, `${what}, ${how}`);
      }
      assert.equal(native.status[0], 0, what);
      const a = n[0], lat0 = Number(c.proj_latitude);
      const east = (((native.longitude[0] - Number(c.proj_longitude)) % 360 + 540) % 360 - 180) *
        deg * a * Math.cos(lat0 * deg);
      const north = (native.latitude[0] - lat0) * deg * a;
      const up = native.height[0] - Number(c.proj_height);
      assert.ok(Math.hypot(east, north, up) <= GEOGRAPHIC, `${what}: ${Math.hypot(east, north, up)} m from PROJ`);
      assert.ok(Math.abs(native.easting[0] - Number(c.proj_easting)) <= GRID, what);
      assert.ok(Math.abs(native.northing[0] - Number(c.proj_northing)) <= GRID, what);
      assert.equal(native.zone[0], Number(c.proj_zone), what);
    }
  });
}

// Angles beyond 16384 radians, reduced by the library's exact fmod before
// its own sine and cosine: the same bits as natively, as everywhere else.
export function unreducedTests(simd) {
  const kind = simd ? "simd" : "scalar";
  test(`${kind}: points with angles beyond 16384 radians equal the native library's`, async () => {
    await load({ simd });
    const points = unreducedPoints();
    const t = await Transformation.fromHelmert({
      source: { a: EPSG_15979[0], rf: EPSG_15979[1] },
      target: { a: EPSG_15979[2], rf: EPSG_15979[3] }, helmert: EPSG_15979.slice(4), checkDomain: false });
    const r = t.convert(points.longitude, points.latitude, points.easting, points.northing,
      points.zone, points.height);
    sameResults(r, nativeResults(points, EPSG_15979, 0), "angles beyond 16384 radians");
  });
}

// CRS pairs with each option: grid to grid per point (AMG to MGA and back,
// five and more candidates), geographic in EPSG's latitude-first order and
// x first, a fixed transformation, strict areas, unchecked zones, ED50 to
// WGS 84 (35 candidates), geographic 3D to 3D (the shifted height), one
// geographic CRS on both sides (no shift), a CRS to itself, and the
// reversed ones.
const CRS_CASES = [
  [20255, 28355, {}], [28355, 20255, {}], [20255, 28355, { transformation: 1460 }],
  [20255, 28355, { unchecked: true }], [20255, 28355, { strictArea: true }],
  [4202, 4283, {}], [4202, 4283, { alwaysXy: true }], [4283, 20255, { strictArea: true }],
  [23031, 32631, {}], [4230, 4326, {}], [4230, 4326, { alwaysXy: true, strictArea: true }],
  [4939, 7843, {}], [7843, 4939, { alwaysXy: true }], [32755, 4326, {}], [4326, 4979, {}],
  [28355, 28355, {}], [28355, 7855, {}], [4277, 32631, { alwaysXy: true }],
];

export function crsBitTests(simd) {
  const kind = simd ? "simd" : "scalar";
  test(`${kind}: CRS conversions, the library's choice of transformation for each point, equal the native library's`, async () => {
    await load({ simd });
    let seed = 100, converted = 0, codes = new Set();
    for (const [source, target, options] of CRS_CASES) {
      const what = `EPSG:${source} to EPSG:${target} ${JSON.stringify(options)}`;
      const t = await Transformer.fromCrs(source, target, options);
      const p = crsPoints(await crsInfo(source), options.alwaysXy === true, 30011, seed++);
      const flags = (options.alwaysXy ? 1 : 0) | (options.strictArea ? 2 : 0) | (options.unchecked ? 4 : 0);
      for (const z of [p.z, null]) {
        const r = t.convert(p.x, p.y, z);
        const n = nativeCrsResults(source, target, options.transformation ?? 0, flags, p.x, p.y, z);
        for (const key of ["status", "transformation", "x", "y", "z"]) {
          const i = firstDifference(r[key], n[key]);
          assert.equal(i, -1, `${what}, ${z ? "heights" : "no heights"}: ${key} of point ${i} differs: ` +
            `${r[key][i]} (wasm), ${n[key][i]} (native); input ${p.x[i]}, ${p.y[i]}`);
        }
        converted += r.status.filter((s) => s < 16).length;
        r.transformation.forEach((c) => codes.add(c));
      }
      t.destroy();
    }
    assert.ok(converted > CRS_CASES.length * 30011, `only ${converted} points converted`);
    assert.ok(codes.size > 12, `only ${codes.size} transformations used`);
  });
}
