'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {buildDir} = require('./support/addons');
const {clickTrack} = require('./support/signals');
const {parseWav, toMono} = require('../../examples/wav');

// A WAV file of interleaved frames in the given format.
function wavBytes({code, bits, channels, sampleRate = 8000, frames, extensible = false}) {
  const bytesPerSample = bits / 8;
  const dataSize = frames.length * channels * bytesPerSample;
  const fmtSize = extensible ? 40 : 16;
  const buffer = Buffer.alloc(12 + 8 + fmtSize + 8 + dataSize);
  buffer.write('RIFF', 0, 'latin1');
  buffer.writeUInt32LE(buffer.length - 8, 4);
  buffer.write('WAVE', 8, 'latin1');
  buffer.write('fmt ', 12, 'latin1');
  buffer.writeUInt32LE(fmtSize, 16);
  buffer.writeUInt16LE(extensible ? 0xfffe : code, 20);
  buffer.writeUInt16LE(channels, 22);
  buffer.writeUInt32LE(sampleRate, 24);
  buffer.writeUInt32LE(sampleRate * channels * bytesPerSample, 28);
  buffer.writeUInt16LE(channels * bytesPerSample, 32);
  buffer.writeUInt16LE(bits, 34);
  if (extensible) {
    buffer.writeUInt16LE(22, 36);
    buffer.writeUInt16LE(code, 44);  // first two bytes of the sub-format GUID
  }
  let at = 12 + 8 + fmtSize;
  buffer.write('data', at, 'latin1');
  buffer.writeUInt32LE(dataSize, at + 4);
  at += 8;
  for (const frame of frames)
    for (const sample of frame) {
      if (code === 1 && bits === 16)
        buffer.writeInt16LE(sample, at);
      else if (code === 3 && bits === 32)
        buffer.writeFloatLE(sample, at);
      at += bytesPerSample;
    }
  return buffer;
}

test('the demo WAV reader reads 16-bit PCM and 32-bit float, plain and extensible', () => {
  const pcm =
      parseWav(wavBytes({code: 1, bits: 16, channels: 2, frames: [[16384, -32768], [0, 32767]]}));
  assert.equal(pcm.sampleRate, 8000);
  assert.deepEqual(pcm.channels.map((c) => Array.from(c)), [[0.5, 0], [-1, 32767 / 32768]]);
  const float = parseWav(
      wavBytes({code: 3, bits: 32, channels: 1, frames: [[0.25], [-0.75]], extensible: true}));
  assert.deepEqual(Array.from(float.channels[0]), [0.25, -0.75]);
  assert.deepEqual(Array.from(toMono(pcm.channels)), [-0.25, (32767 / 32768) / 2]);
});

test('the demo WAV reader refuses what it cannot read', () => {
  const rows = [
    [Buffer.from('not a wav file at all'), /not a RIFF\/WAVE file/],
    [wavBytes({code: 1, bits: 24, channels: 1, frames: []}), /only 16-bit PCM and 32-bit float/],
    [wavBytes({code: 3, bits: 64, channels: 1, frames: []}), /only 16-bit PCM and 32-bit float/],
    [wavBytes({code: 1, bits: 16, channels: 1, frames: [[1]]}).subarray(0, 36), /no data chunk/],
  ];
  for (const [bytes, message] of rows) assert.throws(() => parseWav(bytes), message);
});

test('the demo analyses two WAV files named on its command line', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumbra-demo-'));
  try {
    const files = [1, 2].map((seed) => {
      const samples = clickTrack({seconds: 6, sampleRate: 22050, seed});
      const file = path.join(dir, `track${seed}.wav`);
      const frames = Array.from(samples, (s) => [Math.round(s * 32767)]);
      fs.writeFileSync(file, wavBytes({code: 1, bits: 16, channels: 1, sampleRate: 22050, frames}));
      return file;
    });
    const output = execFileSync(
        process.execPath, [path.join(__dirname, '../../examples/demo.js'), ...files],
        {cwd: dir, env: {...process.env, LUMBRA_BUILD_DIR: buildDir}, encoding: 'utf8'});
    assert.match(output, /analysis version 13/);
    assert.match(output, /track1\.wav[\s\S]*duration\s+6\.00 s[\s\S]*track2\.wav/);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
