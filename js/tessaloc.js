// tessaloc - libTessaloc's datum shifts and 6-degree Transverse Mercator grid
// in JavaScript: the library's own C++ compiled to WebAssembly, so that every
// result has the bits the native library gives (strict IEEE double, no fused
// multiply-add). An ES module for Node 18+ and browsers, no dependencies;
// the .wasm files beside this file are read from there, never from the
// network at large.

// Points handed to the module per call: the scratch arrays in its memory
// hold this many (about 5.6 MiB), so memory stays bounded whatever the
// input's length.
const CHUNK = 65536;

// The library's request flags (tessaloc_array.h).
const CHECK_DOMAIN = 1;
const STRICT_AREA = 2;
// The exact inverse of the shift: points on its target datum to its source
// datum.
const INVERSE = 4;
// Statuses below this one are converted points.
const FIRST_FAILURE = 16;

// A module that uses one SIMD128 instruction (i8x16.splat): engines that
// validate it run the SIMD build.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6,
  0, 65, 0, 253, 15, 11,
]);

/** True when this engine runs WebAssembly SIMD128. */
export function simdSupported() {
  return WebAssembly.validate(SIMD_PROBE);
}

const isNode =
  typeof process !== "undefined" && process.versions != null &&
  process.versions.node != null;

// The module's bytes; a URL ending in .gz is a gzip file, unpacked here
// (so that a page served without compression transfers a third as much).
async function moduleBytes(url) {
  const gzip = url.pathname.endsWith(".gz");
  if (isNode && url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    const bytes = await readFile(url);
    if (!gzip) return bytes;
    const { gunzipSync } = await import("node:zlib");
    return gunzipSync(bytes);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`tessaloc: cannot load ${url}: ${response.status}`);
  if (!gzip) return response.arrayBuffer();
  return new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
}

// The few WASI calls the C library may make: an empty environment, output
// only to standard error (an abort message of the C or C++ library, kept
// for the exception), no seeking, and an exit (an abort) as an exception.
const WASI_EBADF = 8;
const WASI_ESPIPE = 70;
function wasiImports(memory) {
  const view = () => new DataView(memory().buffer);
  let written = "";
  return {
    environ_sizes_get(countAt, sizeAt) {
      view().setUint32(countAt, 0, true);
      view().setUint32(sizeAt, 0, true);
      return 0;
    },
    environ_get() {
      return 0;
    },
    fd_write(fd, iovs, count, writtenAt) {
      if (fd !== 1 && fd !== 2) return WASI_EBADF;
      const v = view();
      let total = 0;
      for (let i = 0; i < count; i++) {
        const at = v.getUint32(iovs + 8 * i, true), length = v.getUint32(iovs + 8 * i + 4, true);
        written = (written + new TextDecoder().decode(new Uint8Array(memory().buffer, at, length))).slice(-2000);
        total += length;
      }
      v.setUint32(writtenAt, total, true);
      return 0;
    },
    fd_seek() {
      return WASI_ESPIPE;
    },
    fd_close() {
      return 0;
    },
    proc_exit(code) {
      throw new Error(`tessaloc: the WebAssembly module stopped (exit ${code})${
        written.trim() ? `: ${written.trim()}` : ""}`);
    },
  };
}

class Module {
  constructor(instance, variant) {
    this.x = instance.exports;
    this.variant = variant;
    this.x._initialize();
    // Scratch: inputs, outputs, statuses, and 32 doubles of parameters.
    const bytes = CHUNK * (5 * 8 + 4) * 2 + CHUNK + 32 * 8;
    const base = this.x.tessaloc_js_allocate(bytes);
    if (base === 0) throw new Error("tessaloc: no memory for the WebAssembly module");
    let at = base;
    const take = (size) => {
      const p = at;
      at += size;
      return p;
    };
    this.at = {};
    for (const name of ["longitude", "latitude", "easting", "northing", "height",
      "outLongitude", "outLatitude", "outHeight", "outEasting", "outNorthing"]) {
      this.at[name] = take(CHUNK * 8);
    }
    this.at.numbers = take(32 * 8);
    this.at.zone = take(CHUNK * 4);
    this.at.outZone = take(CHUNK * 4);
    this.at.status = take(CHUNK);
    this.statusTexts = new Map();
  }

  f64(at, count) {
    return new Float64Array(this.x.memory.buffer, at, count);
  }
  i32(at, count) {
    return new Int32Array(this.x.memory.buffer, at, count);
  }
  u8(at, count) {
    return new Uint8Array(this.x.memory.buffer, at, count);
  }
  text(at) {
    const bytes = new Uint8Array(this.x.memory.buffer);
    let end = at;
    while (bytes[end] !== 0) end++;
    return new TextDecoder().decode(bytes.subarray(at, end));
  }
  statusText(code) {
    let text = this.statusTexts.get(code);
    if (text === undefined) {
      text = this.text(this.x.tessaloc_status_text(code));
      this.statusTexts.set(code, text);
    }
    return text;
  }
  // The eleven numbers of a shift into the scratch; its address.
  numbers(values) {
    this.f64(this.at.numbers, values.length).set(values);
    return this.at.numbers;
  }
}

let loading = null;

/**
 * Loads the WebAssembly module once (every call after the first returns the
 * same promise). options.simd: false forces the scalar build; options.url
 * and options.simdUrl place the .wasm files elsewhere than beside this file
 * (a name ending in .gz: the file gzipped).
 */
export function load(options = {}) {
  if (loading === null) {
    loading = (async () => {
      const simd = options.simd !== false && simdSupported();
      const url = simd
        ? options.simdUrl ?? new URL("./tessaloc-simd.wasm", import.meta.url)
        : options.url ?? new URL("./tessaloc.wasm", import.meta.url);
      let module;
      const imports = { wasi_snapshot_preview1: wasiImports(() => module.x.memory) };
      const { instance } = await WebAssembly.instantiate(
        await moduleBytes(new URL(url, import.meta.url)), imports);
      module = new Module(instance, simd ? "simd128" : "scalar");
      return module;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** Which build runs: "simd128" or "scalar" (after load()). */
export async function variant() {
  return (await load()).variant;
}

// Inputs: a number for every point, or one value per point.
function lengthOf(values) {
  return typeof values === "number" || values === undefined || values === null
    ? -1 : values.length;
}

function checkedNumbers(name, values) {
  if (values === undefined || values === null) return 0;
  if (typeof values === "number") return values;
  if (values instanceof Float64Array) return values;
  if (typeof values !== "object" || typeof values.length !== "number") {
    throw new TypeError(`tessaloc: ${name} must be a number or an array of numbers`);
  }
  const out = new Float64Array(values.length);
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (typeof v !== "number") {
      throw new TypeError(`tessaloc: ${name}[${i}] is not a number`);
    }
    out[i] = v;
  }
  return out;
}

function checkedZone(value, where) {
  if (typeof value !== "number") throw new TypeError(`tessaloc: ${where} is not a number`);
  if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647) {
    throw new RangeError(`tessaloc: ${where} (${value}) is not a whole number of 32 bits`);
  }
  return value;
}

function checkedZones(values) {
  if (values === undefined || values === null) return 0;
  if (typeof values === "number") return checkedZone(values, "zone");
  if (values instanceof Int32Array) return values;
  if (typeof values !== "object" || typeof values.length !== "number") {
    throw new TypeError("tessaloc: zone must be a number or an array of whole numbers");
  }
  const out = new Int32Array(values.length);
  for (let i = 0; i < values.length; i++) out[i] = checkedZone(values[i], `zone[${i}]`);
  return out;
}

function commonLength(named) {
  let count = -1;
  for (const [name, values] of named) {
    const n = lengthOf(values);
    if (n < 0) continue;
    if (count >= 0 && n !== count) {
      throw new RangeError(`tessaloc: ${name} has ${n} values where the others have ${count}`);
    }
    count = n;
  }
  return count < 0 ? 1 : count;
}

// What both kinds of results have: each point's status, read through the
// library's reasons.
class Statuses {
  constructor(module, count) {
    this.module = module;
    /** The library's status of each point (tessaloc_status). */
    this.status = new Uint8Array(count);
  }
  get length() {
    return this.status.length;
  }
  /** Whether point i was converted (its results are valid). */
  ok(i) {
    return this.status[i] < FIRST_FAILURE;
  }
  /** The library's reason for point i's status ("converted" when it was). */
  reason(i) {
    return this.module.statusText(this.status[i]);
  }
  /** The reasons of all points. */
  reasons() {
    return Array.from(this.status, (code) => this.module.statusText(code));
  }
}

/** The results of a conversion: one element per point. */
export class Result extends Statuses {
  constructor(module, count) {
    super(module, count);
    /** Degrees east on the target datum (-90 to 270); NaN where failed. */
    this.longitude = new Float64Array(count);
    /** Degrees, south negative; NaN where failed. */
    this.latitude = new Float64Array(count);
    /** Metres above the target ellipsoid; NaN where failed. */
    this.height = new Float64Array(count);
    /** Metres in the target grid; NaN where failed. */
    this.easting = new Float64Array(count);
    this.northing = new Float64Array(count);
    /** Zone of the target grid; -2147483648 where failed. */
    this.zone = new Int32Array(count);
  }
}

/** The reason the library gives for a status code. */
export async function statusText(code) {
  return (await load()).statusText(code);
}

function ellipsoidOf(module, value, which) {
  if (typeof value === "string") {
    const bytes = new TextEncoder().encode(value);
    const at = module.at.outLongitude; // scratch for the name
    if (bytes.length + 1 > CHUNK * 8) throw new RangeError(`tessaloc: ${which} name too long`);
    const target = module.u8(at, bytes.length + 1);
    target.set(bytes);
    target[bytes.length] = 0;
    const index = module.x.tessaloc_js_ellipsoid_index(at);
    if (index < 0) throw new RangeError(`tessaloc: unknown ${which} ellipsoid "${value}"`);
    module.x.tessaloc_js_ellipsoid_numbers(index, module.at.numbers);
    const [a, rf] = module.f64(module.at.numbers, 2);
    return { a, rf };
  }
  if (value !== null && typeof value === "object" &&
      typeof value.a === "number" && typeof value.rf === "number") {
    return { a: value.a, rf: value.rf };
  }
  throw new TypeError(`tessaloc: ${which} must be an ellipsoid name or { a, rf }`);
}

/**
 * One datum shift: two ellipsoids and seven parameters, and the checks. A
 * reversed one (inverse true) converts by the exact inverse of its shift,
 * from the shift's target datum to its source datum.
 */
export class Transformation {
  constructor(module, numbers, options = {}) {
    this.module = module;
    // src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz, scale of the
    // forward shift, in both directions.
    this.numbers = Float64Array.from(numbers);
    this.inverse = options.inverse === true;
    this.epsg = options.epsg ?? null;
    this.area = options.area ?? null;
    this.checkDomain = options.checkDomain !== false;
    this.strictArea = options.strictArea === true;
  }

  /**
   * A transformation of the library's EPSG table: code 15979, "15979" or
   * "EPSG:15979". options.reverse: the reverse direction, by the exact
   * inverse of the shift as PROJ applies the operation reversed (the area
   * of use then checked on the points as given); options.strictArea:
   * points outside the area of use fail (else they are converted with
   * status 1); options.checkDomain: false leaves the bounds unchecked.
   */
  static async fromEpsg(code, options = {}) {
    const module = await load(options);
    const text = String(code).trim();
    const match = /^(?:epsg:)?(\d{1,9})$/i.exec(text);
    if (!match) throw new RangeError(`tessaloc: "${code}" is not an EPSG code`);
    const row = epsgRow(module, module.x.tessaloc_js_epsg_index(Number(match[1])));
    if (row === null) throw new RangeError(`tessaloc: EPSG:${match[1]} is not in the table`);
    if (row.status !== "supported") {
      throw new RangeError(`tessaloc: EPSG:${row.code} (${row.name}) is ${row.status}: ${row.reason}`);
    }
    return new Transformation(module, row.numbers, {
      ...options,
      inverse: options.reverse === true,
      epsg: { ...row, reversed: options.reverse === true },
      area: [row.area.west, row.area.south, row.area.east, row.area.north],
    });
  }

  /**
   * A shift of its own: source and target ellipsoids (a name of the
   * library's table such as "ANS" or "GRS80", or { a, rf } in metres and
   * inverse flattening) and helmert [tx, ty, tz (m), rx, ry, rz (arc-seconds,
   * coordinate frame), scale (ppm)]. options.area [west, south, east, north]
   * in degrees, checked on the source position.
   */
  static async fromHelmert({ source, target, helmert = [0, 0, 0, 0, 0, 0, 0], area = null,
    ...options }) {
    const module = await load(options);
    const from = ellipsoidOf(module, source, "source");
    const to = ellipsoidOf(module, target, "target");
    if (!helmert || helmert.length !== 7 || Array.prototype.some.call(helmert, (v) => typeof v !== "number")) {
      throw new TypeError("tessaloc: helmert must be seven numbers [tx, ty, tz, rx, ry, rz, scale]");
    }
    const numbers = [from.a, from.rf, to.a, to.rf, ...helmert];
    const fault = module.x.tessaloc_js_shift_check(module.numbers(numbers));
    if (fault !== 0) throw new RangeError(`tessaloc: ${module.statusText(fault)}`);
    if (area !== null && (area.length !== 4 || Array.prototype.some.call(area, (v) => typeof v !== "number"))) {
      throw new TypeError("tessaloc: area must be [west, south, east, north] in degrees");
    }
    return new Transformation(module, numbers, { ...options, area });
  }

  /**
   * The transformation the other way, by the exact inverse of the shift
   * (transposed rotation, division by the scale), as PROJ applies an
   * operation reversed; the same area and checks (the area checked on the
   * points as given). t.reverse().reverse() converts as t.
   */
  reverse() {
    return new Transformation(this.module, this.numbers, {
      checkDomain: this.checkDomain, strictArea: this.strictArea,
      inverse: !this.inverse,
      epsg: this.epsg && { ...this.epsg, reversed: !this.epsg.reversed },
      area: this.area,
    });
  }

  /**
   * The shift as { source: {a, rf}, target: {a, rf}, helmert: [7] }: source
   * and target the ellipsoids the points are on before and after (for a
   * reversed transformation the forward one's swapped), helmert the
   * forward operation's parameters.
   */
  get shift() {
    const n = this.numbers;
    const from = { a: n[0], rf: n[1] }, to = { a: n[2], rf: n[3] };
    return { source: this.inverse ? to : from, target: this.inverse ? from : to,
      helmert: Array.from(n.subarray(4)) };
  }

  /**
   * Points given as easting, northing (m) and zone of the source grid.
   * options.into: a Result of the same length whose arrays receive the
   * results (and which is returned), in place of new arrays.
   */
  fromGrid(easting, northing, zone, height = 0, options = {}) {
    return this.convert(null, null, easting, northing, zone, height, options);
  }

  /** Points given as longitude and latitude (degrees) on the source datum. */
  fromGeographic(longitude, latitude, height = 0, options = {}) {
    return this.convert(longitude, latitude, null, null, null, height, options);
  }

  convert(longitude, latitude, easting, northing, zone, height, options = {}) {
    const m = this.module;
    const inputs = {
      longitude: checkedNumbers("longitude", longitude),
      latitude: checkedNumbers("latitude", latitude),
      easting: checkedNumbers("easting", easting),
      northing: checkedNumbers("northing", northing),
      height: checkedNumbers("height", height),
    };
    const zones = checkedZones(zone);
    const count = commonLength([...Object.entries(inputs), ["zone", zones]]);
    const into = options?.into;
    if (into !== undefined && !(into instanceof Result && into.length === count)) {
      throw new TypeError(`tessaloc: into must be a Result of ${count} points`);
    }
    const result = into ?? new Result(m, count);
    const flags = (this.checkDomain ? CHECK_DOMAIN : 0) | (this.strictArea ? STRICT_AREA : 0) |
      (this.inverse ? INVERSE : 0);
    const numbers = this.area === null ? this.numbers : [...this.numbers, ...this.area];
    // A number of 0 is "not given" everywhere: its array stays out (null).
    const given = {};
    for (const [name, v] of Object.entries(inputs)) given[name] = v !== 0;
    given.zone = zones !== 0;
    for (let begin = 0; begin < count; begin += CHUNK) {
      const n = Math.min(CHUNK, count - begin);
      for (const [name, v] of Object.entries(inputs)) {
        if (!given[name]) continue;
        const scratch = m.f64(m.at[name], n);
        if (typeof v === "number") scratch.fill(v);
        else scratch.set(v.subarray(begin, begin + n));
      }
      if (given.zone) {
        const scratch = m.i32(m.at.zone, n);
        if (typeof zones === "number") scratch.fill(zones);
        else scratch.set(zones.subarray(begin, begin + n));
      }
      const shiftAt = m.numbers(numbers);
      const error = m.x.tessaloc_js_convert(
        shiftAt, n,
        given.longitude ? m.at.longitude : 0, given.latitude ? m.at.latitude : 0,
        given.easting ? m.at.easting : 0, given.northing ? m.at.northing : 0,
        given.zone ? m.at.zone : 0, given.height ? m.at.height : 0,
        m.at.outLongitude, m.at.outLatitude, m.at.outHeight,
        m.at.outEasting, m.at.outNorthing, m.at.outZone, m.at.status,
        flags, this.area === null ? 0 : shiftAt + 11 * 8);
      if (error !== 0) throw new Error(`tessaloc: the library refused the conversion (${error})`);
      result.longitude.set(m.f64(m.at.outLongitude, n), begin);
      result.latitude.set(m.f64(m.at.outLatitude, n), begin);
      result.height.set(m.f64(m.at.outHeight, n), begin);
      result.easting.set(m.f64(m.at.outEasting, n), begin);
      result.northing.set(m.f64(m.at.outNorthing, n), begin);
      result.zone.set(m.i32(m.at.outZone, n), begin);
      result.status.set(m.u8(m.at.status, n), begin);
    }
    return result;
  }
}

const EPSG_STATUS = ["supported", "deprecated", "unsupported"];

// Row index of the library's EPSG table as a plain object, or null.
function epsgRow(module, index) {
  if (index < 0 || index >= module.x.tessaloc_epsg_count()) return null;
  const integer = (field) => module.x.tessaloc_js_epsg_integer(index, field);
  const text = (field) => module.text(module.x.tessaloc_js_epsg_text(index, field));
  module.x.tessaloc_js_epsg_numbers(index, module.at.numbers);
  const n = Array.from(module.f64(module.at.numbers, 16));
  return {
    code: integer(0),
    status: EPSG_STATUS[integer(1)] ?? "unsupported",
    reason: text(0),
    name: text(1),
    method: integer(2),
    sourceCrs: integer(3),
    targetCrs: integer(4),
    sourceCrsName: text(2),
    targetCrsName: text(3),
    sourceEllipsoid: text(4),
    targetEllipsoid: text(5),
    accuracy: n[11],
    accuracyText: text(6),
    area: { name: text(7), west: n[12], south: n[13], east: n[14], north: n[15] },
    numbers: n.slice(0, 11),
  };
}

/**
 * The supported transformations of the library's EPSG table whose name or
 * area of use holds every one of words (ASCII case ignored; all of them
 * when there are none), sorted by code, as `tessaloc --list-transformations`
 * lists them: { code, name, method, accuracy, area } with accuracy as EPSG
 * writes it and area its name; each row also carries the whole entry.
 */
export async function transformations(words = []) {
  const module = await load();
  const wanted = (typeof words === "string" ? words.split(/\s+/) : Array.from(words))
    .filter((w) => w !== "");
  const rows = [];
  const matches = matchingRows(module, 0, wanted);
  for (let i = 0; i < matches.length; i++) {
    if (!matches[i]) continue;
    const row = epsgRow(module, i);
    if (row.status !== "supported") continue;
    rows.push({ code: row.code, name: row.name, method: row.method,
      accuracy: row.accuracyText, area: row.area.name, entry: row });
  }
  return rows;
}

// Which rows of a table (0: the EPSG transformations, 1: the CRSs) hold
// every one of words, by the library's rule (tessaloc_js_matching): a 0 or 1
// for each row. A lone surrogate goes as U+FFFD (TextEncoder's rule), which
// no field of the tables holds.
function matchingRows(module, table, words) {
  const encoded = words.map((w) => {
    if (typeof w !== "string") throw new TypeError(`tessaloc: words are strings, not ${typeof w}`);
    return new TextEncoder().encode(w);
  });
  const rows = table ? module.x.tessaloc_crs_count() : module.x.tessaloc_epsg_count();
  const size = encoded.reduce((n, bytes) => n + bytes.length, 0);
  const base = module.x.tessaloc_js_allocate(4 * encoded.length + rows + size + 1);
  if (base === 0) throw new Error("tessaloc: no memory for the words");
  try {
    const sizesAt = base;
    const matchesAt = sizesAt + 4 * encoded.length;
    let at = matchesAt + rows;
    new Uint32Array(module.x.memory.buffer, sizesAt, encoded.length)
      .set(encoded.map((bytes) => bytes.length));
    const bytesAt = at;
    for (const bytes of encoded) {
      module.u8(at, bytes.length).set(bytes);
      at += bytes.length;
    }
    const n = module.x.tessaloc_js_matching(table, bytesAt, sizesAt, encoded.length, matchesAt);
    if (n < 0) throw new Error("tessaloc: no memory for the words");
    return module.u8(matchesAt, n).slice();
  } finally {
    module.x.tessaloc_js_release(base);
  }
}

// An RFC 4180 field: quoted when it holds a comma, a quote or a line break.
function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The listing as `tessaloc --list-transformations WORDS` prints it (CSV). */
export async function transformationsCsv(words = []) {
  let out = "code,name,method,accuracy,area\n";
  for (const r of await transformations(words)) {
    out += `${r.code},${csvField(r.name)},${r.method},${r.accuracy},${csvField(r.area)}\n`;
  }
  return out;
}

/** The EPSG dataset version of the table, e.g. "v10.076". */
export async function epsgVersion() {
  const module = await load();
  return module.text(module.x.tessaloc_epsg_version());
}

/** The library's ellipsoids: { name, alias, epsg, a, rf, source }. */
export async function ellipsoids() {
  const module = await load();
  const out = [];
  for (let i = 0; i < module.x.tessaloc_ellipsoid_count(); i++) {
    const epsg = module.x.tessaloc_js_ellipsoid_numbers(i, module.at.numbers);
    const [a, rf] = module.f64(module.at.numbers, 2);
    const text = (field) => module.text(module.x.tessaloc_js_ellipsoid_text(i, field));
    out.push({ name: text(0), alias: text(1), epsg, a, rf, source: text(2) });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Coordinate reference systems by EPSG code: the library's CRS table and its
// conversions, the transformation chosen for each point by the library as
// PROJ's proj_trans chooses it (docs/crs.md).

// The library's CRS flags (tessaloc_crs.h).
const CRS_ALWAYS_XY = 1;
const CRS_STRICT_AREA = 2;
const CRS_UNCHECKED = 4;
const CRS_KINDS = { 1: "projected", 2: "geographic 2D", 3: "geographic 3D" };

function epsgCode(value, what) {
  const match = typeof value === "number"
    ? (Number.isInteger(value) ? [null, String(value)] : null)
    : /^\s*(?:epsg:)?\s*(\d{1,9})\s*$/i.exec(String(value));
  if (!match || Number(match[1]) <= 0) {
    throw new RangeError(`tessaloc: ${what} "${value}" is not an EPSG code (EPSG:CODE or a number)`);
  }
  return Number(match[1]);
}

// CRS row index of the library's table as a plain object, or null.
function crsRow(module, index) {
  if (index < 0 || index >= module.x.tessaloc_crs_count()) return null;
  const integer = (field) => module.x.tessaloc_js_crs_integer(index, field);
  const text = (field) => module.text(module.x.tessaloc_js_crs_text(index, field));
  module.x.tessaloc_js_crs_numbers(index, module.at.numbers);
  const n = Array.from(module.f64(module.at.numbers, 7));
  const kind = integer(1);
  return {
    code: integer(0), name: text(0), kind: CRS_KINDS[kind] ?? String(kind),
    base: integer(2), zone: integer(3), falseNorthing: n[0], northFirst: integer(4) === 1,
    datum: integer(5), datumName: text(1), a: n[1], rf: n[2],
    area: { name: text(2), west: n[3], south: n[4], east: n[5], north: n[6] },
  };
}

function crsOf(module, value, what) {
  const code = epsgCode(value, what);
  const row = crsRow(module, module.x.tessaloc_js_crs_index(code));
  if (row === null) {
    throw new RangeError(`tessaloc: EPSG:${code} is not a CRS of the table (EPSG dataset ${
      module.text(module.x.tessaloc_crs_version())}; crsList() lists them)`);
  }
  return row;
}

/** One CRS of the library's table: "EPSG:28355", "28355" or 28355. */
export async function crsInfo(code) {
  return crsOf(await load(), code, "CRS");
}

/** The EPSG dataset version of the CRS table, e.g. "v10.076". */
export async function crsVersion() {
  const module = await load();
  return module.text(module.x.tessaloc_crs_version());
}

/**
 * The CRSs of the library's table whose name, datum or area of use holds
 * every one of words (ASCII case ignored; all of them when there are none),
 * sorted by code, as `tessaloc --list-crs` lists them: { code, name, kind,
 * zone, datum, area } (datum and area their names) and the whole entry.
 */
export async function crsList(words = []) {
  const module = await load();
  const wanted = (typeof words === "string" ? words.split(/\s+/) : Array.from(words))
    .filter((w) => w !== "");
  const rows = [];
  const matches = matchingRows(module, 1, wanted);
  for (let i = 0; i < matches.length; i++) {
    if (!matches[i]) continue;
    const row = crsRow(module, i);
    rows.push({ code: row.code, name: row.name, kind: row.kind, zone: row.zone,
      datum: row.datumName, area: row.area.name, entry: row, index: i });
  }
  return rows;
}

/** The listing as `tessaloc --list-crs WORDS` prints it (CSV, the library's lines). */
export async function crsListCsv(words = []) {
  const module = await load();
  const at = module.at.outLongitude; // scratch for the line
  const size = CHUNK * 8;
  let out = "code,name,kind,zone,datum,area\n";
  for (const r of await crsList(words)) {
    const length = module.x.tessaloc_js_crs_csv_line(r.index, at, size);
    out += new TextDecoder().decode(module.u8(at, Math.min(length, size - 1))) + "\n";
  }
  return out;
}

/** The results of a CRS conversion: one element per point. */
export class CrsResult extends Statuses {
  constructor(module, count) {
    super(module, count);
    /** The target CRS's first and second coordinate in its axis order
     * (easting or longitude first with alwaysXy); NaN where failed. */
    this.x = new Float64Array(count);
    this.y = new Float64Array(count);
    /** Height (m): the shifted one when both CRSs are geographic 3D, else
     * the input's (0 when none was given). NaN where failed. */
    this.z = new Float64Array(count);
    /** EPSG code of the transformation that moved each point (0: none). */
    this.transformation = new Int32Array(count);
  }
}

// Releases an operation's memory in the module when its Transformer is
// collected (or at destroy()).
const operations = typeof FinalizationRegistry === "function"
  ? new FinalizationRegistry(({ module, pointer }) => module.x.tessaloc_crs_operation_destroy(pointer))
  : null;

/**
 * Converts points from one CRS of the library's table to another, with the
 * transformation chosen for each point by the library (as PROJ's proj_trans
 * after proj_create_crs_to_crs), shaped like pyproj's Transformer.
 */
export class Transformer {
  constructor(module, source, target, pointer, options) {
    this.module = module;
    /** The source and target CRSs (crsInfo's objects). */
    this.sourceCrs = source;
    this.targetCrs = target;
    this.pointer = pointer;
    this.options = options;
    this.flags = (options.alwaysXy ? CRS_ALWAYS_XY : 0) |
      (options.strictArea ? CRS_STRICT_AREA : 0) | (options.unchecked ? CRS_UNCHECKED : 0);
    operations?.register(this, { module, pointer }, this);
  }

  /**
   * The Transformer from source to target ("EPSG:20255", "20255", 20255).
   * options.alwaysXy: easting or longitude first, in and out (else the
   * CRSs' EPSG axis order: latitude first for EPSG:4283, as pyproj);
   * options.transformation: one EPSG code for every point in place of the
   * choice; options.strictArea: a point outside every candidate's area of
   * use fails (else it is converted with the library's fallback, status 1);
   * options.unchecked: no easting and 3.5-degree zone checks. A RangeError
   * with the library's reason when a code is not in the table or no
   * transformation joins the two.
   */
  static async fromCrs(source, target, options = {}) {
    const module = await load(options);
    const from = crsOf(module, source, "source CRS");
    const to = crsOf(module, target, "target CRS");
    const fixed = options.transformation === undefined || options.transformation === null
      ? 0 : epsgCode(options.transformation, "transformation");
    const at = module.at.outLongitude, size = 4096;
    module.u8(at, 1)[0] = 0;
    const pointer = module.x.tessaloc_js_crs_operation(from.code, to.code, fixed, at, size);
    if (pointer === 0) {
      const reason = module.text(at);
      throw new RangeError(`tessaloc: ${reason || `no operation from EPSG:${from.code} to EPSG:${to.code}`}`);
    }
    return new Transformer(module, from, to, pointer, {
      alwaysXy: options.alwaysXy === true, transformation: fixed || null,
      strictArea: options.strictArea === true, unchecked: options.unchecked === true });
  }

  /** The transformations chosen from, in PROJ's order: [{ code, reversed }]
   * (code 0: none, two CRSs on one geographic CRS). */
  get candidates() {
    this.#live();
    const m = this.module, out = [];
    const count = m.x.tessaloc_crs_operation_candidate_count(this.pointer);
    for (let i = 0; i < count; i++) {
      const code = m.x.tessaloc_crs_operation_candidate(this.pointer, i, m.at.numbers);
      out.push({ code, reversed: m.i32(m.at.numbers, 1)[0] === 1 });
    }
    return out;
  }

  /** The names of the source's and the target's two axes in the order
   * read and written: "easting"/"northing" or "longitude"/"latitude". */
  get axes() {
    const names = (crs) => {
      const [east, north] = crs.kind === "projected" ? ["easting", "northing"] : ["longitude", "latitude"];
      return crs.northFirst && !this.options.alwaysXy ? [north, east] : [east, north];
    };
    return { source: names(this.sourceCrs), target: names(this.targetCrs) };
  }

  /** Frees the operation in the module now (else when collected). */
  destroy() {
    if (this.pointer === 0) return;
    operations?.unregister(this);
    this.module.x.tessaloc_crs_operation_destroy(this.pointer);
    this.pointer = 0;
  }

  #live() {
    if (this.pointer === 0) throw new Error("tessaloc: this Transformer was destroyed");
  }

  /**
   * Every result of points x, y (z: heights in metres, or none): a
   * CrsResult. Each input a number (for every point) or an array of
   * numbers. options.into: a CrsResult of the same length to refill.
   */
  convert(x, y, z = null, options = {}) {
    this.#live();
    const m = this.module;
    if (x === undefined || x === null || y === undefined || y === null) {
      throw new TypeError("tessaloc: convert needs x and y");
    }
    const given = z !== undefined && z !== null;
    const inputs = [["x", checkedNumbers("x", x), m.at.longitude],
      ["y", checkedNumbers("y", y), m.at.latitude]];
    if (given) inputs.push(["z", checkedNumbers("z", z), m.at.height]);
    const count = commonLength(inputs.map(([name, v]) => [name, v]));
    const into = options?.into;
    if (into !== undefined && !(into instanceof CrsResult && into.length === count)) {
      throw new TypeError(`tessaloc: into must be a CrsResult of ${count} points`);
    }
    const result = into ?? new CrsResult(m, count);
    for (let begin = 0; begin < count; begin += CHUNK) {
      const n = Math.min(CHUNK, count - begin);
      for (const [, v, at] of inputs) {
        const scratch = m.f64(at, n);
        if (typeof v === "number") scratch.fill(v);
        else scratch.set(v.subarray(begin, begin + n));
      }
      m.x.tessaloc_crs_convert(this.pointer, n, m.at.longitude, m.at.latitude,
        given ? m.at.height : 0, m.at.outLongitude, m.at.outLatitude, m.at.outHeight,
        m.at.outZone, m.at.status, this.flags);
      result.x.set(m.f64(m.at.outLongitude, n), begin);
      result.y.set(m.f64(m.at.outLatitude, n), begin);
      result.z.set(m.f64(m.at.outHeight, n), begin);
      result.transformation.set(m.i32(m.at.outZone, n), begin);
      result.status.set(m.u8(m.at.status, n), begin);
    }
    return result;
  }

  /**
   * The points in the target CRS as pyproj's Transformer.transform gives
   * them: [x, y], or [x, y, z] when z is given; numbers for numbers, else
   * Float64Arrays. A point that is not converted gives Infinity (pyproj's
   * value for a point PROJ cannot convert); options.errcheck: true throws
   * a RangeError naming the first such point and the library's reason.
   */
  transform(x, y, z = null, options = {}) {
    const r = this.convert(x, y, z);
    const failed = r.status.findIndex((s) => s >= FIRST_FAILURE);
    if (failed >= 0 && options?.errcheck) {
      throw new RangeError(`tessaloc: point ${failed}: ${r.reason(failed)}`);
    }
    const outputs = [r.x, r.y];
    if (z !== undefined && z !== null) outputs.push(r.z);
    if (failed >= 0) {
      for (let i = failed; i < r.length; i++) {
        if (r.status[i] >= FIRST_FAILURE) for (const a of outputs) a[i] = Infinity;
      }
    }
    const single = [x, y, z].every((v) => v === null || v === undefined || typeof v === "number");
    return single ? outputs.map((a) => a[0]) : outputs;
  }
}
