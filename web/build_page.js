// Makes the screen editor one self-contained HTML file: the page's
// template with its style, its scripts, the WebAssembly module and the
// sample screen inside, and a Content-Security-Policy that allows the page
// nothing but what it holds (its own script and style, by their hashes).
//
// Usage: node build_page.js OUTPUT PAGE_FOLDER MODULE COLORS_BIN SCREEN_BIN

'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [output, folder, modulePath, colorsPath, screenPath] = process.argv.slice(2);
if (!screenPath) {
  console.error('usage: node build_page.js OUTPUT PAGE_FOLDER MODULE COLORS_BIN SCREEN_BIN');
  process.exit(2);
}

const read = (name) => fs.readFileSync(path.join(folder, name), 'utf8');
const base64 = (file) => fs.readFileSync(file).toString('base64');
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text).digest('base64') + "'";

// The data the script reads: never run, so no policy needs to allow them.
const data = (id, text) => `<script type="application/octet-stream" id="${id}">${text}</script>`;

const style = read('editor.css');
const script = read('module.js') + '\n' + read('editor.js');
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'img-src data: blob:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let page = read('editor.html');
const parts = {
  '@POLICY@': policy,
  '@STYLE@': `<style>${style}</style>`,
  '@DATA@': [
    data('editor-module', base64(modulePath)),
    data('sample-colors', base64(colorsPath)),
    data('sample-screen', base64(screenPath)),
  ].join('\n'),
  '@SCRIPT@': `<script>${script}</script>`,
};
for (const [mark, text] of Object.entries(parts)) {
  if (!page.includes(mark)) {
    console.error(`build_page.js: ${mark} is missing from editor.html`);
    process.exit(1);
  }
  page = page.split(mark).join(text);
}
fs.writeFileSync(output, page);
