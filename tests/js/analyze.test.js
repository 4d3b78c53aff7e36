'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {assertPlainDataProperties} = require('./support/assertions');
const {clickTrack, sine} = require('./support/signals');

const addon = loadAudioAddon();
const INVALID = 'audio samples, sample rate, and duration must be valid';

const RESULT_KEYS = [
  'analysisVersion',
  'duration',
  'bpm',
  'beatInterval',
  'firstBeat',
  'beatConfidence',
  'beats',
  'downbeats',
  'phraseBoundaries',
  'phrases',
  'key',
  'keyConfidence',
  'chroma',
  'audibleStartTime',
  'pickupTime',
  'pickupConfidence',
  'mixInTime',
  'mixInConfidence',
  'introEndTime',
  'outroStartTime',
  'contentEndTime',
  'mixOutTime',
  'loudnessLufs',
  'peakDbfs',
  'dynamicRangeDb',
  'energyCurve',
  'lowEnergyCurve',
  'midEnergyCurve',
  'highEnergyCurve',
  'vocalActivityMask',
  'vocalProbability',
  'instrumentalProbability',
  'mixInCandidates',
  'mixOutCandidates',
  'meter',
  'transitionFeatureFrames',
  'structuralBoundaryCandidates',
];

const NESTED_KEYS = {
  phrases: ['start', 'end', 'type', 'confidence'],
  energyCurve: ['time', 'energy'],
  lowEnergyCurve: ['time', 'energy'],
  midEnergyCurve: ['time', 'energy'],
  highEnergyCurve: ['time', 'energy'],
  mixInCandidates: ['time', 'score', 'type'],
  mixOutCandidates: ['time', 'score', 'type'],
  transitionFeatureFrames:
      ['time', 'energy', 'low', 'mid', 'high', 'vocal', 'novelty', 'transientDensity', 'stability'],
  structuralBoundaryCandidates: [
    'time', 'observedTime', 'confidence', 'source', 'noveltyPeak', 'energyDelta', 'lowDelta',
    'vocalDelta', 'stabilityBefore', 'stabilityAfter', 'downbeatDistance'
  ],
};

// Every number of a result, with its path.
function* numbersOf(value, path = 'result') {
  if (typeof value === 'number')
    yield [path, value];
  else if (Array.isArray(value))
    for (const [i, v] of value.entries()) yield* numbersOf(v, `${path}[${i}]`);
  else if (value && typeof value === 'object')
    for (const [k, v] of Object.entries(value)) yield* numbersOf(v, `${path}.${k}`);
}

const track = clickTrack({seconds: 12});
let trackResult;
test.before(async () => {
  trackResult = await addon.analyze(track, 44100, 12);
});

test('the exports object lists the exports in their fixed order, then analysisVersion', () => {
  const order = [
    'analyze', 'beatSpectrogram', 'renderTransition', 'vocalSpectrogram', 'renderPlannedTransition',
    'analysisVersion'
  ];
  assert.deepEqual(Object.keys(addon), order);
  assert.equal(addon.analysisVersion, 13);
  for (const name of order.slice(0, -1)) {
    assert.equal(typeof addon[name], 'function', name);
    assert.equal(addon[name].name, name);
  }
});

test('argument errors are thrown synchronously with their code and message', () => {
  const ok = new Float32Array(4410).fill(0.1);
  const rows = [
    [[], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[null, 44100, 1], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[5, 44100, 1], 'InvalidArg', 'Failed to create reference from TypedArray'],
    [[[0.1, 0.2], 44100, 1], 'InvalidArg', 'Get TypedArray info failed'],
    [[{length: 2}, 44100, 1], 'InvalidArg', 'Get TypedArray info failed'],
    [[new DataView(new ArrayBuffer(8)), 44100, 1], 'InvalidArg', 'Get TypedArray info failed'],
    // The array is converted before the numbers are looked at.
    [[new Float64Array(4), 'x', NaN], 'InvalidArg', 'Expected Float32Array, got Float64Array'],
    [[new Int8Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Int8Array'],
    [[new Uint8Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Uint8Array'],
    [
      [new Uint8ClampedArray(4), 44100, 1], 'InvalidArg',
      'Expected Float32Array, got Uint8ClampedArray'
    ],
    [[new Int16Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Int16Array'],
    [[new Uint16Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Uint16Array'],
    [[new Int32Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Int32Array'],
    [[new Uint32Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got Uint32Array'],
    [[new BigInt64Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got UnknownArray'],
    [[new BigUint64Array(4), 44100, 1], 'InvalidArg', 'Expected Float32Array, got UnknownArray'],
    [[ok], 'NumberExpected', 'Undefined is not convertible into a 64-bit float'],
    [[ok, '44100', 1], 'NumberExpected', 'String is not convertible into a 64-bit float'],
    [[ok, null, 1], 'NumberExpected', 'Null is not convertible into a 64-bit float'],
    [[ok, 10n, 1], 'NumberExpected', 'Unknown is not convertible into a 64-bit float'],
    [[ok, 44100], 'NumberExpected', 'Undefined is not convertible into a 64-bit float'],
    [[ok, 44100, {}], 'NumberExpected', 'Object is not convertible into a 64-bit float'],
    [[ok, 44100, true], 'NumberExpected', 'Boolean is not convertible into a 64-bit float'],
    [[ok, 999, 1], 'InvalidArg', INVALID],
    [[ok, 999.999, 1], 'InvalidArg', INVALID],
    [[ok, -44100, 1], 'InvalidArg', INVALID],
    [[ok, NaN, 1], 'InvalidArg', INVALID],
    [[ok, Infinity, 1], 'InvalidArg', INVALID],
    [[ok, 44100, 0], 'InvalidArg', INVALID],
    [[ok, 44100, -0], 'InvalidArg', INVALID],
    [[ok, 44100, -1], 'InvalidArg', INVALID],
    [[ok, 44100, NaN], 'InvalidArg', INVALID],
    [[ok, 44100, Infinity], 'InvalidArg', INVALID],
    [[ok, 44100, -Infinity], 'InvalidArg', INVALID],
    [[new Float32Array(0), 44100, 1], 'InvalidArg', INVALID],
    [[new Float32Array(new ArrayBuffer(16), 16), 44100, 1], 'InvalidArg', INVALID],
  ];
  for (const [args, code, message] of rows) {
    let returned;
    assert.throws(
        () => {
          returned = addon.analyze(...args);
        },
        (error) => error instanceof Error && error.code === code && error.message === message,
        `analyze(${args.map(String).join(', ')})`);
    assert.equal(returned, undefined);
  }
});

test('the edges of the accepted range resolve', async () => {
  const samples = sine({seconds: 1, sampleRate: 1000});
  const atMinimumRate = await addon.analyze(samples, 1000, 1);
  assert.equal(atMinimumRate.analysisVersion, 13);
  const tinyDuration = await addon.analyze(samples, 1000, 5e-324);
  assert.equal(tinyDuration.duration, 0);  // rounded to four decimals
  // Extra arguments are ignored.
  const extra = await addon.analyze(samples, 1000, 1, 'ignored');
  assert.deepEqual(extra, atMinimumRate);
});

test('hostile but accepted numbers neither hang nor blow up', async () => {
  const samples = sine({seconds: 2});
  const rows = [
    [1e12, 2],
    [44100, 1e308],
    [1.7976931348623157e308, 1.7976931348623157e308],
    [44100, 1e-300],
    [4294967296, 3600],
  ];
  for (const [rate, duration] of rows) {
    const result = await addon.analyze(samples, rate, duration);
    assert.equal(Object.keys(result).length, 37, `rate ${rate}, duration ${duration}`);
  }
  // A duration too large to be multiplied by 10000 comes back as given.
  const huge = await addon.analyze(samples, 44100, 1e308);
  assert.equal(huge.duration, 1e308);
});

test('analyze returns a Promise that resolves with the 37-key result', async () => {
  const pending = addon.analyze(track, 44100, 12);
  assert.ok(pending instanceof Promise);
  const result = await pending;
  assert.deepEqual(Object.keys(result), RESULT_KEYS);
  assert.deepEqual(result, trackResult);
  assert.equal(Object.getPrototypeOf(result), Object.prototype);
  assert.equal(result.analysisVersion, 13);
  assert.equal(result.duration, 12);
  assert.equal(typeof result.key, 'string');
  assert.deepEqual(result.meter, {beatsPerBar: 4, confidence: 0.15, source: 'assumed-4-4'});
  assert.deepEqual(Object.keys(result.meter), ['beatsPerBar', 'confidence', 'source']);
  assert.ok(result.energyCurve.length > 0);
  for (const key of ['beats', 'downbeats', 'phraseBoundaries', 'chroma', 'vocalActivityMask'])
    for (const value of result[key]) assert.equal(typeof value, 'number', key);
});

test('every object of the result has plain properties in the fixed key order', () => {
  assertPlainDataProperties(trackResult, 'result');
  assertPlainDataProperties(trackResult.meter, 'result.meter');
  for (const [key, keys] of Object.entries(NESTED_KEYS)) {
    assert.ok(Array.isArray(trackResult[key]), key);
    for (const [i, item] of trackResult[key].entries()) {
      assert.deepEqual(Object.keys(item), keys, `${key}[${i}]`);
      assertPlainDataProperties(item, `${key}[${i}]`);
    }
  }
  // The properties are writable and deletable like any plain object's.
  const saved = trackResult.bpm;
  trackResult.bpm = 1;
  assert.equal(trackResult.bpm, 1);
  trackResult.bpm = saved;
});

test('every number of the result has at most four decimals', () => {
  for (const [path, value] of numbersOf(trackResult)) {
    if (!Number.isFinite(value)) continue;
    assert.equal(Math.round(value * 10000) / 10000, value, path);
  }
});

test('a silent track gives the floors of the level figures and empty lists', async () => {
  const result = await addon.analyze(new Float32Array(441000), 44100, 10);
  assert.equal(result.loudnessLufs, -70);
  assert.equal(result.peakDbfs, -70);
  assert.equal(result.dynamicRangeDb, 0);
  assert.equal(result.audibleStartTime, 0);
  assert.ok(result.energyCurve.every((point) => point.energy === 0));
  assert.deepEqual(result.mixInCandidates.filter((c) => typeof c.type !== 'string'), []);
  assert.deepEqual(Object.keys(result), RESULT_KEYS);
});

test('key texts keep their sharp and flat signs; silence names no key', async () => {
  // Held chords whose key the analysis names with a sign.
  const chord = (frequencies) => {
    const samples = new Float32Array(8 * 22050);
    for (let i = 0; i < samples.length; ++i)
      for (const f of frequencies) samples[i] += 0.1 * Math.sin((2 * Math.PI * f * i) / 22050);
    return samples;
  };
  const rows = [
    [[138.59, 277.18, 329.63, 415.3], 'C\u266F minor'],
    [[207.65, 261.63, 311.13, 415.3], 'A\u266D major'],
    [[], ''],
  ];
  for (const [frequencies, key] of rows) {
    const result = await addon.analyze(chord(frequencies), 22050, 8);
    assert.equal(result.key, key);
  }
});

test('the samples are copied at the call', async (t) => {
  await t.test('changing the array after the call changes nothing', async () => {
    const samples = track.slice();
    const pending = addon.analyze(samples, 44100, 12);
    samples.fill(0);
    assert.deepEqual(await pending, trackResult);
  });

  await t.test('detaching the buffer after the call changes nothing', async () => {
    const samples = track.slice();
    const pending = addon.analyze(samples, 44100, 12);
    structuredClone(samples.buffer, {transfer: [samples.buffer]});
    assert.equal(samples.length, 0);
    assert.deepEqual(await pending, trackResult);
  });

  await t.test('a detached array reads as no samples', () => {
    const samples = track.slice();
    structuredClone(samples.buffer, {transfer: [samples.buffer]});
    assert.throws(() => addon.analyze(samples, 44100, 12), {code: 'InvalidArg', message: INVALID});
  });

  await t.test('a view into a larger buffer reads only its own elements', async () => {
    const padded = new Float32Array(track.length + 2000).fill(0.9);
    padded.set(track, 1000);
    const view = new Float32Array(padded.buffer, 1000 * 4, track.length);
    assert.deepEqual(await addon.analyze(view, 44100, 12), trackResult);
  });

  await t.test(
      'a length-tracking view over a resizable buffer is read at its current length',
      async (sub) => {
        const buffer = new ArrayBuffer(track.length * 4, {maxByteLength: track.length * 8});
        const view = new Float32Array(buffer);
        if (!buffer.resizable) return sub.skip('no resizable ArrayBuffer in this host');
        view.set(track);
        const pending = addon.analyze(view, 44100, 12);
        buffer.resize(track.length * 8);
        view.fill(1);
        buffer.resize(4);
        assert.deepEqual(await pending, trackResult);
      });
});

test('non-finite samples are read as silence', async () => {
  const dirty = track.slice();
  const clean = track.slice();
  for (let i = 0; i < dirty.length; i += 997) {
    dirty[i] = [NaN, Infinity, -Infinity][i % 3];
    clean[i] = 0;
  }
  const [fromDirty, fromClean] =
      await Promise.all([addon.analyze(dirty, 44100, 12), addon.analyze(clean, 44100, 12)]);
  assert.deepEqual(fromDirty, fromClean);
  for (const [path, value] of numbersOf(fromDirty)) assert.ok(Number.isFinite(value), path);
});

test('calls made back to back each settle with their own result', async () => {
  const inputs = [
    clickTrack({seconds: 8, bpm: 100, seed: 3}),
    clickTrack({seconds: 8, bpm: 128, seed: 4}),
    sine({seconds: 8, frequency: 330}),
    clickTrack({seconds: 8, bpm: 140, seed: 5}),
  ];
  const together = await Promise.all(inputs.map((samples) => addon.analyze(samples, 44100, 8)));
  for (const [i, samples] of inputs.entries())
    assert.deepEqual(together[i], await addon.analyze(samples, 44100, 8), `input ${i}`);
  assert.notDeepEqual(together[0], together[1]);
});
