// The page of `surface-sim serve` in headless Chromium: the program serves an idle demo
// session (a Mackie Control and an XT on 22 tracks); the page is driven with the mouse and
// checked against what the simulator says about the units and the host.
//
//   node surface-page.mjs --program build/tools/surface-sim/surface-sim --out build/browser-test
//
// Exit codes: 0 every check held, 1 one failed (a screenshot of the moment is saved), 77
// skipped: Chromium or playwright-core is not installed (scripts/setup.sh --browser-tests
// installs both); the reason is printed.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const SKIP = 77;
const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, word, i, all) =>
  word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs, []));
const program = args.program;
const outDir = args.out || "browser-test";
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
// Generous limits: the suite runs beside other tests on two cores.
const WAIT = 30000;

function skip(reason) {
  console.log(`browser test skipped: ${reason}`);
  process.exit(SKIP);
}

if (!program || !existsSync(program)) {
  console.log(`browser test: the program ${program} does not exist (build surface-sim first)`);
  process.exit(1);
}
if (!existsSync(chromiumPath)) skip(`Chromium is not installed (${chromiumPath}); bash scripts/setup.sh --browser-tests installs Debian's chromium`);
let chromium;
try {
  const require = createRequire(import.meta.url);
  ({ chromium } = require("playwright-core"));
} catch {
  skip("playwright-core is not installed in tests/browser; bash scripts/setup.sh --browser-tests installs it");
}
mkdirSync(outDir, { recursive: true });

let checks = 0;
function ok(what) {
  checks += 1;
  console.log(`ok ${checks} - ${what}`);
}

// ---- the server ---------------------------------------------------------------------------

function startServer() {
  const child = spawn(program, ["serve", "--idle"], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  child.stderr.on("data", (data) => process.stderr.write(`[surface-sim] ${data}`));
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed in ${WAIT} ms; output: ${output}`)), WAIT);
    child.stdout.on("data", (data) => {
      output += data;
      const found = /surface-sim serve: (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    exited.then(({ code }) => reject(new Error(`surface-sim serve exited with ${code} before serving: ${output}`)));
  });
  return { child, url, exited, output: () => output };
}

// ---- what the page shows -------------------------------------------------------------------

const unitSel = (u) => `.unit[data-unit="${u}"]`;

async function lcdCell(page, unit, line, strip) {
  return page.locator(`${unitSel(unit)} .${line === 0 ? "lcd-upper" : "lcd-lower"} .cell[data-strip="${strip}"]`).textContent();
}

async function hostTrack(page, channel) {
  return page.evaluate((ch) => {
    const row = document.querySelector(`#tracks tr[data-channel="${ch}"]`);
    if (!row) return null;
    return { name: row.querySelector("td.name").textContent, volume: Number(row.querySelector("td.volume").dataset.volume) };
  }, channel);
}

// The name as a unit shows it: six characters, anything outside ASCII as "_".
const lcdName = (name) => Array.from(name).map((c) => (c.charCodeAt(0) < 128 ? c : "_")).join("").slice(0, 6).trim();

async function faderState(page, unit, strip) {
  return page.evaluate(([u, s]) => {
    const fader = document.querySelector(`.unit[data-unit="${u}"] .fader[data-strip="${s}"]`);
    return { position: Number(fader.dataset.position), touched: fader.classList.contains("touched") };
  }, [unit, strip]);
}

async function until(page, what, fn, arg) {
  try {
    await page.waitForFunction(fn, arg, { timeout: WAIT, polling: 50 });
  } catch (error) {
    throw new Error(`${what}: not seen within ${WAIT} ms`);
  }
}

// ---- the checks ----------------------------------------------------------------------------

async function run(page, server) {
  const url = await server.url;
  ok(`surface-sim serve printed its address ${url}`);
  await page.goto(url);
  await until(page, "both units drawn and online", () =>
    document.querySelectorAll(".unit").length === 2 &&
    [...document.querySelectorAll(".unit-state")].every((s) => s.textContent === "online") &&
    document.querySelector('#tracks tr[data-channel="16"]') !== null);
  ok("the page draws both units, online, and the host's tracks");

  // Names: every strip's upper LCD cell shows the name of the host track on its channel.
  await until(page, "names on the LCDs", () =>
    document.querySelector('.unit[data-unit="1"] .lcd-upper .cell[data-strip="7"]').textContent.trim() !== "");
  for (const [unit, strip] of [[0, 0], [0, 2], [0, 7], [1, 0], [1, 5]]) {
    const channel = unit * 8 + strip + 1;
    const track = await hostTrack(page, channel);
    const cell = (await lcdCell(page, unit, 0, strip)).trim();
    if (cell !== lcdName(track.name))
      throw new Error(`unit ${unit} strip ${strip + 1} shows '${cell}', the host's channel ${channel} is '${track.name}'`);
  }
  ok("each strip's LCD shows the name of its host track (unit 1 strip 6 shows non-ASCII as _)");

  // A fader dragged by hand: touch, move, release. The host's volume follows the hand and
  // the motor stays where the new volume puts it.
  const before = await hostTrack(page, 3);
  const start = await faderState(page, 0, 2);
  const box = await page.locator(`${unitSel(0)} .fader[data-strip="2"]`).boundingBox();
  const x = box.x + box.width / 2;
  const yOf = (position) => box.y + 8 + (1 - position / 16383) * (box.height - 16);
  const target = 14500;
  await page.mouse.move(x, yOf(start.position));
  await page.mouse.down();
  await until(page, "the fader touched", () =>
    document.querySelector('.unit[data-unit="0"] .fader[data-strip="2"]').classList.contains("touched"));
  await page.mouse.move(x, yOf(target), { steps: 12 });
  await until(page, "the host's volume following the hand", (v) =>
    Number(document.querySelector('#tracks tr[data-channel="3"] td.volume').dataset.volume) > v + 3, before.volume);
  await page.mouse.up();
  await until(page, "the fader let go", () =>
    !document.querySelector('.unit[data-unit="0"] .fader[data-strip="2"]').classList.contains("touched"));
  const after = await hostTrack(page, 3);
  // The motor takes the position of the host's new volume: within a few steps of the hand's.
  await until(page, "the motor at the new volume's position", (t) =>
    Math.abs(Number(document.querySelector('.unit[data-unit="0"] .fader[data-strip="2"]').dataset.position) - t) < 400,
  target);
  const end = await faderState(page, 0, 2);
  ok(`fader 3 dragged from ${start.position} to ${target}: host volume ${before.volume} -> ${after.volume} dB, motor at ${end.position}`);

  // Play: the LED lights, the host plays, the time display counts.
  const play = page.locator(`${unitSel(0)} button[data-note="94"]`);
  const timeBefore = await page.locator(`${unitSel(0)} .time`).getAttribute("data-text");
  await play.click();
  await until(page, "the Play LED lit", () =>
    document.querySelector('.unit[data-unit="0"] button[data-note="94"]').dataset.led === "on");
  await until(page, "the host playing", () => document.querySelector("#transport .badge.play").dataset.on === "true");
  const t1 = await page.locator(`${unitSel(0)} .time`).getAttribute("data-text");
  await until(page, "the time display counting", (t) => {
    const now = document.querySelector('.unit[data-unit="0"] .time').dataset.text;
    return now.trim() !== "" && now !== t;
  }, t1);
  const t2 = await page.locator(`${unitSel(0)} .time`).getAttribute("data-text");
  await until(page, "the time display counting on", (t) =>
    document.querySelector('.unit[data-unit="0"] .time').dataset.text !== t, t2);
  ok(`Play lit, the host plays, the time display counts ('${timeBefore}' -> '${t1}' -> '${t2}')`);

  // A V-pot's push in pan mode: the strip's upper cell goes from one parameter's name to the
  // next. Then back to track mode.
  await page.locator(`${unitSel(0)} button[data-note="42"]`).click();
  await until(page, "the pan assignment lit", () =>
    document.querySelector('.unit[data-unit="0"] button[data-note="42"]').dataset.led === "on");
  const knob = page.locator(`${unitSel(0)} .strip[data-strip="0"] .vpot .knob`);
  const firstParameter = (await lcdCell(page, 0, 0, 0)).trim();
  await knob.click();
  await until(page, "the next parameter's name after the push", (name) =>
    document.querySelector('.unit[data-unit="0"] .lcd-upper .cell[data-strip="0"]').textContent.trim() !== name,
  firstParameter);
  const nextParameter = (await lcdCell(page, 0, 0, 0)).trim();
  await page.locator(`${unitSel(0)} button[data-note="40"]`).click();
  await until(page, "the track assignment lit again", () =>
    document.querySelector('.unit[data-unit="0"] button[data-note="40"]').dataset.led === "on");
  ok(`V-pot 1 pushed in pan mode: '${firstParameter}' -> '${nextParameter}'`);

  // Unplug the XT, then plug it back in: it goes, comes back online and shows the names.
  const plug = page.locator(`${unitSel(1)} .plug-button`);
  await plug.click();
  await until(page, "unit 1 unplugged", () =>
    document.querySelector('.unit[data-unit="1"] .unit-state').textContent === "unplugged");
  ok("unit 1 unplugged");
  await plug.click();
  await until(page, "unit 1 back online", () =>
    document.querySelector('.unit[data-unit="1"] .unit-state').textContent === "online");
  const track9 = await hostTrack(page, 9);
  await until(page, "unit 1 painted again", (name) =>
    document.querySelector('.unit[data-unit="1"] .lcd-upper .cell[data-strip="0"]').textContent.trim() === name,
  lcdName(track9.name));
  ok(`unit 1 plugged back in: online, strip 1 shows '${lcdName(track9.name)}' again`);

  const shot = path.join(outDir, "virtual-surface.png");
  await page.screenshot({ path: shot, fullPage: true });
  ok(`screenshot saved: ${shot}`);
}

async function main() {
  const server = startServer();
  let browser;
  let failed = null;
  let page;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      // Root in a container has no sandbox to give.
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    });
    page = await browser.newPage({ viewport: { width: 1680, height: 1050 } });
    await run(page, server);
    // The page goes: its socket closes. The server carries on serving.
    await page.close();
    page = null;
    const url = await server.url;
    const answer = await fetch(url);
    if (answer.status !== 200) throw new Error(`after the page closed its socket, the server answered ${answer.status}`);
    ok("the page closed its socket; the server still serves");
  } catch (error) {
    failed = error;
    if (page) await page.screenshot({ path: path.join(outDir, "failure.png"), fullPage: true }).catch(() => {});
  } finally {
    if (browser) await browser.close().catch(() => {});
  }
  // Ctrl-C: the server stops cleanly.
  server.child.kill("SIGINT");
  let timer;
  const timeout = new Promise((resolve) => { timer = setTimeout(() => resolve(null), WAIT); });
  const exit = await Promise.race([server.exited, timeout]);
  clearTimeout(timer);
  if (exit === null) {
    server.child.kill("SIGKILL");
    failed = failed || new Error("surface-sim serve did not stop on SIGINT");
  } else if (!failed) {
    if (exit.code !== 0) failed = new Error(`surface-sim serve exited with ${exit.code ?? exit.signal} on SIGINT`);
    else if (!server.output().includes("surface-sim serve: stopped"))
      failed = new Error("surface-sim serve did not say it stopped");
    else ok("SIGINT: surface-sim serve stopped cleanly (exit code 0)");
  }
  if (failed) {
    console.log(`not ok - ${failed.message}`);
    console.log(`browser test: ${checks} passed, 1 failed (screenshot: ${path.join(outDir, "failure.png")})`);
    process.exit(1);
  }
  console.log(`browser test: ${checks} checks held`);
  process.exit(0);
}

main();
