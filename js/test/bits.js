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

import { Transformation, load } from "../tessaloc.js";
import {
  EPSG_15979, build, firstDifference, nativeResults, randomPoints, randomShift, unreducedPoints,
  required, run, wasmBuild,
} from "./support.js";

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
      }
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
