// The converter page in headless Chromium, as a new user opens it: serves
// the built page (scripts/build-wasm.sh) on 127.0.0.1, opens a fragment URL
// with points, compares the page's table with the tessaloc command's output
// for the same points, converts a thousand pasted points by keyboard and
// prints how long they took to appear, checks that nothing was fetched from
// elsewhere, saves screenshots under the build folder and stops everything
// it started.
//   node web/test/browser.mjs WEB-DIR NATIVE-BUILD-DIR SCREENSHOT-DIR
// Chromium: TESSALOC_CHROMIUM, else chromium or chromium-browser on PATH.
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { delimiter, extname, join, normalize, resolve, sep } from "node:path";

import { chromium } from "playwright-core";

const [webDir, buildDir, shotDir] = process.argv.slice(2).map((p) => resolve(p));
if (!shotDir) {
  console.error("usage: node web/test/browser.mjs WEB-DIR NATIVE-BUILD-DIR SCREENSHOT-DIR");
  process.exit(2);
}
const command = join(buildDir, "tools", "tessaloc");

function findChromium() {
  if (process.env.TESSALOC_CHROMIUM) return process.env.TESSALOC_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      try {
        if (statSync(path).isFile()) return path;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (Debian's chromium package), nor TESSALOC_CHROMIUM");
}

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".gz": "application/gzip" };

// The page's folder, and nothing outside it.
function serve() {
  const served = [];
  const server = createServer((request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = normalize(join(webDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(webDir + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      served.push({ path, bytes: body.length });
      response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream",
        "cache-control": "no-store" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok({ server, served })));
}

// The command's rows for the same points: the page's columns.
function commandRows(args, points) {
  const r = spawnSync(command, [...args, "--output", "all"], { input: points.join("\n") + "\n" });
  if (r.error) throw r.error;
  const lines = r.stdout.toString().trim().split("\n");
  const header = lines[0].split(",");
  const pick = ["easting", "northing", "zone", "longitude", "latitude", "height", "error"]
    .map((c) => header.indexOf(c));
  return lines.slice(1).map((line) => {
    const f = line.split(",");
    // The error is the last column and may hold commas.
    return pick.map((k, j) => (j === 6 ? f.slice(header.length - 1).join(",") : f[k]));
  });
}

// The command's rows of a CRS conversion: its columns as they are (the
// target's two axes, height, transformation, status, error).
function commandCrsRows(args, points) {
  const r = spawnSync(command, args, { input: points.join("\n") + "\n" });
  if (r.error) throw r.error;
  const lines = r.stdout.toString().trim().split("\n");
  const width = lines[0].split(",").length;
  return { header: lines[0], rows: lines.slice(1).map((line) => {
    const f = line.split(",");
    return [...f.slice(0, width - 1), f.slice(width - 1).join(",")];
  }) };
}

async function tableHeader(page) {
  return page.$$eval("#results thead th", (cells) => cells.slice(1).map((th) => th.textContent).join(","));
}

function compareCrs(what, header, rows, native) {
  if (header !== native.header) throw new Error(`${what}: the page's columns ${header}, the command's ${native.header}`);
  if (rows.length !== native.rows.length) {
    throw new Error(`${what}: the page has ${rows.length} rows, the command ${native.rows.length}`);
  }
  rows.forEach((row, i) => {
    if (row.join("\u0001") !== native.rows[i].join("\u0001")) {
      throw new Error(`${what}: row ${i + 1} differs:\n  page    ${row.join(",")}\n  command ${native.rows[i].join(",")}`);
    }
  });
  console.log(`${what}: ${rows.length} rows equal the command's, columns ${header}`);
}

// AGD66 / AMG zone 55 points for a CRS conversion: Flinders Peak, points of
// Victoria and New South Wales (two transformations' areas), one beyond
// every area, one outside the zone, an easting below 0, a field that is no
// number, a NaN, decimals that read as 0 and a subnormal one.
const CRS_POINTS = [
  "273628.679,5796305.617,11.949", "325181.412,5812245.880,48.2", "702913.55,6243122.07",
  "200000,7000000,0", "500000,3000000,5", "900000,5796305.617", "-5,5800000", "12.5,x", "nan,5800000",
  "1e-400,5800000", "300000,5800000,1e-400", "5e-324,5800000,-0",
  "652713.004,5986340.11,1210.004",
];

async function tableRows(page) {
  return page.$$eval("#results tbody tr", (rows) =>
    rows.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
}

function compare(what, page, native) {
  if (page.length !== native.length) {
    throw new Error(`${what}: the page has ${page.length} rows, the command ${native.length}`);
  }
  page.forEach((row, i) => {
    // The command leaves the error column empty for a point outside the area
    // of use (it counts them on standard error), and names the
    // transformation after the library's reason when it fails one; the page
    // gives the library's reason alone.
    const expected = native[i];
    const same = row.every((cell, j) => cell === expected[j] ||
      (j === 6 && cell === "outside the area of use" &&
        (expected[j] === "" || /^outside the area of use of EPSG:\d+$/.test(expected[j]))));
    if (!same) {
      throw new Error(`${what}: row ${i + 1} differs:\n  page    ${row.join(",")}\n  command ${expected.join(",")}`);
    }
  });
  console.log(`${what}: ${page.length} rows equal the command's`);
}

// Points of Victoria, New South Wales, Western Australia and Queensland on
// the AGD66 grid, a point out of the domain, and a line that is no point.
const GRID_POINTS = [
  "325181.412,5812245.880,55,48.2", "702913.55,6243122.07,56,612.5", "391740.2,6466318.3,50,15",
  "501234.5,7102345.6,54,250.75", "267000.125,8345678.875,55,5", "340000,5800000,77,0",
  "12.5,x,55", "652713.004,5986340.11,55,1210.004",
];

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const { server, served } = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: findChromium(), args, headless: true });
  const elsewhere = [];
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true });
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(base) || url.startsWith("blob:") || url.startsWith("data:")) return route.continue();
      elsewhere.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));

    // A link that reproduces a conversion.
    const fragment = `#transformation=EPSG:15979&input=grid&points=${GRID_POINTS.join("|")}`;
    await page.goto(base + fragment);
    await page.waitForSelector("body[data-ready='1']", { timeout: 20000 });
    if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
    compare("EPSG:15979, grid input, from the URL fragment", await tableRows(page),
      commandRows(["--transformation", "EPSG:15979", "--input", "grid"], GRID_POINTS));
    console.log(`  module: ${await page.textContent("#build")}`);
    await page.screenshot({ path: join(shotDir, "converter.png"), fullPage: true });

    // Choosing by words: the list holds what the command lists for them.
    await page.fill("#search", "AGD66 gda94");
    await page.waitForFunction(() => document.querySelectorAll("#transformation option").length < 50);
    const listed = await page.$$eval("#transformation option", (o) => o.map((x) => x.value));
    const expectedCodes = spawnSync(command, ["--list-transformations", "AGD66", "gda94"]).stdout.toString()
      .trim().split("\n").slice(1).map((line) => line.split(",")[0]);
    if (listed.join(" ") !== [...expectedCodes, "custom"].join(" ")) {
      throw new Error(`search "AGD66 gda94": the page lists ${listed.join(" ")}, the command ${expectedCodes.join(" ")}`);
    }
    console.log(`search "AGD66 gda94": the page lists the command's ${expectedCodes.length} transformations`);

    // By source and target CRS, from a link: the transformation chosen for
    // each point, its code and reason in the table as the command gives them.
    await page.goto(base + `#source=EPSG:20255&target=EPSG:28355&points=${CRS_POINTS.join("|")}`);
    await page.waitForFunction((n) => document.body.dataset.converted === n, String(CRS_POINTS.length), { timeout: 20000 });
    compareCrs("EPSG:20255 to EPSG:28355 from the URL fragment", await tableHeader(page), await tableRows(page),
      commandCrsRows(["--source-crs", "EPSG:20255", "--target-crs", "EPSG:28355"], CRS_POINTS));
    await page.screenshot({ path: join(shotDir, "converter-crs.png"), fullPage: true });
    // Geographic AGD66 in EPSG's order (latitude first) to MGA 55, strict
    // areas; then the same with longitude first.
    const crsGeo = ["-37.8136,144.9631,35", "-33.8688,151.2093,20.5", "-33.4,-70.5,600", "-27.4698,153.0251"];
    await page.goto(base + `#source=EPSG:4202&target=EPSG:4283&strict=1&points=${crsGeo.join("|")}`);
    await page.waitForFunction(() => document.body.dataset.converted === "4", null, { timeout: 20000 });
    compareCrs("EPSG:4202 to EPSG:4283, strict areas, latitude first", await tableHeader(page), await tableRows(page),
      commandCrsRows(["--source-crs", "EPSG:4202", "--target-crs", "EPSG:4283", "--strict-area"], crsGeo));
    const xy = crsGeo.map((l) => l.split(",")).map(([a, b, ...h]) => [b, a, ...h].join(","));
    await page.goto(base + `#source=4202&target=28355&xy=1&points=${xy.join("|")}`);
    await page.waitForFunction(() => document.body.dataset.converted === "4" && location.hash.includes("xy=1") &&
      location.hash.includes("source=EPSG:4202"), null, { timeout: 20000 }).catch(async (e) => {
      throw new Error(`${e.message}: ${await page.evaluate(() => `${location.hash} ${document.querySelector("#message").textContent}`)}`);
    });
    compareCrs("EPSG:4202 to EPSG:28355, longitude first", await tableHeader(page), await tableRows(page),
      commandCrsRows(["--source-crs", "EPSG:4202", "--target-crs", "EPSG:28355", "--always-xy"], xy));
    // A code no list holds: the library's reason, no table.
    await page.goto(base + "#source=EPSG:1&target=EPSG:28355&points=1,2");
    await page.waitForFunction(() => /not a CRS of the table/.test(document.querySelector("#message").textContent),
      null, { timeout: 20000 });
    // Choosing the CRSs by keyboard and words: the lists hold what
    // --list-crs lists, and Enter converts.
    await page.goto(base);
    await page.waitForSelector("body[data-ready='1']");
    await page.focus("#mode-transformation");
    await page.keyboard.press("ArrowRight");
    if (!(await page.isChecked("#mode-crs")) || !(await page.isVisible("#source-crs"))) {
      throw new Error("the arrow key does not choose the CRS mode");
    }
    for (const [which, words, code] of [["source", "AGD66 AMG", "20256"], ["target", "gda94 mga", "28356"]]) {
      await page.focus(`#${which}-search`);
      await page.keyboard.type(words);
      await page.waitForFunction((w) => document.querySelectorAll(`#${w}-crs option`).length < 100, which);
      const listed = await page.$$eval(`#${which}-crs option`, (o) => o.map((x) => x.value));
      const expected = spawnSync(command, ["--list-crs", ...words.split(" ")]).stdout.toString()
        .trim().split("\n").slice(1).map((line) => line.split(",")[0]);
      if (listed.join(" ") !== expected.join(" ")) {
        throw new Error(`${which} CRS search "${words}": the page lists ${listed.join(" ")}, the command ${expected.join(" ")}`);
      }
      await page.selectOption(`#${which}-crs`, code);
      console.log(`${which} CRS search "${words}": the page lists the command's ${expected.length} CRSs`);
    }
    await page.fill("#points", "500000,6300000,10\n300000,6100000");
    await page.focus("#points");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.body.dataset.converted === "2" && location.hash.includes("target=EPSG:28356"));
    compareCrs("EPSG:20256 to EPSG:28356, chosen by keyboard", await tableHeader(page), await tableRows(page),
      commandCrsRows(["--source-crs", "EPSG:20256", "--target-crs", "EPSG:28356"], ["500000,6300000,10", "300000,6100000"]));

    // The reverse direction, geographic input, strict area, from a link.
    const geo = ["144.9631,-37.8136,35", "151.2093,-33.8688,20.5", "115.8605,-31.9505,2",
      "-70.5,-33.4,600", "153.0251,-27.4698"];
    await page.goto(base + `#transformation=EPSG:15979&input=geo&reverse=1&strict=1&points=${geo.join("|")}`);
    await page.waitForFunction(() => document.body.dataset.converted === "5", null, { timeout: 20000 });
    compare("EPSG:15979 reversed, strict area, geographic input", await tableRows(page),
      commandRows(["--transformation", "EPSG:15979", "--reverse", "--strict-area", "--input", "geo"], geo));

    // Lines that are no plain point, pasted with CR alone between them: each
    // is a row with the command's reason (a wide first line is no header; 0,
    // NaN and infinities go to the library; a decimal that reads as 0 says so).
    const odd = ["a,b,c,d,273628.679,5796305.617,55", "273628.679,5796305.617,55,11.949",
      "inf,5796305.617,55", "nan,5796305.617,55", "273628.679,5796305.617,0,1", "1e-400,5796305.617,55",
      "273628.679,-inf,55", "273628.679,5796305.617,55,", "273628.679,5796305.617,55.5", "x,5796305.617,55"];
    await page.goto(base);
    await page.waitForSelector("body[data-ready='1']");
    await page.check("#input-grid");
    await page.setInputFiles("#file", { name: "odd.csv", mimeType: "text/csv", buffer: Buffer.from(odd.join("\r") + "\r") });
    await page.waitForFunction(() => document.querySelector("#points").value.includes("1e-400"));
    await page.click("#convert");
    await page.waitForFunction((n) => document.body.dataset.converted === n, String(odd.length), { timeout: 20000 });
    compare("odd lines, CR line ends", await tableRows(page),
      commandRows(["--transformation", "EPSG:15979", "--input", "grid"], odd));

    // A thousand pasted points, converted by keyboard: the time from the
    // submission to the table on the screen (printed, not judged here).
    const many = [];
    for (let i = 0; i < 1000; i++) {
      many.push(`${(200000 + (i * 7919) % 600000).toFixed(3)},${(5600000 + (i * 104729) % 900000).toFixed(3)},${54 + (i % 3)},${(i % 97) * 3.5}`);
    }
    await page.goto(base);
    await page.waitForSelector("body[data-ready='1']");
    await page.check("#input-grid");
    await page.fill("#points", many.join("\n"));
    const times = [];
    for (let k = 0; k < 5; k++) {
      await page.evaluate(() => { delete document.body.dataset.converted; });
      await page.focus("#points");
      await page.keyboard.press("Tab"); // the file field
      await page.keyboard.press("Tab"); // the Convert button
      if (await page.evaluate(() => document.activeElement.id) !== "convert") {
        throw new Error("Tab from the points does not reach the Convert button");
      }
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.body.dataset.converted === "1000");
      times.push(Number(await page.evaluate(() => document.body.dataset.convertMs)));
    }
    const native = commandRows(["--transformation", "EPSG:15979", "--input", "grid"], many);
    compare("1000 pasted points, the table's first page", await tableRows(page), native.slice(0, 100));
    await page.click("#next");
    compare("1000 pasted points, the table's second page", await tableRows(page), native.slice(100, 200));
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
    const csv = readFileSync(await download.path(), "utf8").trim().split("\n");
    if (csv[0] !== "easting,northing,zone,longitude,latitude,height,error") throw new Error(`download header: ${csv[0]}`);
    compare("1000 pasted points, the downloaded CSV", csv.slice(1).map((line) => line.split(",")), native);
    console.log(`1000 pasted points on the page: ${times.map((t) => t.toFixed(1)).join(", ")} ms from the click to the table (first, then warm)`);

    // A phone.
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
      isMobile: true, hasTouch: true });
    const small = await phone.newPage();
    await small.goto(base + fragment);
    await small.waitForSelector("body[data-ready='1']");
    const overflow = await small.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    if (overflow > 0) throw new Error(`the page is ${overflow} px wider than a phone's screen`);
    await small.screenshot({ path: join(shotDir, "converter-phone.png"), fullPage: true });
    await small.goto(base + `#source=EPSG:20255&target=EPSG:28355&points=${CRS_POINTS.join("|")}`);
    await small.waitForFunction((n) => document.body.dataset.converted === n, String(CRS_POINTS.length));
    const crsOverflow = await small.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    if (crsOverflow > 0) throw new Error(`the CRS page is ${crsOverflow} px wider than a phone's screen`);
    await small.screenshot({ path: join(shotDir, "converter-crs-phone.png"), fullPage: true });

    if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
    if (elsewhere.length) throw new Error(`the page fetched from elsewhere: ${elsewhere.join(", ")}`);
    const first = new Map();
    for (const s of served) first.set(s.path.replace(/^\/$/, "/index.html"), s.bytes);
    const total = [...first.values()].reduce((a, b) => a + b, 0);
    console.log(`page files transferred (served as they are, uncompressed): ${[...first].map(([p, b]) => `${p} ${b}`).join(", ")}; total ${total} bytes`);
    if (total >= 500000) throw new Error(`the page transferred ${total} bytes, 500 kB or more`);
    console.log(`screenshots: ${join(shotDir, "converter.png")}, ${join(shotDir, "converter-phone.png")}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e.stack ?? String(e));
  process.exitCode = 1;
});
