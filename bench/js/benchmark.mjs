// The npm package's speed in Node, beside its peer and the native engine,
// in one run: a million AGD66 grid points (zone 55) to GDA94 with
// EPSG:15979's parameters, through
//   - tessaloc, SIMD128 and scalar modules (each in a child process, the
//     module being loaded once a process),
//   - proj4 (npm, for this benchmark only): the same shift in its
//     position-vector convention (rotations' signs flipped), with heights,
//   - the native libTessalocArray on one thread (js/'s reference program),
//     its widest kernel and its scalar one.
// Pin the run to one core:  taskset -c 2 node bench/js/benchmark.mjs [native-build-dir] [points]
// (cd bench/js && npm ci first, for proj4.) Prints the fastest, median and
// slowest of five runs of each, in ns a point, and the ratios of the fastest.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const RUNS = 5;
// EPSG:15979 (AGD66 to GDA94 (12)): ANS to GRS80, coordinate frame.
const SHIFT = [6378160.0, 298.25, 6378137.0, 298.257222101,
  -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29];

function points(count) {
  // A fixed grid of points over zone 55 of Australia (Victoria to north
  // Queensland), with heights: the same for every engine.
  const e = new Float64Array(count), n = new Float64Array(count), h = new Float64Array(count);
  const side = Math.ceil(Math.sqrt(count));
  for (let i = 0; i < count; i++) {
    e[i] = 200000 + (i % side) * (600000 / side);
    n[i] = 5600000 + Math.floor(i / side) * (3200000 / side);
    h[i] = (i * 37) % 1500;
  }
  return { e, n, h };
}

// A point in the middle of the grid, far from the zone's edges.
function sampleIndex(count) {
  const side = Math.ceil(Math.sqrt(count));
  return Math.floor(side / 2) * side + Math.floor(side / 2);
}

function spread(ns) {
  const s = [...ns].sort((a, b) => a - b);
  return { best: s[0], median: s[s.length >> 1], worst: s[s.length - 1] };
}

// One engine's runs in this process: ns a point of each.
async function timeTessaloc(simd, count) {
  const { Transformation, load, variant } = await import(join(root, "js", "tessaloc.js"));
  await load({ simd });
  const t = await Transformation.fromHelmert({ source: { a: SHIFT[0], rf: SHIFT[1] },
    target: { a: SHIFT[2], rf: SHIFT[3] }, helmert: SHIFT.slice(4) });
  const p = points(count);
  // Untimed: compiles and warms, and makes the result arrays, which every
  // run then refills (as the native program refills its own).
  const r = t.fromGrid(p.e, p.n, 55, p.h);
  const ns = [];
  for (let k = 0; k < RUNS; k++) {
    const t0 = performance.now();
    t.fromGrid(p.e, p.n, 55, p.h, { into: r });
    ns.push(((performance.now() - t0) * 1e6) / count);
  }
  const fresh = [];
  for (let k = 0; k < RUNS; k++) {
    const t0 = performance.now();
    t.fromGrid(p.e, p.n, 55, p.h);
    fresh.push(((performance.now() - t0) * 1e6) / count);
  }
  const i = sampleIndex(count);
  return { variant: await variant(), ns, fresh, sample: [r.easting[i], r.northing[i], r.height[i]] };
}

async function timeProj4(count) {
  const { default: proj4 } = await import(join(here, "node_modules", "proj4", "dist", "proj4-src.js"));
  const version = JSON.parse(readFileSync(join(here, "node_modules", "proj4", "package.json"))).version;
  // towgs84 takes position-vector rotations: EPSG:15979's coordinate-frame
  // rotations with their signs flipped.
  const [tx, ty, tz, rx, ry, rz, s] = SHIFT.slice(4);
  const from = `+proj=utm +zone=55 +south +ellps=aust_SA +towgs84=${tx},${ty},${tz},${-rx},${-ry},${-rz},${s} +units=m +no_defs`;
  const to = "+proj=utm +zone=55 +south +ellps=GRS80 +towgs84=0,0,0 +units=m +no_defs";
  const c = proj4(from, to);
  const p = points(count);
  const out = new Float64Array(3 * count);
  const run = () => {
    for (let i = 0; i < count; i++) {
      const q = c.forward([p.e[i], p.n[i], p.h[i]]);
      out[3 * i] = q[0];
      out[3 * i + 1] = q[1];
      out[3 * i + 2] = q[2];
    }
  };
  run();
  const ns = [];
  for (let k = 0; k < RUNS; k++) {
    const t0 = performance.now();
    run();
    ns.push(((performance.now() - t0) * 1e6) / count);
  }
  const i = sampleIndex(count);
  return { version, ns, sample: [out[3 * i], out[3 * i + 1], out[3 * i + 2]] };
}

function timeNative(build, isa, count) {
  const program = join(build, "js", "tessaloc_js_reference");
  const p = points(count);
  const dir = mkdtempSync(join(tmpdir(), "tessaloc-bench-"));
  try {
    const input = join(dir, "in");
    const zero = new Float64Array(count);
    writeFileSync(input, Buffer.concat([new Uint32Array([count, 0]), new Float64Array([...SHIFT, NaN, NaN, NaN, NaN]),
      zero, zero, p.e, p.n, new Int32Array(count).fill(55), p.h].map((a) => Buffer.from(a.buffer))));
    const ns = [];
    for (let k = 0; k < RUNS; k++) {
      const env = { ...process.env };
      if (isa) env.TESSALOC_ARRAY_ISA = isa;
      else delete env.TESSALOC_ARRAY_ISA;
      ns.push(Number(execFileSync(program, [input, join(dir, "out"), "1"], { env }).toString()));
    }
    return { ns };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === "--child") {
    const r = await timeTessaloc(args[1] === "simd", Number(args[2]));
    process.stdout.write(JSON.stringify(r));
    return;
  }
  const build = resolve(args[0] ?? join(root, "build"));
  const count = Number(args[1] ?? 1000000);
  const child = (kind) => {
    const r = spawnSync(process.execPath, [fileURLToPath(import.meta.url), "--child", kind, String(count)]);
    if (r.status !== 0) throw new Error(r.stderr.toString());
    return JSON.parse(r.stdout);
  };
  const simd = child("simd");
  const scalar = child("scalar");
  const proj = await timeProj4(count);
  const nativeWidest = timeNative(build, null, count);
  const nativeScalar = timeNative(build, "scalar", count);
  // The narrower native kernels where this processor has them (the engine
  // falls back to its widest otherwise, so a repeat of the widest's figure
  // means the kernel is not there).
  const nativeAvx2 = timeNative(build, "avx2", count);
  const nativeSse2 = timeNative(build, "sse2", count);
  const affinity = spawnSync("taskset", ["-pc", String(process.pid)]).stdout?.toString().trim() ?? "";
  console.log(`${count} AGD66 grid points to GDA94 (EPSG:15979's parameters), ${RUNS} runs each`);
  console.log(`machine: ${cpus()[0].model}, ${cpus().length} processors visible; ${affinity}`);
  console.log(`Node ${process.version}, proj4 ${proj.version}`);
  const rows = [
    [`tessaloc (${simd.variant})`, simd.ns], [`tessaloc (${scalar.variant})`, scalar.ns],
    [`tessaloc (${simd.variant}), new result arrays`, simd.fresh],
    ["proj4 forward([x, y, z])", proj.ns], ["native engine, widest kernel, 1 thread", nativeWidest.ns],
    ["native engine, avx2 kernel, 1 thread", nativeAvx2.ns],
    ["native engine, sse2 kernel, 1 thread", nativeSse2.ns],
    ["native engine, scalar kernel, 1 thread", nativeScalar.ns],
  ];
  console.log("engine                                      ns a point: fastest  median  slowest");
  for (const [name, ns] of rows) {
    const s = spread(ns);
    console.log(`${name.padEnd(44)}${s.best.toFixed(1).padStart(20)}${s.median.toFixed(1).padStart(8)}${s.worst.toFixed(1).padStart(9)}`);
  }
  const best = (ns) => spread(ns).best;
  console.log(`tessaloc (${simd.variant}) against proj4: ${(best(proj.ns) / best(simd.ns)).toFixed(2)} x the throughput (goal >= 10)`);
  console.log(`tessaloc (${simd.variant}) against the native engine's one thread: ${(best(simd.ns) / best(nativeWidest.ns)).toFixed(2)} x the time (goal <= 3)`);
  console.log(`tessaloc (${simd.variant}) against the native avx2 kernel: ${(best(simd.ns) / best(nativeAvx2.ns)).toFixed(2)} x the time`);
  console.log(`tessaloc (${simd.variant}) against the native sse2 kernel (two lanes, as SIMD128): ${(best(simd.ns) / best(nativeSse2.ns)).toFixed(2)} x the time`);
  console.log(`tessaloc (${simd.variant}) against the native scalar kernel: ${(best(simd.ns) / best(nativeScalar.ns)).toFixed(2)} x the time`);
  console.log(`SIMD128 module against the scalar module: ${(best(scalar.ns) / best(simd.ns)).toFixed(2)} x the speed`);
  const d = simd.sample.map((v, i) => v - proj.sample[i]);
  console.log(`mid-grid point: tessaloc E ${simd.sample[0].toFixed(4)} N ${simd.sample[1].toFixed(4)} h ${simd.sample[2].toFixed(4)}; ` +
    `proj4 differs by ${d.map((x) => x.toExponential(2)).join(", ")} m`);
}

main().catch((e) => {
  console.error(e.stack ?? String(e));
  process.exitCode = 1;
});
