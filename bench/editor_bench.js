// The screen editor's cost: its WebAssembly module under Node against the
// same calls natively (editor-loop), on the same screens, in one run; and
// the page's update after a stroke in headless Chromium, the median of 100
// brush strokes on the sample, to the moment every figure shows the new
// screen and to the next frame drawn. bench/README.md gives the figures.
//
// Usage, from the repository's root, after cmake --workflow --preset web:
//   cmake --build --preset web --target editor-loop
//   node bench/editor_bench.js build/web

'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const ScreenEditorModule = require('../web/page/module.js');

const build = path.resolve(process.argv[2] || 'build/web');
const ROUNDS = 200;
const screens = ['examples', 'tests/fixtures/random-text', 'tests/fixtures/worst-case',
                 'tests/fixtures/sentinels'].map((folder) => path.resolve(folder));

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function moduleAgainstNative() {
  const editor = await ScreenEditorModule.load(fs.readFileSync(path.join(build, 'web/screen-editor.wasm')));
  const native = execFileSync(path.join(build, 'web/editor-loop'), [String(ROUNDS), ...screens],
                              { encoding: 'utf8' }).trim().split('\n').map((line) => Number(line.split(' ')[1]));
  console.log('screen                       module ms  native ms  ratio');
  screens.forEach((folder, i) => {
    const colors = fs.readFileSync(path.join(folder, 'colors.bin'));
    const screen = fs.readFileSync(path.join(folder, 'screen.bin'));
    const start = process.hrtime.bigint();
    for (let round = 0; round < ROUNDS; ++round) {
      editor.setScreen(colors, screen);
      editor.adviceText(10);
      editor.cellWhatIfs(452);
      editor.rle3();
    }
    const took = Number(process.hrtime.bigint() - start) / 1e6 / ROUNDS;
    const name = path.relative(process.cwd(), folder).padEnd(28);
    console.log(`${name} ${took.toFixed(3).padStart(9)}  ${native[i].toFixed(3).padStart(9)}  ${(took / native[i]).toFixed(2).padStart(5)}`);
  });
}

async function strokesInChromium() {
  const puppeteer = require(path.join(build, 'web/tests/node_modules/puppeteer-core'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args,
                                           userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-')) });
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(build, 'screen-editor.html')).href);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('[data-editor][aria-busy="false"]');
  await page.select('#tool', 'paint');
  const times = await page.evaluate(async () => {
    const figures = [];
    const frames = [];
    for (let i = 0; i < 100; ++i) {
      const cell = document.querySelector(`[data-cell="${300 + i}"][data-color]`);
      const start = performance.now();
      cell.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, buttons: 1 }));
      window.dispatchEvent(new PointerEvent('pointerup'));
      figures.push(performance.now() - start);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      frames.push(performance.now() - start);
    }
    return { figures, frames };
  });
  await browser.close();
  console.log(`Chromium, 100 strokes on the sample: every figure in ${median(times.figures).toFixed(2)} ms ` +
              `(median), the next frame drawn in ${median(times.frames).toFixed(2)} ms`);
}

(async () => {
  await moduleAgainstNative();
  await strokesInChromium();
})();
