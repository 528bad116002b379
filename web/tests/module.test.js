// The editor's WebAssembly module loaded as the page loads it (module.js),
// on the sample and every fixture: its bits and rle3 are the encoder's,
// byte for byte, and its advice is screen-advisor --json's, byte for byte,
// plain, with blank codes, with --optimize and with --plan.
//
// Usage: node --test module.test.js, with SCREEN_EDITOR_MODULE (the
// .wasm), SCREEN_ADVISOR, SCREEN_SAMPLE and SCREEN_FIXTURES set.

'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const ScreenEditorModule = require('../page/module.js');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

function screens() {
  const found = [['sample', env('SCREEN_SAMPLE')]];
  const fixtures = env('SCREEN_FIXTURES');
  for (const name of fs.readdirSync(fixtures).sort()) {
    const folder = path.join(fixtures, name);
    if (fs.statSync(folder).isDirectory()) found.push([name, folder]);
  }
  return found;
}

const advisor = (folder, ...options) =>
  execFileSync(env('SCREEN_ADVISOR'), ['--json', ...options], { cwd: folder, encoding: 'utf8' });

test('the module encodes and advises as the programs do', async (t) => {
  const editor = await ScreenEditorModule.load(fs.readFileSync(env('SCREEN_EDITOR_MODULE')));
  for (const [name, folder] of screens()) {
    await t.test(name, () => {
      editor.setScreen(fs.readFileSync(path.join(folder, 'colors.bin')),
                       fs.readFileSync(path.join(folder, 'screen.bin')));
      assert.ok(editor.setBlank(''));
      assert.deepEqual(Buffer.from(editor.bits()), fs.readFileSync(path.join(folder, 'bits')));
      assert.deepEqual(Buffer.from(editor.rle3()), fs.readFileSync(path.join(folder, 'rle3')));
      assert.equal(editor.adviceText(10), advisor(folder));
      assert.equal(editor.adviceText(3, 3), advisor(folder, '--top', '3', '--plan', '3'));
      assert.ok(editor.setBlank('32,96-127'));
      assert.equal(editor.adviceText(10), advisor(folder, '--blank', '32,96-127'));
      assert.equal(editor.adviceText(5, 0, true),
                   advisor(folder, '--blank', '32,96-127', '--optimize', '--top', '5'));
    });
  }
});

test('a bad blank list is refused and leaves the codes', async () => {
  const editor = await ScreenEditorModule.load(fs.readFileSync(env('SCREEN_EDITOR_MODULE')));
  const sample = env('SCREEN_SAMPLE');
  editor.setScreen(fs.readFileSync(path.join(sample, 'colors.bin')),
                   fs.readFileSync(path.join(sample, 'screen.bin')));
  assert.ok(editor.setBlank('32'));
  assert.equal(editor.setBlank('32-'), false);
  assert.equal(editor.adviceText(10), advisor(sample, '--blank', '32'));
});
