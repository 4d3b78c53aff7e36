'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {assertPlainDataProperties, expectError} = require('./support/assertions');
const {sine} = require('./support/signals');

const addon = loadAudioAddon();
const BEAT_INVALID = 'audio samples and sample rate must be valid';
const VOCAL_INVALID = 'channels and sample rate must be valid';
const BEAT_KEYS = ['values', 'frames', 'mels', 'framesPerSecond'];
const VOCAL_KEYS = ['values', 'frames', 'channels', 'bins', 'framesPerSecond'];
const BINS = 2049;

// A deterministic noise-like signal, so that every bin and band carries energy.
function noise(length, seed = 1) {
  const samples = new Float32Array(length);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < length; ++i) {
    state = (state * 1664525 + 1013904223) >>> 0;
    samples[i] = 0.5 * ((state / 2 ** 32) * 2 - 1) + 0.2 * Math.sin(i * 0.05);
  }
  return samples;
}

// ---- Reference computations: a plain DFT of one reflected, windowed frame --

// Sample i of the signal mirrored by `pad` samples at each end, without
// repeating the edge sample.
function reflected(samples, paddedIndex, pad) {
  const index = paddedIndex - pad;
  if (index < 0) return samples[-index];
  if (index >= samples.length) return samples[2 * (samples.length - 1) - index];
  return samples[index];
}

// |X[k]| of the periodic-Hann-windowed frame centred on sample `centre`.
function frameMagnitudes(samples, centre, size, bins) {
  const frame = new Float64Array(size);
  for (let i = 0; i < size; ++i) {
    const window = 0.5 - Math.cos((i * 6.283185307179586) / size) * 0.5;
    frame[i] = reflected(samples, centre + i, size / 2) * window;
  }
  const magnitudes = new Map();
  for (const k of bins) {
    let re = 0;
    let im = 0;
    for (let t = 0; t < size; ++t) {
      const angle = (-2 * Math.PI * ((k * t) % size)) / size;
      re += frame[t] * Math.cos(angle);
      im += frame[t] * Math.sin(angle);
    }
    magnitudes.set(k, Math.hypot(re, im));
  }
  return magnitudes;
}

// The 128 mel bands of the beat model: [lo, centre, hi] in Hz with their
// first bin and weights.
function melFilters() {
  const hz = (m) =>
      (m < 14.999999999999998 ? m * 66.66666666666667 :
                                1000 * Math.exp((m - 14.999999999999998) * 0.06875177742094912));
  const edges = [];
  for (let i = 0; i < 130; ++i) edges.push(hz(0.44999999999999996 + (i * 49.42757499150438) / 129));
  const filters = [];
  for (let j = 0; j < 128; ++j) {
    const [lo, centre, hi] = [edges[j], edges[j + 1], edges[j + 2]];
    const start = Math.max(0, Math.floor((lo * 1024) / 22050));
    const end = Math.min(512, Math.ceil((hi * 1024) / 22050));
    const weights = [];
    for (let k = start; k <= end; ++k) {
      const f = (k * 22050) / 1024;
      const rise = centre > lo ? (f - lo) / (centre - lo) : 0;
      const fall = hi > centre ? (hi - f) / (hi - centre) : 0;
      weights.push(Math.max(0, Math.min(rise, fall)));
    }
    filters.push({lo, centre, hi, start, weights});
  }
  return filters;
}

function referenceBeatFrame(samples, frame, filters) {
  const bins = Array.from({length: 513}, (_, k) => k);
  const magnitudes = frameMagnitudes(samples, frame * 441, 1024, bins);
  return filters.map(({start, weights}) => {
    let sum = -0;
    weights.forEach((w, k) => {
      sum += magnitudes.get(start + k) * 0.03125 * w;
    });
    return Math.fround(Math.log1p(Math.max(sum, 1e-10) * 1000));
  });
}

function assertClose(actual, expected, label, relative = 1e-5) {
  assert.ok(
      Math.abs(actual - expected) <= relative * Math.max(1, Math.abs(expected)),
      `${label}: ${actual} vs ${expected}`);
}

// ---- beatSpectrogram -------------------------------------------------------

test('beatSpectrogram: argument errors are thrown synchronously', () => {
  const ok = new Float32Array(2048).fill(0.1);
  const rows = [
    [[], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[null, 22050], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[[0.1, 0.2], 22050], 'InvalidArg', 'Get TypedArray info failed'],
    // The array is converted before the rate is looked at.
    [[new Float64Array(4), NaN], 'InvalidArg', 'Expected Float32Array, got Float64Array'],
    [[new Int16Array(4), 22050], 'InvalidArg', 'Expected Float32Array, got Int16Array'],
    [[ok], 'NumberExpected', 'Undefined is not convertible into a 64-bit float'],
    [[ok, '22050'], 'NumberExpected', 'String is not convertible into a 64-bit float'],
    [[ok, null], 'NumberExpected', 'Null is not convertible into a 64-bit float'],
    [[ok, 999], 'InvalidArg', BEAT_INVALID],
    [[ok, 999.999], 'InvalidArg', BEAT_INVALID],
    [[ok, -22050], 'InvalidArg', BEAT_INVALID],
    [[ok, NaN], 'InvalidArg', BEAT_INVALID],
    [[ok, Infinity], 'InvalidArg', BEAT_INVALID],
    [[ok, -Infinity], 'InvalidArg', BEAT_INVALID],
    [[new Float32Array(0), 22050], 'InvalidArg', BEAT_INVALID],
  ];
  for (const [args, code, message] of rows)
    expectError(
        () => addon.beatSpectrogram(...args), code, message,
        `beatSpectrogram(${args.map(String).join(', ')})`);
});

test('beatSpectrogram: shapes for several lengths and rates', async () => {
  const rows = [
    // [length, rate, frames]
    [22050, 22050, 51],
    [514, 22050, 2],
    [513, 22050, 0],
    [441 * 10, 22050, 11],
    [441 * 10 - 1, 22050, 10],
    [22050, 22051, 51],  // within 1 Hz counts as 22050
    [22050, 22049, 51],
    [22050, 22051.5, 0],
    [22050, 44100, 0],
    [22050, 1000, 0],
    [5, 22050, 0],
  ];
  for (const [length, rate, frames] of rows) {
    const pending = addon.beatSpectrogram(noise(length), rate);
    assert.ok(pending instanceof Promise);
    const result = await pending;
    const label = `${length} samples at ${rate} Hz`;
    assert.deepEqual(Object.keys(result), BEAT_KEYS, label);
    assertPlainDataProperties(result, 'result');
    assert.ok(result.values instanceof Float32Array, label);
    assert.equal(result.frames, frames, label);
    assert.equal(result.values.length, frames * 128, label);
    assert.equal(result.mels, 128, label);
    assert.equal(result.framesPerSecond, 50, label);
  }
});

test('beatSpectrogram: silence gives the value of an all-zero band everywhere', async () => {
  const floor = Math.fround(Math.log1p(1e-10 * 1000));
  const result = await addon.beatSpectrogram(new Float32Array(22050), 22050);
  assert.equal(result.frames, 51);
  assert.ok(result.values.every((value) => value === floor));
});

test('beatSpectrogram: a tone peaks in the mel band around its frequency', async () => {
  const filters = melFilters();
  for (const frequency of [100, 440, 2500, 8000]) {
    const result = await addon.beatSpectrogram(
        sine({seconds: 1, sampleRate: 22050, frequency, amplitude: 0.5}), 22050);
    const frame = result.values.subarray(25 * 128, 26 * 128);  // well inside the signal
    const peak = frame.indexOf(Math.max(...frame));
    assert.ok(
        filters[peak].lo < frequency && frequency < filters[peak].hi,
        `${frequency} Hz peaks in band ${peak} (${filters[peak].lo}..${filters[peak].hi} Hz)`);
  }
});

test('beatSpectrogram: frames are stored one after another, the edges mirrored', async () => {
  const samples = noise(3000, 7);
  const result = await addon.beatSpectrogram(samples, 22050);
  assert.equal(result.frames, 7);
  const filters = melFilters();
  for (const frame of [0, 1, 3, 6]) {
    const expected = referenceBeatFrame(samples, frame, filters);
    for (let band = 0; band < 128; ++band)
      assertClose(result.values[frame * 128 + band], expected[band], `frame ${frame} band ${band}`);
  }
});

// ---- vocalSpectrogram ------------------------------------------------------

test('vocalSpectrogram: argument errors are thrown synchronously', () => {
  const ok = new Float32Array(4096).fill(0.1);
  const rows = [
    [[], 'ArrayExpected', 'Failed to get Array length'],
    [[ok, 44100], 'ArrayExpected', 'Failed to get Array length'],
    [[null, 44100], 'ArrayExpected', 'Failed to get Array length'],
    [[[ok, 0.5], 44100], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[[ok, [0.5]], 44100], 'InvalidArg', 'Get TypedArray info failed'],
    // The channels are converted before the rate is looked at.
    [[[ok, new Float64Array(4)], NaN], 'InvalidArg', 'Expected Float32Array, got Float64Array'],
    [[[ok, ok]], 'NumberExpected', 'Undefined is not convertible into a 64-bit float'],
    [[[ok, ok], '44100'], 'NumberExpected', 'String is not convertible into a 64-bit float'],
    [[[ok, new Float32Array(0)], 44100], 'InvalidArg', VOCAL_INVALID],
    [[[new Float32Array(0)], 44100], 'InvalidArg', VOCAL_INVALID],
    [[[ok, ok], 999], 'InvalidArg', VOCAL_INVALID],
    [[[ok, ok], NaN], 'InvalidArg', VOCAL_INVALID],
    [[[ok, ok], Infinity], 'InvalidArg', VOCAL_INVALID],
    [[[], NaN], 'InvalidArg', VOCAL_INVALID],
  ];
  for (const [args, code, message] of rows)
    expectError(
        () => addon.vocalSpectrogram(...args), code, message,
        `vocalSpectrogram(${args.map(String).join(', ')})`);
});

test('vocalSpectrogram: shapes for several lengths, rates and channel counts', async () => {
  const rows = [
    // [channel lengths, rate, frames]
    [[44100, 44100], 44100, 44],
    [[2050, 2050], 44100, 3],
    [[2049, 2049], 44100, 0],
    [[10240, 10240], 44100, 11],
    [[10239, 10239], 44100, 10],
    [[4096, 4096], 44101, 5],  // within 1 Hz counts as 44100
    [[4096, 4096], 44099, 5],
    [[4096, 4096], 44101.5, 0],
    [[4096, 4096], 48000, 0],
    [[44100], 44100, 0],
    [[4096, 4096, 4096], 44100, 0],
    [[4096, 4097], 44100, 0],
    [[], 44100, 0],
  ];
  for (const [lengths, rate, frames] of rows) {
    const result = await addon.vocalSpectrogram(lengths.map((n, c) => noise(n, c + 1)), rate);
    const label = `${lengths.join('/')} samples at ${rate} Hz`;
    assert.deepEqual(Object.keys(result), VOCAL_KEYS, label);
    assertPlainDataProperties(result, 'result');
    assert.ok(result.values instanceof Float32Array, label);
    assert.equal(result.frames, frames, label);
    assert.equal(result.values.length, 2 * BINS * frames, label);
    assert.equal(result.channels, 2, label);
    assert.equal(result.bins, BINS, label);
    assert.equal(result.framesPerSecond, 43.06640625, label);
  }
});

test(
    'vocalSpectrogram: a bin-centred tone lands in its bin; a silent channel stays 0', async () => {
      const bin = 100;
      const left = sine({seconds: 1, frequency: (bin * 44100) / 4096, amplitude: 1});
      const result = await addon.vocalSpectrogram([left, new Float32Array(left.length)], 44100);
      const n = result.frames;
      assert.equal(n, 44);
      // Frames 2 to 41 lie wholly inside the signal; the mirrored edges of a sine
      // are no longer one tone.
      for (let t = 2; t <= 41; ++t) {
        let best = 0;
        for (let k = 1; k < BINS; ++k)
          if (result.values[k * n + t] > result.values[best * n + t]) best = k;
        assert.equal(best, bin, `frame ${t}`);
      }
      // Full scale under a periodic Hann window: |X| = 4096 / 4 at the tone's bin.
      assertClose(result.values[bin * n + 20], 1024, 'peak magnitude', 1e-3);
      assert.ok(result.values.subarray(BINS * n).every((value) => value === 0));
    });

test('vocalSpectrogram: values are laid out channel, bin, frame; the edges mirrored', async () => {
  const channels = [noise(6000, 3), noise(6000, 4)];
  const result = await addon.vocalSpectrogram(channels, 44100);
  const n = result.frames;
  assert.equal(n, 6);
  const bins = [0, 1, 37, 500, 2047, 2048];
  for (const [c, samples] of channels.entries()) {
    for (const t of [0, 2, 5]) {
      const expected = frameMagnitudes(samples, t * 1024, 4096, bins);
      for (const k of bins)
        assertClose(
            result.values[c * BINS * n + k * n + t], expected.get(k),
            `channel ${c} bin ${k} frame ${t}`, 1e-4);
    }
  }
});

test('vocalSpectrogram: each channel is copied when it is read', async (t) => {
  const left = noise(8192, 5);
  const right = noise(8192, 6);
  const expected = await addon.vocalSpectrogram([left, right], 44100);

  await t.test('a getter that detaches an earlier channel changes nothing', async () => {
    const first = left.slice();
    const list = [first];
    Object.defineProperty(list, 1, {
      enumerable: true,
      get() {
        structuredClone(first.buffer, {transfer: [first.buffer]});
        return right;
      },
    });
    const result = await addon.vocalSpectrogram(list, 44100);
    assert.equal(first.length, 0);
    assert.deepEqual(result, expected);
  });

  await t.test('changing the arrays after the call changes nothing', async () => {
    const channels = [left.slice(), right.slice()];
    const pending = addon.vocalSpectrogram(channels, 44100);
    channels[0].fill(0);
    structuredClone(channels[1].buffer, {transfer: [channels[1].buffer]});
    assert.deepEqual(await pending, expected);
  });

  await t.test('non-finite samples are read as 0', async () => {
    const dirty = [left.slice(), right.slice()];
    const clean = [left.slice(), right.slice()];
    for (let i = 0; i < 8192; i += 331) {
      dirty[i % 2][i] = [NaN, Infinity, -Infinity][i % 3];
      clean[i % 2][i] = 0;
    }
    const [fromDirty, fromClean] = await Promise.all(
        [addon.vocalSpectrogram(dirty, 44100), addon.vocalSpectrogram(clean, 44100)]);
    assert.deepEqual(fromDirty, fromClean);
    assert.ok(fromDirty.values.every(Number.isFinite));
  });
});

test('beatSpectrogram: the samples are copied and non-finite ones read as 0', async () => {
  const samples = noise(5000, 9);
  const expected = await addon.beatSpectrogram(samples, 22050);
  const copy = samples.slice();
  const pending = addon.beatSpectrogram(copy, 22050);
  copy.fill(1);
  assert.deepEqual(await pending, expected);

  const dirty = samples.slice();
  const clean = samples.slice();
  for (let i = 0; i < dirty.length; i += 97) {
    dirty[i] = [NaN, Infinity, -Infinity][i % 3];
    clean[i] = 0;
  }
  assert.deepEqual(
      await addon.beatSpectrogram(dirty, 22050), await addon.beatSpectrogram(clean, 22050));
});

test('spectrogram calls made together each settle with their own result', async () => {
  const inputs = [1, 2, 3, 4].map((seed) => noise(30000, seed));
  const together = await Promise.all([
    ...inputs.map((samples) => addon.beatSpectrogram(samples, 22050)),
    ...inputs.map((samples) => addon.vocalSpectrogram([samples, samples], 44100)),
    addon.analyze(sine({seconds: 3}), 44100, 3),
  ]);
  for (const [i, samples] of inputs.entries()) {
    assert.deepEqual(together[i], await addon.beatSpectrogram(samples, 22050), `beat ${i}`);
    assert.deepEqual(
        together[4 + i], await addon.vocalSpectrogram([samples, samples], 44100), `vocal ${i}`);
  }
  assert.notDeepEqual(together[0].values, together[1].values);
});
