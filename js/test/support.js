// What the package's tests share: where the native build is, the native
// reference program, and random points.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, "..", "..");
/** The native build (TESSALOC_BUILD, default build/). */
export const build = resolve(process.env.TESSALOC_BUILD ?? join(root, "build"));
/** The WebAssembly builds (TESSALOC_WASM_BUILD, default build/wasm). */
export const wasmBuild = resolve(process.env.TESSALOC_WASM_BUILD ?? join(build, "wasm"));

export function required(path, what) {
  if (!existsSync(path)) {
    throw new Error(`${path} is missing (${what}); scripts/test-web.sh builds it`);
  }
  return path;
}

/** A program's standard output; throws when it fails. */
export function run(program, args, input) {
  const r = spawnSync(program, args, { input, maxBuffer: 1 << 30 });
  if (r.status !== 0) {
    throw new Error(`${program} ${args.join(" ")} failed (${r.status}): ${r.stderr}`);
  }
  return r.stdout;
}

/** EPSG:15979's numbers (AGD66 to GDA94, coordinate frame), as data/epsg-transformations.csv gives them. */
export const EPSG_15979 = [6378160.0, 298.25, 6378137.0, 298.257222101,
  -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29];

/** A seeded generator of doubles in [0, 1) with 53 random bits (xoshiro128**). */
export function random(seed) {
  let a = seed >>> 0, b = 0x9e3779b9, c = 0x243f6a88, d = 0xb7e15162;
  const next = () => {
    const r = Math.imul(rotl(Math.imul(b, 5), 7), 9) >>> 0;
    const t = b << 9;
    c ^= a; d ^= b; b ^= c; a ^= d; c ^= t; d = rotl(d, 11);
    return r;
  };
  const rotl = (x, k) => (x << k) | (x >>> (32 - k));
  for (let i = 0; i < 16; i++) next();
  return () => ((next() >>> 5) * 67108864 + (next() >>> 6)) / 9007199254740992;
}

/**
 * count points of every kind: grid points in every zone and geographic ones
 * anywhere, with realistic heights, and one in sixteen an edge case (a
 * coordinate zero, i.e. not given, NaN, infinite, just outside the domain,
 * zone 0 or 77, on a zone boundary, at a pole, a grid point within 5 km of a
 * pole, a huge longitude or zone: angles beyond 16384 radians, which the
 * library reduces by an exact fmod before its own sine and cosine).
 */
export function randomPoints(count, seed) {
  const u = random(seed);
  const p = {
    longitude: new Float64Array(count), latitude: new Float64Array(count),
    easting: new Float64Array(count), northing: new Float64Array(count),
    zone: new Int32Array(count), height: new Float64Array(count),
  };
  const odd = [0, NaN, Infinity, -Infinity, -0, 1e-300];
  for (let i = 0; i < count; i++) {
    p.height[i] = -100 + 5100 * u();
    if (i % 2 === 0) {
      p.longitude[i] = -180 + 540 * u();
      p.latitude[i] = -89 + 178 * u();
    } else {
      p.zone[i] = 1 + Math.floor(60 * u());
      p.easting[i] = 160000 + 680000 * u();
      p.northing[i] = 1000000 + 18000000 * u();
    }
    if (u() < 1 / 16) {
      const k = Math.floor(u() * 12);
      const v = odd[Math.floor(u() * odd.length)];
      if (k === 0) p.longitude[i] = v;
      else if (k === 1) p.latitude[i] = v;
      else if (k === 2) p.easting[i] = v;
      else if (k === 3) p.northing[i] = v === 1e-300 ? NaN : v;
      else if (k === 4) p.height[i] = v;
      else if (k === 5) p.zone[i] = [0, 77, -1, 76][Math.floor(u() * 4)];
      else if (k === 6) p.longitude[i] = 6 * Math.floor(u() * 60) - 180;
      else if (k === 7) p.latitude[i] = [90, -90, 90.0000001][Math.floor(u() * 3)];
      else if (k === 8) p.easting[i] = [0, 1000000, -0.001][Math.floor(u() * 3)];
      else if (k === 9) p.northing[i] = u() < 0.5 ? 20001965 - 5000 * u() : -1965 + 5000 * u();
      else if (k === 10) p.longitude[i] = [1e300, -1e10, 20000, 1e17 * u()][Math.floor(u() * 4)];
      else p.zone[i] = [2147483647, -2147483648, 1000000][Math.floor(u() * 3)];
    }
  }
  return p;
}

/**
 * Points whose angles go beyond 16384 radians (a longitude of 1e300, a
 * latitude of 1e300, zone 2147483647, a grid point within a few kilometres
 * of a pole, whose longitude then blows up): the library reduces them by
 * an exact fmod, so they too must have the native bits.
 */
export function unreducedPoints() {
  const lon = [1e300, 20000, -1e10, 0, 0, 0, 0];
  const lat = [-14.8, 1e300, 45, 0, 0, 0, 0];
  const east = [0, 0, 0, 824014.5, 692606.25, 593880.0, 500000];
  const north = [0, 0, 0, 10465210.3, 5e-324, 1, 1e-300];
  const zone = [0, 0, 0, 2147483647, 49, 38, -2147483648];
  return { longitude: Float64Array.from(lon), latitude: Float64Array.from(lat),
    easting: Float64Array.from(east), northing: Float64Array.from(north),
    zone: Int32Array.from(zone), height: new Float64Array(lon.length).fill(10) };
}

/** A random shift: realistic ellipsoids and parameters. */
export function randomShift(seed) {
  const u = random(seed);
  const ellipsoids = [[6378137, 298.257222101], [6378160, 298.25], [6378388, 297],
    [6377397.155, 299.1528128], [6378249.145, 293.465], [6377563.396, 299.3249646]];
  const from = ellipsoids[Math.floor(u() * ellipsoids.length)];
  const to = ellipsoids[Math.floor(u() * ellipsoids.length)];
  return [...from, ...to, -500 + 1000 * u(), -500 + 1000 * u(), -500 + 1000 * u(),
    -5 + 10 * u(), -5 + 10 * u(), -5 + 10 * u(), -25 + 50 * u()];
}

/** The native library's results for points (the reference program). */
export function nativeResults(points, numbers, flags, area = null) {
  const n = points.zone.length;
  const head = new Uint32Array([n, flags]);
  const shift = new Float64Array([...numbers, ...(area ?? [NaN, NaN, NaN, NaN])]);
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-js-"));
  try {
    const input = join(dir, "in"), output = join(dir, "out");
    writeFileSync(input, Buffer.concat([head, shift, points.longitude, points.latitude,
      points.easting, points.northing, points.zone, points.height].map(
      (a) => Buffer.from(a.buffer, a.byteOffset, a.byteLength))));
    run(required(join(build, "js", "tessaloc_js_reference"), "the native reference program"),
      [input, output]);
    const bytes = readFileSync(output);
    const f64 = (k) => new Float64Array(bytes.buffer.slice(bytes.byteOffset + k * 8 * n,
      bytes.byteOffset + (k + 1) * 8 * n));
    return {
      longitude: f64(0), latitude: f64(1), height: f64(2), easting: f64(3), northing: f64(4),
      zone: new Int32Array(bytes.buffer.slice(bytes.byteOffset + 40 * n, bytes.byteOffset + 44 * n)),
      status: new Uint8Array(bytes.buffer.slice(bytes.byteOffset + 44 * n, bytes.byteOffset + 45 * n)),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The rows of a CSV file (RFC 4180 quoting, no quoted line breaks) as objects by the header's names. */
export function readCsv(path) {
  const fields = (line) => {
    const out = [""];
    let quoted = false;
    for (let i = 0; i < line.length; i++) {
      const c = line[i];
      if (quoted && c === '"' && line[i + 1] === '"') {
        out[out.length - 1] += '"';
        i++;
      } else if (c === '"') {
        quoted = !quoted;
      } else if (c === "," && !quoted) {
        out.push("");
      } else {
        out[out.length - 1] += c;
      }
    }
    return out;
  };
  const [header, ...rows] = readFileSync(path, "utf8").split("\n").filter((l) => l !== "").map(fields);
  return rows.map((r) => Object.fromEntries(header.map((name, i) => [name, r[i]])));
}

/**
 * The hosts' shared reverse cases (tests/data/reverse-cases.csv): points on
 * the target datum of an EPSG transformation and PROJ's inverse (+inv) of
 * its Helmert step (scripts/reverse-cases.py).
 */
export const reverseCases = () => readCsv(join(root, "tests", "data", "reverse-cases.csv"));

/** The first index where two arrays differ in their bits, or -1. */
export function firstDifference(a, b) {
  const x = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
  const y = new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
  if (x.length !== y.length) return 0;
  if (Buffer.compare(x, y) === 0) return -1;
  for (let i = 0; i < x.length; i++) {
    if (x[i] !== y[i]) return Math.floor(i / a.BYTES_PER_ELEMENT);
  }
  return -1;
}

/**
 * count points for a CRS conversion from crs (a crsInfo object), in its
 * axis order (EPSG's, or x first with alwaysXy): over its area of use and
 * 3 degrees beyond it (for a projected CRS, eastings of -50 to 1050 km and
 * northings over the area's latitudes), with heights, and one in twelve an
 * edge case (NaN, infinite, 0, -0, 1e300, a height of NaN).
 */
export function crsPoints(crs, alwaysXy, count, seed) {
  const u = random(seed);
  const x = new Float64Array(count), y = new Float64Array(count), z = new Float64Array(count);
  const odd = [NaN, Infinity, -Infinity, 0, -0, 1e300];
  const { west, south, east } = crs.area;
  const span = (east < west ? east + 360 : east) - west;
  for (let i = 0; i < count; i++) {
    const lat = crs.area.south - 3 + (crs.area.north - south + 6) * u();
    let a, b;
    if (crs.kind === "projected") {
      a = -50000 + 1100000 * u();
      b = crs.falseNorthing + lat * 110900;
    } else {
      a = west - 3 + (span + 6) * u();
      if (a > 180) a -= 360;
      b = lat;
    }
    z[i] = -100 + 3100 * u();
    if (u() < 1 / 12) {
      const v = odd[Math.floor(u() * odd.length)];
      const k = Math.floor(u() * 3);
      if (k === 0) a = v;
      else if (k === 1) b = v;
      else z[i] = v;
    }
    if (crs.northFirst && !alwaysXy) [a, b] = [b, a];
    x[i] = a;
    y[i] = b;
  }
  return { x, y, z };
}

/** The native library's CRS conversion of points (the reference program's --crs). */
export function nativeCrsResults(source, target, fixed, flags, x, y, z) {
  const n = x.length;
  const head = new Uint32Array([n, source, target, fixed, flags, z ? 1 : 0]);
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-js-"));
  try {
    const input = join(dir, "in"), output = join(dir, "out");
    writeFileSync(input, Buffer.concat([head, x, y, z ?? new Float64Array(n)].map(
      (a) => Buffer.from(a.buffer, a.byteOffset, a.byteLength))));
    run(required(join(build, "js", "tessaloc_js_reference"), "the native reference program"),
      ["--crs", input, output]);
    const bytes = readFileSync(output);
    const slice = (begin, end) => bytes.buffer.slice(bytes.byteOffset + begin, bytes.byteOffset + end);
    return {
      x: new Float64Array(slice(0, 8 * n)), y: new Float64Array(slice(8 * n, 16 * n)),
      z: new Float64Array(slice(16 * n, 24 * n)),
      transformation: new Int32Array(slice(24 * n, 28 * n)),
      status: new Uint8Array(slice(28 * n, 29 * n)),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
