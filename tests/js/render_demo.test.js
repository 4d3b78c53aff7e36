'use strict';
// The demo's render half: it plans and renders the transition between its two
// tracks and writes it to transition.wav in the working directory.
const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {buildDir} = require('./support/addons');
const {readWav} = require('../../examples/wav');

const DEMO = path.join(__dirname, '../../examples/demo.js');

function runDemo(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumbra-render-demo-'));
  try {
    const output = execFileSync(
        process.execPath, [DEMO, ...args],
        {cwd: dir, env: {...process.env, LUMBRA_BUILD_DIR: buildDir}, encoding: 'utf8'});
    const file = path.join(dir, 'transition.wav');
    const bytes = fs.existsSync(file) ? fs.readFileSync(file) : null;
    return {output, bytes, wav: bytes && readWav(file)};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

test('the demo writes the rendered transition of its synthesized tracks', () => {
  for (const [args, format, bits] of [[[], 1, 16], [['--float'], 3, 32]]) {
    const {output, bytes, wav} = runDemo(args);
    assert.match(output, /transition synthesized 124 BPM -> synthesized 128 BPM/);
    assert.match(output, /Selected \d+-beat transition\n\n {2}Outgoing start: /);
    assert.match(output, /Tempo: 124\.0 -> 128\.0 BPM \(\+3\.2%\)/);
    assert.match(output, /written .*transition\.wav \(1 ch, 44100 Hz/);
    assert.ok(bytes, 'transition.wav exists');
    assert.equal(bytes.readUInt16LE(20), format);
    assert.equal(bytes.readUInt16LE(34), bits);
    assert.equal(wav.sampleRate, 44100);
    assert.equal(wav.channels.length, 1);
    // 16 beats at the analysed tempo of about 128 BPM.
    assert.ok(Math.abs(wav.channels[0].length - 7.5 * 44100) < 100, `${wav.channels[0].length}`);
    let peak = 0;
    for (const sample of wav.channels[0]) peak = Math.max(peak, Math.abs(sample));
    assert.ok(peak > 0.1 && peak <= 10 ** (-0.5 / 20) + 1e-4, `peak ${peak}`);
  }
});
