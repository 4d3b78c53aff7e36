'use strict';
// renderTransition: planned and rendered transitions between drum slices at
// known tempos, the library's refusals as results, copies and concurrency.
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {RESULT_KEYS, cloneSource, drumSource, peakOf, refused} = require('./support/render_tracks');

const addon = loadAudioAddon();
const CEILING = 10 ** (-0.5 / 20);

const OUT = drumSource({bpm: 124, seconds: 20, seed: 3});
const IN = drumSource({bpm: 128, seconds: 20, seed: 5, chord: [196, 246.94, 293.66]});
// Small mono slices for the cases that only need a plan.
const small = (overrides = {}) =>
    drumSource({bpm: 120, seconds: 12, sampleRate: 11025, channels: 1, ...overrides});
const FAST = {
  beatLengths: [8]
};

const fixed = (value, digits) => value.toFixed(digits);

function expectedSummary(result) {
  const change = Math.fround((Math.fround(result.outgoingTempoRatio) - 1) * 100);
  return `Selected ${result.beats}-beat transition\n\n` +
      `Outgoing start: ${fixed(result.outgoingStart, 2)}s\n` +
      `Incoming start: ${fixed(result.incomingStart, 2)}s\n` +
      `Duration: ${fixed(result.duration, 2)}s\n` +
      `Tempo: 124.0 -> ${fixed(result.targetBpm, 1)} BPM (${change >= 0 ? '+' : ''}${
             fixed(change, 1)}%)\n` +
      `Strategy: ${result.strategy}\n`;
}

let planned;
test.before(async () => {
  planned = await addon.renderTransition(OUT, IN, {});
});

test('two drum slices at 124 and 128 BPM are blended at 128 BPM', () => {
  const result = planned;
  assert.deepEqual(Object.keys(result), RESULT_KEYS);
  assert.equal(result.rendered, true, result.rejected);
  assert.equal(result.rejected, '');
  assert.equal(result.sampleRate, 22050);
  assert.equal(result.targetBpm, 128);
  assert.equal(result.outgoingTempoRatio, Math.fround(128 / 124));
  assert.equal(result.incomingTempoRatio, 1);
  assert.ok([4, 8, 16, 32].includes(result.beats), `${result.beats} beats`);
  assert.equal(result.duration, (result.beats * 60) / 128);
  assert.ok(
      [
        'equal-power crossfade', 'beatmatched crossfade', 'bass swap', 'filtered blend',
        'short fade'
      ].includes(result.strategy),
      result.strategy);
  // The outgoing side is stretched, so it consumed duration x ratio of its slice.
  assert.ok(
      Math.abs(
          result.outgoingResume -
          (result.outgoingStart + result.duration * result.outgoingTempoRatio)) < 1e-9);
  assert.equal(result.incomingResume, result.incomingStart + result.duration);
  assert.ok(result.outgoingStart >= 0 && result.outgoingResume <= 20);
  assert.equal(result.channels.length, 2);
  for (const channel of result.channels) {
    assert.ok(channel instanceof Float32Array);
    assert.equal(channel.length, Math.round(22050 * result.duration));
    assert.ok(channel.every(Number.isFinite));
  }
  const peak = peakOf(result.channels);
  assert.ok(peak > 0.1 && peak <= CEILING + 1e-6, `peak ${peak}`);
  assert.equal(result.summary, expectedSummary(result));
});

test('diagnostics add the chosen candidate\'s scores to the summary, nothing else', async () => {
  const result = await addon.renderTransition(OUT, IN, {diagnostics: true});
  const scores = result.summary.slice(planned.summary.length);
  assert.ok(result.summary.startsWith(planned.summary));
  assert.match(
      scores,
      /^\ntempo compatibility: {4}\d\.\d\d\nphrase alignment: {7}\d\.\d\d\nspectral compatibility: \d\.\d\d\nloudness compatibility: \d\.\d\d\ntotal: {18}\d\.\d\d\n$/);
  assert.deepEqual({...result, summary: ''}, {...planned, summary: ''});
  assert.deepEqual(await addon.renderTransition(OUT, IN, {diagnostics: false}), planned);
});

test('a duck curve leaves a plan without a low-pass lane unchanged', async () => {
  assert.notEqual(planned.strategy, 'filtered blend');
  assert.deepEqual(await addon.renderTransition(OUT, IN, {duckCurve: [0, 1, 0.25, 0]}), planned);
});

test('region constraints and beat lengths steer the plan', async () => {
  const source = small();
  const steered = await addon.renderTransition(source, source, {
    ...FAST,
    outgoing: {startEarliest: 5, startLatest: 5.2},
    incoming: {startEarliest: 2, startLatest: 2},
  });
  assert.equal(steered.rendered, true, steered.rejected);
  assert.equal(steered.beats, 8);
  assert.equal(steered.duration, 4);
  assert.equal(steered.outgoingStart, 5);  // the one beat in the window
  assert.equal(steered.incomingStart, 2);
  assert.equal(steered.outgoingResume, 9);  // same tempo: nothing stretched
  assert.equal(steered.incomingResume, 6);
  // A bound without its partner has no effect.
  const plain = await addon.renderTransition(source, source, FAST);
  assert.deepEqual(
      await addon.renderTransition(
          source, source, {...FAST, outgoing: {startEarliest: 5}, incoming: {endLatest: 3}}),
      plain);
});

test('the output has the incoming rate and the wider channel layout', async () => {
  const rows = [
    [small(), small(), 1, 11025],
    [small(), small({channels: 2}), 2, 11025],
    [small({channels: 2}), small(), 2, 11025],
    [small({sampleRate: 8000}), small(), 1, 11025],
  ];
  for (const [outgoing, incoming, channels, rate] of rows) {
    const result = await addon.renderTransition(outgoing, incoming, FAST);
    assert.equal(result.rendered, true, result.rejected);
    assert.equal(result.sampleRate, rate);
    assert.equal(result.channels.length, channels);
    for (const channel of result.channels)
      assert.equal(channel.length, Math.round(rate * result.duration));
  }
});

test('what the library refuses resolves with rendered false and its text', async () => {
  const source = small();
  const rows = [
    [
      {...source, bpm: 0}, source, {},
      'invalid beat analysis: bpm must be finite and positive, got 0'
    ],
    [
      {...source, bpm: NaN}, source, {},
      'invalid beat analysis: bpm must be finite and positive, got NaN'
    ],
    [
      {...source, bpm: 1e39}, source, {},
      'invalid beat analysis: bpm must be finite and positive, got inf'
    ],
    [
      source, {...source, bpm: -5}, {},
      'invalid beat analysis: bpm must be finite and positive, got -5'
    ],
    [
      {...source, beats: [0.5, 0.5]}, source, {},
      'invalid beat analysis: beats must be strictly increasing, but [1] = 0.5 follows 0.5'
    ],
    [
      {...source, beats: [-1]}, source, {},
      'invalid beat analysis: beats[0] must be finite and non-negative, got -1'
    ],
    [
      source, {...source, downbeats: [1, NaN]}, {},
      'invalid beat analysis: downbeats[1] must be finite and non-negative, got NaN'
    ],
    [
      source, source, {outgoing: {startEarliest: 10, startLatest: 5}},
      'unsupported configuration: outgoing start window ends before it begins: 10..=5'
    ],
    [
      source, source, {incoming: {endEarliest: 1, endLatest: Infinity}},
      'unsupported configuration: incoming end window must be finite, got 1..=inf'
    ],
    [
      small({channels: 2}), small({channels: 6}), {},
      'channel count mismatch: outgoing has 2, incoming has 6, and neither is mono'
    ],
    [
      small({seconds: 1.6}), small({seconds: 1.6}), {},
      'no viable transition found: no transition fits: 0 combinations were rejected for a 1.6s ' +
          'outgoing track and a 1.6s incoming track, with unconstrained'
    ],
    // 10 outgoing and 10 incoming downbeats, 4 configured lengths, none allowed.
    [
      small({seconds: 20}), small({seconds: 20}), {beatLengths: [3]},
      'no viable transition found: no transition fits: 400 combinations were rejected for a ' +
          '20.0s outgoing track and a 20.0s incoming track, with beat lengths [3]'
    ],
    [
      small({seconds: 20}), small({seconds: 20}), {
        outgoing: {startEarliest: 1, startLatest: 2, endEarliest: 3, endLatest: 4},
        beatLengths: [8, 16]
      },
      'no viable transition found: no transition fits: 40 combinations were rejected for a ' +
          '20.0s outgoing track and a 20.0s incoming track, with outgoing start in 1.00..=2.00s, ' +
          'outgoing end in 3.00..=4.00s, beat lengths [8, 16]'
    ],
  ];
  for (const [outgoing, incoming, options, rejected] of rows) {
    const pending = addon.renderTransition(outgoing, incoming, options);
    assert.ok(pending instanceof Promise);
    assert.deepEqual(await pending, refused(rejected), rejected);
  }
});

test('non-finite samples are read as silence', async () => {
  const clean = small({seconds: 10});
  const dirty = cloneSource(clean);
  for (let i = 0; i < clean.channels[0].length; i += 997) {
    dirty.channels[0][i] = [NaN, Infinity, -Infinity][i % 3];
    clean.channels[0][i] = 0;
  }
  const fromDirty = await addon.renderTransition(dirty, dirty, FAST);
  assert.equal(fromDirty.rendered, true, fromDirty.rejected);
  assert.deepEqual(fromDirty, await addon.renderTransition(clean, clean, FAST));
  assert.ok(fromDirty.channels[0].every(Number.isFinite));
  assert.ok(peakOf(fromDirty.channels) > 0.1);
});

test('inputs changed after the call do not change the result', async () => {
  const outgoing = cloneSource(OUT);
  const incoming = cloneSource(IN);
  const options = {outgoing: {}, duckCurve: [1, 0]};
  const pending = addon.renderTransition(outgoing, incoming, options);
  outgoing.channels[0].fill(0);
  outgoing.beats.length = 0;
  outgoing.bpm = 0;
  structuredClone(incoming.channels[1].buffer, {transfer: [incoming.channels[1].buffer]});
  options.outgoing.startEarliest = 100;
  options.beatLengths = [3];
  assert.deepEqual(await pending, planned);
});

test('concurrent renders each settle with their own result', async () => {
  const rows = [
    [small(), small({seed: 4}), FAST],
    [small({bpm: 126}), small({bpm: 64}), FAST],  // read as 128: half time
    [small({channels: 2}), small(), {beatLengths: [4]}],
    [small(), small({seconds: 1.6}), {}],
  ];
  const together = await Promise.all(rows.map(
      ([outgoing, incoming, options]) => addon.renderTransition(outgoing, incoming, options)));
  for (const [i, [outgoing, incoming, options]] of rows.entries())
    assert.deepEqual(
        together[i], await addon.renderTransition(outgoing, incoming, options), `render ${i}`);
  assert.equal(together[1].targetBpm, 128);
  assert.equal(together[1].outgoingTempoRatio, Math.fround(128 / 126));
  assert.equal(together[3].rendered, false);
  assert.equal(new Set(together.map((result) => result.channels.length)).size, 3);
});
