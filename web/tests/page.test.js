// The page in a real browser: headless Chromium, driven by puppeteer-core,
// on the built screen-editor.html from file://, every figure held against
// the programs'. It asks for nothing outside the file and throws no error.
// Leaves a screenshot beside the page, screen-editor.png.
//
// Usage: node --test page.test.js, with SCREEN_EDITOR_PAGE, SCREEN_ENCODER,
// SCREEN_ADVISOR, SCREEN_SAMPLE, SCREEN_FIXTURES and PUPPETEER_CORE (the
// package's folder) set; CHROMIUM names the browser where it is not
// "chromium" on the PATH. Exits 77 (skipped) where there is no browser.

'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { pathToFileURL } = require('node:url');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const chromium = findChromium();
if (chromium === null) {
  console.log('no chromium on the PATH (or in CHROMIUM): the page is not tried');
  process.exit(77);
}
const puppeteer = require(env('PUPPETEER_CORE'));

const pageUrl = pathToFileURL(env('SCREEN_EDITOR_PAGE')).href;
const sample = env('SCREEN_SAMPLE');
const fixture = (name) => path.join(env('SCREEN_FIXTURES'), name);

// Runs a program in a copy of `folder` with `files` written over it.
function runIn(folder, program, args, files = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'screen-editor-'));
  for (const name of ['colors.bin', 'screen.bin']) fs.copyFileSync(path.join(folder, name), path.join(work, name));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(work, name), bytes);
  const out = execFileSync(program, args, { cwd: work, encoding: 'utf8' });
  return { work, out };
}

const advisorJson = (folder, ...args) =>
  JSON.parse(runIn(folder, env('SCREEN_ADVISOR'), ['--json', '--top', '0', ...args]).out);

let browser;
let page;
let downloads;
const problems = [];

async function ready() {
  await page.waitForSelector('[data-editor][aria-busy="false"]', { timeout: 20000 });
}

const size = () => page.$eval('[data-rle3-bits]:not([data-what-if]):not([data-change])',
                              (e) => Number(e.textContent));
const message = () => page.$eval('[data-message]', (e) => e.textContent);
const cellColors = () =>
  page.$$eval('[data-cell][data-color]', (cells) => cells.map((c) => Number(c.dataset.color)));

async function openFresh() {
  await page.goto(pageUrl);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await ready();
}

// The file the page downloads on a click of `action`, read whole.
async function downloaded(action, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await page.click(`[data-action=${action}]`);
  for (let i = 0; i < 200 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(fs.existsSync(file), `${name} was not downloaded`);
  return fs.readFileSync(file);
}

async function loadFile(kind, file) {
  const input = await page.$(`input[type=file][data-load=${kind}]`);
  await input.uploadFile(file);
  await page.waitForFunction((k) => true, {}, kind);
  await ready();
}

test.before(async () => {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium refuses to start as root with its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                     userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-')) });
  page = await browser.newPage();
  await page.setViewport({ width: 1500, height: 1150 });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (entry) => {
    if (entry.type() === 'error') problems.push(`console: ${entry.text()}`);
  });
  page.on('request', (request) => {
    if (!/^(file|data|blob):/.test(request.url())) problems.push(`request: ${request.url()}`);
  });
  downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
});

test.after(async () => {
  if (page) await page.screenshot({ path: path.join(path.dirname(env('SCREEN_EDITOR_PAGE')), 'screen-editor.png'), fullPage: true });
  if (browser) await browser.close();
});

test('opens on the sample with the encoder\'s size, and its cells', async () => {
  await openFresh();
  assert.equal(await size(), fs.readFileSync(path.join(sample, 'rle3')).length);
  const colors = fs.readFileSync(path.join(sample, 'colors.bin'));
  assert.deepEqual(await cellColors(), Array.from(colors));
  assert.equal(await page.$$eval('[data-rle3-bits]:not([data-what-if]):not([data-change])', (e) => e.length), 1);
});

test('a loaded screen shows its cells and its size', async () => {
  await openFresh();
  await loadFile('colors', path.join(fixture('random-text'), 'colors.bin'));
  await loadFile('screen', path.join(fixture('random-text'), 'screen.bin'));
  assert.equal(await message(), 'loaded screen.bin (1000 bytes)');
  assert.equal(await size(), fs.readFileSync(path.join(fixture('random-text'), 'rle3')).length);
  assert.deepEqual(await cellColors(), Array.from(fs.readFileSync(path.join(fixture('random-text'), 'colors.bin'))));
  const chars = await page.$$eval('[data-cell][data-color]', (cells) => cells.map((c) => Number(c.dataset.char)));
  assert.deepEqual(chars, Array.from(fs.readFileSync(path.join(fixture('random-text'), 'screen.bin'))));
});

test('a cell\'s what-ifs are screen-advisor --try\'s, and its charge --json\'s', async () => {
  await openFresh();
  await page.click('[data-cell="452"][data-color]');
  await ready();
  const whatIfs = await page.$$eval('[data-what-if]', (buttons) =>
    buttons.map((b) => [Number(b.dataset.whatIf), Number(b.dataset.rle3Bits), b.dataset.keepsLook]));
  assert.equal(whatIfs.length, 16);
  for (const [v, bits] of whatIfs.filter(([v]) => [0, 3, 6, 10, 15].includes(v))) {
    assert.equal(bits, advisorJson(sample, '--try', `@452=${v}`).rle3_bits, `colour ${v}`);
  }
  const advice = advisorJson(sample);
  const charge = await page.$eval('[data-cell="452"][data-color]', (c) => c.dataset.charge);
  assert.equal(charge, String(advice.charges[11][12]));
});

test('a change is undone and redone, by button and by key', async () => {
  await openFresh();
  const before = await size();
  await page.click('[data-cell="452"][data-color]');
  await page.click('[data-what-if="0"]');
  await ready();
  const after = await size();
  assert.equal(after, advisorJson(sample, '--try', '@452=0').rle3_bits);
  assert.notEqual(after, before);
  assert.equal(await message(),
               `cell 452 to colour 0: rle3 from ${before} to ${after} bits (undo takes it back)`);
  await page.click('[data-action=undo]');
  await ready();
  assert.equal(await size(), before);
  await page.click('[data-action=redo]');
  await ready();
  assert.equal(await size(), after);
  await page.focus('#cells');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  assert.equal(await size(), before);
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Z');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  assert.equal(await size(), after);
});

test('a list entry applies with a click, and a drag of the brush is one change', async () => {
  await openFresh();
  const entry = await page.$eval('[data-change][data-kind=recoloring]', (e) =>
    ({ from: e.dataset.from, to: e.dataset.to, bits: Number(e.dataset.rle3Bits) }));
  await page.click('[data-change][data-kind=recoloring]');
  await ready();
  assert.equal(await size(), entry.bits);
  assert.equal(entry.bits, advisorJson(sample, '--try', `${entry.from}=${entry.to}`).rle3_bits);
  await page.click('[data-action=undo]');
  await page.select('#tool', 'paint');
  await page.click('[data-paint="2"]');
  const box = async (cell) => (await page.$(`[data-cell="${cell}"][data-color]`)).boundingBox();
  const first = await box(400);
  const last = await box(404);
  await page.mouse.move(first.x + 5, first.y + 5);
  await page.mouse.down();
  await page.mouse.move(last.x + 5, last.y + 5, { steps: 12 });
  await page.mouse.up();
  const painted = (await cellColors()).slice(400, 405);
  assert.deepEqual(painted, [2, 2, 2, 2, 2]);
  const colors = Buffer.from(fs.readFileSync(path.join(sample, 'colors.bin')));
  colors.fill(2, 400, 405);
  assert.equal(await size(), JSON.parse(runIn(sample, env('SCREEN_ADVISOR'), ['--json', '--top', '0'],
                                              { 'colors.bin': colors }).out).rle3_bits);
  await page.click('[data-action=undo]');
  await ready();
  assert.deepEqual((await cellColors()).slice(400, 405),
                   Array.from(fs.readFileSync(path.join(sample, 'colors.bin')).subarray(400, 405)));
});

test('Optimize gives the colours of --blank 32 --optimize --write-colors', async () => {
  await openFresh();
  await page.$eval('[data-option=blank]', (input) => {
    input.value = '32';
    input.dispatchEvent(new Event('change'));
  });
  await ready();
  await page.click('[data-action=optimize]');
  await ready();
  const advised = advisorJson(sample, '--blank', '32', '--optimize');
  const o = advised.optimized;
  assert.equal(await message(), `optimized: from ${o.rle3_bits_before} to ${advised.rle3_bits} ` +
    `bits, ${o.cells_changed} blank cells changed; every blank cell ${o.one_value} would give ` +
    `${o.rle3_bits_one_value} bits`);
  const written = runIn(sample, env('SCREEN_ADVISOR'), ['--blank', '32', '--optimize', '--top', '0',
                                                        '--write-colors', 'optimized.bin']);
  const expected = fs.readFileSync(path.join(written.work, 'optimized.bin'));
  assert.deepEqual(await downloaded('download-colors', 'colors.bin'), expected);
  assert.equal(await size(), advised.rle3_bits);
});

test('Plan shows --plan N\'s steps, applied one by one', async () => {
  await openFresh();
  await page.$eval('[data-option=plan]', (input) => { input.value = '3'; });
  await page.click('[data-action=plan]');
  await ready();
  const planned = advisorJson(sample, '--plan', '3');
  const steps = await page.$$eval('[data-plan-step]', (b) => b.length);
  assert.equal(steps, planned.plan.length);
  for (let i = 0; i < steps; ++i) {
    await page.click(`[data-plan-step="${i}"]`);
    await ready();
    assert.equal(await size(), planned.plan[i].rle3_bits, `step ${i + 1}`);
  }
});

test('bits and rle3 download as the encoder writes them, the SVG as --svg draws it', async () => {
  await openFresh();
  assert.deepEqual(await downloaded('download-bits', 'bits'), fs.readFileSync(path.join(sample, 'bits')));
  assert.deepEqual(await downloaded('download-rle3', 'rle3'), fs.readFileSync(path.join(sample, 'rle3')));
  assert.deepEqual(await downloaded('download-screen', 'screen.bin'), fs.readFileSync(path.join(sample, 'screen.bin')));
  const svg = runIn(sample, env('SCREEN_ADVISOR'), ['--svg']).out;
  assert.equal((await downloaded('download-svg', 'cost-map.svg')).toString('utf8'), svg);
});

test('a bad file is said, naming it and the reason, and what was shown stays', async () => {
  await openFresh();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bad-'));
  const empty = path.join(work, 'colors.bin');
  fs.writeFileSync(empty, '');
  const before = await size();
  await loadFile('colors', empty);
  assert.match(await message(), /^cannot load colors\.bin: the file is empty$/);
  assert.equal(await size(), before);
  const font = path.join(work, 'font.bin');
  fs.writeFileSync(font, Buffer.alloc(1000));
  await loadFile('font', font);
  assert.match(await message(), /^cannot load font\.bin as a font: a font holds 2048 bytes/);
  const huge = path.join(work, 'screen.bin');
  fs.writeFileSync(huge, Buffer.alloc(1 << 20));
  await loadFile('screen', huge);
  assert.match(await message(), /^cannot load screen\.bin: it holds 1048576 bytes/);
  assert.equal(await size(), before);
  assert.deepEqual(await cellColors(), Array.from(fs.readFileSync(path.join(sample, 'colors.bin'))));
});

// The pixel at the middle of cell `cell` as the canvas draws it.
const pixelOfCell = (cell) => page.$eval('#screen-canvas', (canvas, c) => {
  const x = (c % 40) * 24 + 10;
  const y = Math.floor(c / 40) * 24 + 10;
  return Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
}, cell);

test('a font draws each character, and stays after a reload', async () => {
  await openFresh();
  // Every glyph all ink: cell 452, of colour 10, is then that colour.
  const font = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'font-')), 'font.bin');
  fs.writeFileSync(font, Buffer.alloc(2048, 0xff));
  assert.notDeepEqual(await pixelOfCell(452), [255, 119, 119]);
  await loadFile('font', font);
  assert.equal(await message(), 'loaded the font font.bin');
  await page.click('#heat');  // the cost map off, to see the ink itself
  await ready();
  assert.deepEqual(await pixelOfCell(452), [255, 119, 119]);
  await page.reload();
  await ready();
  await page.click('#heat');
  await ready();
  assert.deepEqual(await pixelOfCell(452), [255, 119, 119]);
});

test('a reload shows the same screen', async () => {
  await openFresh();
  await page.click('[data-cell="452"][data-color]');
  await page.click('[data-what-if="0"]');
  await ready();
  const changed = await size();
  const colors = await cellColors();
  await page.reload();
  await ready();
  assert.equal(await size(), changed);
  assert.deepEqual(await cellColors(), colors);
});

test('nothing outside the file was asked for, and no error thrown', () => {
  assert.deepEqual(problems, []);
});
