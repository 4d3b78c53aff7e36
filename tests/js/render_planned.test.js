'use strict';
// renderPlannedTransition: the chosen transition's tests, exact results where
// the mix can be computed, the caller's overrides, copies and concurrency.
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {RESULT_KEYS, cloneSource, dcSource, drumSource, peakOf, refused, selectedTransition} =
    require('./support/render_tracks');

const addon = loadAudioAddon();

// Ten seconds of DC at 8 kHz on each side, a 4-beat transition at 120 BPM.
const OUT = dcSource({value: 0.5});
const IN = dcSource({value: 0.5});
const SELECTED = selectedTransition({outgoingStart: 2, incomingStart: 1});
const selected = (overrides) => ({...SELECTED, ...overrides});
const invalid = (message) => refused(`invalid selected transition: ${message}`);

// The equal-power gains of frame i of n, as the renderer computes them.
function equalPower(i, n) {
  const step = Math.fround(1 / (n - 1));
  const t = Math.min(1, Math.fround(i * step));
  const angle = Math.fround(t * Math.fround(Math.PI / 2));
  return {out: Math.cos(angle), in : Math.sin(angle)};
}

test('each test of the chosen transition refuses it with its own text', async () => {
  const rows = [
    [{outgoingStart: NaN}, 'times must be finite'],
    [{incomingStart: Infinity}, 'times must be finite'],
    [{duration: -Infinity}, 'times must be finite'],
    [{outgoingStart: -1}, 'source starts must be non-negative'],
    [{incomingStart: -0.001, duration: NaN}, 'times must be finite'],
    [{incomingStart: -0.001}, 'source starts must be non-negative'],
    [{duration: 1.4999, beats: 3}, 'duration 1.500s is below the 1.500s minimum'],
    [{duration: -2}, 'duration -2.000s is below the 1.500s minimum'],
    [{beats: 0}, 'beat count must be non-zero'],
    [{beats: 0.7}, 'beat count must be non-zero'],
    [{beats: -4}, 'beat count must be non-zero'],
    // 1e39 overflows the 32-bit conversion: not finite, not a BPM message.
    [{targetBpm: 1e39}, 'tempo and pitch fields must be finite'],
    // Half a step past the largest 32-bit float rounds to infinity; just below
    // it rounds to that float, which is finite.
    [{targetBpm: 2 ** 128 - 2 ** 103}, 'tempo and pitch fields must be finite'],
    [
      {targetBpm: 2 ** 128 - 2 ** 103 - 2 ** 75},
      'duration 2.000000s does not match 4 beats at ' +
          '340282346638528859811704183484516925440.000 BPM (0.000000s)'
    ],
    [{outgoingBpm: NaN}, 'tempo and pitch fields must be finite'],
    [{incomingTempoRatio: Infinity}, 'tempo and pitch fields must be finite'],
    [{outgoingPitchSemitones: NaN}, 'tempo and pitch fields must be finite'],
    [{incomingPitchSemitones: -1e300}, 'tempo and pitch fields must be finite'],
    [{outgoingBpm: 0}, 'BPM fields must be positive'],
    [{incomingBpm: -120}, 'BPM fields must be positive'],
    [{targetBpm: 1e-50}, 'BPM fields must be positive'],
    [{outgoingTempoRatio: 0}, 'tempo ratios must be positive'],
    [{incomingTempoRatio: -1}, 'tempo ratios must be positive'],
    [
      {outgoingTempoRatio: 1.0401},
      'tempo ratio deviation 0.0401 exceeds the transparent limit 0.0400'
    ],
    [
      {incomingTempoRatio: 0.95},
      'tempo ratio deviation 0.0500 exceeds the transparent limit 0.0400'
    ],
    [
      {duration: 7.51, beats: 16, targetBpm: 128, incomingStart: 0, outgoingStart: 0},
      'duration 7.510000s does not match 16 beats at 128.000 BPM (7.500000s)'
    ],
    [{duration: 2.001}, 'duration 2.001000s does not match 4 beats at 120.000 BPM (2.000000s)'],
    // Two frames past the end of the slice (one is allowed).
    [{outgoingStart: 8.00025}, 'outgoing window ends at 10.000250s beyond 10.000000s of audio'],
    [{incomingStart: 8.00025}, 'incoming window ends at 10.000250s beyond 10.000000s of audio'],
    [
      {outgoingStart: 100, incomingStart: 100},
      'outgoing window ends at 102.000000s beyond 10.000000s of audio'
    ],
  ];
  for (const [overrides, message] of rows)
    assert.deepEqual(
        await addon.renderPlannedTransition(OUT, IN, selected(overrides), {}), invalid(message),
        message);
  // The window is the source span the transition consumes: start + ratio x duration.
  assert.deepEqual(
      await addon.renderPlannedTransition(
          OUT, IN, selected({outgoingStart: 7.95, outgoingTempoRatio: 1.04}), {}),
      invalid('outgoing window ends at 10.030000s beyond 10.000000s of audio'));
});

test('the edges of the tests pass', async () => {
  const rows = [
    {duration: 1.5, beats: 3},
    {outgoingTempoRatio: 1.04},
    {incomingTempoRatio: 0.96},
    {duration: 7.5, beats: 16, targetBpm: 128, outgoingStart: 0, incomingStart: 0},
    {duration: 2 + 0.9 / 8000},  // within one frame of the beats
    {outgoingStart: 8},          // ends exactly at the end of the slice
    {outgoingStart: 8.000125},   // one frame past it
    {incomingStart: 8.0001},
  ];
  for (const overrides of rows) {
    const result = await addon.renderPlannedTransition(OUT, IN, selected(overrides), {});
    assert.equal(result.rendered, true, `${JSON.stringify(overrides)}: ${result.rejected}`);
  }
});

test('channel counts that neither match nor include mono are refused first', async () => {
  const stereo = dcSource({channels: 2});
  const six = dcSource({channels: 6});
  assert.deepEqual(
      await addon.renderPlannedTransition(stereo, six, selected({outgoingStart: NaN}), {}),
      refused('channel count mismatch: outgoing has 2, incoming has 6, and neither is mono'));
});

test('a window the loudness meter refuses resolves with the meter\'s failure', async () => {
  // The meter takes rates up to 2822400 Hz.
  const fast = dcSource({seconds: 1.6, sampleRate: 2822401});
  assert.deepEqual(
      await addon.renderPlannedTransition(
          fast, fast, selected({outgoingStart: 0, incomingStart: 0, duration: 1.5, beats: 3}), {}),
      refused('dsp failure: loudness meter: InitFailed'));
});

test('an equal-power crossfade of two DC slices has exact values', async () => {
  const result = await addon.renderPlannedTransition(OUT, IN, SELECTED, {});
  assert.deepEqual(Object.keys(result), RESULT_KEYS);
  const {channels, ...rest} = result;
  assert.deepEqual(rest, {
    rendered: true,
    rejected: '',
    sampleRate: 8000,
    duration: 2,
    beats: 4,
    strategy: 'equal-power crossfade',
    outgoingStart: 2,
    incomingStart: 1,
    outgoingResume: 4,
    incomingResume: 3,
    outgoingTempoRatio: 1,
    incomingTempoRatio: 1,
    targetBpm: 120,
    summary: 'Selected 4-beat transition\n\nOutgoing start: 2.00s\nIncoming start: 1.00s\n' +
        'Duration: 2.00s\nTempo: 120.0 -> 120.0 BPM (+0.0%)\nStrategy: equal-power crossfade\n',
  });
  assert.equal(channels.length, 1);
  assert.ok(channels[0] instanceof Float32Array);
  assert.equal(channels[0].length, 16000);
  assert.equal(channels[0][0], 0.5);
  for (let i = 0; i < 16000; i += 250) {
    const gains = equalPower(i, 16000);
    assert.ok(Math.abs(channels[0][i] - 0.5 * (gains.out + gains.in)) < 1e-6, `frame ${i}`);
  }
  assert.ok(Math.abs(channels[0][15999] - 0.5) < 1e-6);
  // The peak, 0.5 x sqrt(2) in the middle, stays below the ceiling untouched.
  assert.ok(Math.abs(peakOf(channels) - 0.5 * Math.SQRT2) < 1e-4);
});

test('a mix above the ceiling is scaled down to it as a whole', async () => {
  const loud = dcSource({value: 0.9});
  const result = await addon.renderPlannedTransition(loud, loud, SELECTED, {});
  const ceiling = 10 ** (-0.5 / 20);
  const peak = peakOf(result.channels);
  assert.ok(peak <= ceiling + 1e-6 && peak > ceiling - 1e-5, `peak ${peak}`);
  // One constant gain: the first frame keeps its share of the peak.
  const gain = ceiling / (0.9 * Math.SQRT2);
  assert.ok(Math.abs(result.channels[0][0] - 0.9 * gain) < 1e-4);
});

test('the louder window is trimmed by at most 6 dB', async () => {
  const middle = 8000;  // of 16000 frames
  const gains = equalPower(middle, 16000);
  // Outgoing 20 dB louder: its envelope falls from 1 to 10^(-6/20) along a
  // smooth step, so the middle frame is scaled by about 0.7506.
  const louder = await addon.renderPlannedTransition(OUT, dcSource({value: 0.05}), SELECTED, {});
  const trim = (1 + 10 ** (-6 / 20)) / 2;
  assert.ok(
      Math.abs(louder.channels[0][middle] - (0.5 * gains.out * trim + 0.05 * gains.in)) < 1e-3);
  assert.ok(Math.abs(louder.channels[0][0] - 0.5) < 1e-6);
  // Incoming louder: its envelope rises from the trim to 1.
  const quieter = await addon.renderPlannedTransition(dcSource({value: 0.05}), OUT, SELECTED, {});
  assert.ok(
      Math.abs(quieter.channels[0][middle] - (0.05 * gains.out + 0.5 * gains.in * trim)) < 1e-3);
  assert.ok(Math.abs(quieter.channels[0][15999] - 0.5) < 1e-5);
  // Within the 1 dB tolerance nothing is trimmed.
  const close = await addon.renderPlannedTransition(OUT, dcSource({value: 0.46}), SELECTED, {});
  assert.ok(Math.abs(close.channels[0][middle] - (0.5 * gains.out + 0.46 * gains.in)) < 1e-5);
});

test('tempo ratios and pitch shifts are the caller\'s', async (t) => {
  await t.test('a stretched side consumes duration x ratio of its slice', async () => {
    const result = await addon.renderPlannedTransition(
        OUT, IN, selected({outgoingTempoRatio: 1.04, incomingTempoRatio: 0.97}), {});
    assert.equal(result.rendered, true, result.rejected);
    assert.equal(result.outgoingTempoRatio, 1.0399999618530273);
    assert.equal(result.incomingTempoRatio, Math.fround(0.97));
    assert.equal(result.outgoingResume, 2 + 2 * Math.fround(1.04));
    assert.equal(result.incomingResume, 1 + 2 * Math.fround(0.97));
    assert.equal(result.channels[0].length, 16000);
    assert.match(result.summary, /Tempo: 120\.0 -> 120\.0 BPM \(\+4\.0%\)/);
  });

  await t.test('the beat count is truncated and repeated', async () => {
    const result = await addon.renderPlannedTransition(OUT, IN, selected({beats: 4.9}), {});
    assert.equal(result.beats, 4);
    assert.match(result.summary, /^Selected 4-beat transition\n/);
  });

  await t.test('a pitch shift within the stretcher\'s range renders', async () => {
    const source = drumSource({seconds: 6, sampleRate: 8000, channels: 1});
    const result = await addon.renderPlannedTransition(
        source, source, selected({outgoingPitchSemitones: 12, incomingPitchSemitones: -7}), {});
    assert.equal(result.rendered, true, result.rejected);
    assert.ok(result.channels[0].every(Number.isFinite));
  });

  await t.test('a pitch shift beyond the stretcher\'s range is refused, not a crash', async () => {
    const rows = [
      [{outgoingPitchSemitones: 60}, '60'],
      [{incomingPitchSemitones: -49}, '-49'],
      [{outgoingPitchSemitones: 1e30}, '1000000015047466219876688855040'],
    ];
    for (const [overrides, shown] of rows)
      assert.deepEqual(
          await addon.renderPlannedTransition(OUT, IN, selected(overrides), {}),
          refused(
              `dsp failure: pitch shift of ${shown} semitones is beyond the ` +
              'stretcher\'s limit of 48'));
  });
});

test(
    'output layout: the incoming rate, and mono spread to the other side\'s channels', async () => {
      const rows = [
        [dcSource({channels: 1}), dcSource({channels: 2}), 2, 8000],
        [dcSource({channels: 2}), dcSource({channels: 1}), 2, 8000],
        [dcSource({channels: 2}), dcSource({channels: 2}), 2, 8000],
        [dcSource({sampleRate: 8000}), dcSource({sampleRate: 16000}), 1, 16000],
        [dcSource({sampleRate: 16000}), dcSource({sampleRate: 8000}), 1, 8000],
      ];
      for (const [outgoing, incoming, channels, rate] of rows) {
        const result = await addon.renderPlannedTransition(outgoing, incoming, SELECTED, {});
        assert.equal(result.rendered, true, result.rejected);
        assert.equal(result.sampleRate, rate);
        assert.equal(result.channels.length, channels);
        for (const channel of result.channels) {
          assert.equal(channel.length, 2 * rate);
          // Both sides are 0.5 everywhere, resampled or not.
          assert.ok(Math.abs(channel[rate] - 0.5 * Math.SQRT2) < 2e-3, `${channel[rate]}`);
        }
      }
    });

test('the caller\'s overrides of the plan', async (t) => {
  const drums = drumSource({seconds: 10, sampleRate: 8000, channels: 1, bpm: 120});
  const other = drumSource({
    seconds: 10,
    sampleRate: 8000,
    channels: 1,
    bpm: 120,
    seed: 9,
    chord: [196, 246.94, 293.66]
  });
  const render = (overrides, options = {}) =>
      addon.renderPlannedTransition(drums, other, selected(overrides), options);

  await t.test('handoffFraction and bedPosition change nothing', async () => {
    const plain = await render({strategy: 'bass_swap'});
    assert.equal(plain.rendered, true, plain.rejected);
    for (const value of [0, 0.5, -3, NaN, Infinity])
      assert.deepEqual(
          await render({strategy: 'bass_swap', handoffFraction: value, bedPosition: value}), plain);
  });

  await t.test('bassSwapFraction re-times only high-pass lanes', async () => {
    const crossfade = await render({});
    assert.deepEqual(await render({bassSwapFraction: 0.2}), crossfade);
    const swap = await render({strategy: 'bass_swap'});
    const early = await render({strategy: 'bass_swap', bassSwapFraction: 0.1});
    assert.notDeepEqual(early, swap);
    // Out of range clamps to 0.05 and 0.95.
    assert.deepEqual(
        await render({strategy: 'bass_swap', bassSwapFraction: -4}),
        await render({strategy: 'bass_swap', bassSwapFraction: 0.05}));
    assert.deepEqual(
        await render({strategy: 'bass_swap', bassSwapFraction: 1e300}),
        await render({strategy: 'bass_swap', bassSwapFraction: 0.95}));
    // The filtered blend has an incoming high-pass lane to re-time.
    assert.notDeepEqual(
        await render({strategy: 'filtered_blend', bassSwapFraction: 0.9}),
        await render({strategy: 'filtered_blend'}));
  });

  await t.test('filterSweep 0 removes the outgoing low-pass sweep', async () => {
    const blend = await render({strategy: 'filtered_blend'});
    assert.equal(blend.strategy, 'filtered blend');
    assert.deepEqual(await render({strategy: 'filtered_blend', filterSweep: 0.5}), blend);
    const unswept = await render({strategy: 'filtered_blend', filterSweep: 0});
    assert.notDeepEqual(unswept, blend);
    assert.deepEqual(await render({strategy: 'filtered_blend', filterSweep: -0}), unswept);
    // With no low-pass lane left, a duck curve has nothing to act on.
    assert.deepEqual(
        await render({strategy: 'filtered_blend', filterSweep: 0}, {duckCurve: [0, 1, 0]}),
        unswept);
  });

  await t.test('a duck curve acts on the low-pass lanes only', async () => {
    const blend = await render({strategy: 'filtered_blend'});
    assert.notDeepEqual(
        await render({strategy: 'filtered_blend'}, {duckCurve: [0, 0.2, 1]}), blend);
    const crossfade = await render({});
    assert.deepEqual(await render({}, {duckCurve: [0, 0.2, 1]}), crossfade);
  });

  await t.test('each strategy shows its display name', async () => {
    const names = {
      equal_power_crossfade: 'equal-power crossfade',
      beatmatched_crossfade: 'beatmatched crossfade',
      bass_swap: 'bass swap',
      filtered_blend: 'filtered blend',
      short_fade: 'short fade',
    };
    for (const [strategy, name] of Object.entries(names)) {
      const result = await render({strategy});
      assert.equal(result.strategy, name);
      assert.ok(result.summary.endsWith(`Strategy: ${name}\n`));
      assert.ok(peakOf(result.channels) <= 10 ** (-0.5 / 20) + 1e-6);
    }
  });
});

test('non-finite samples are read as silence', async () => {
  const dirty = cloneSource(OUT);
  const clean = cloneSource(OUT);
  for (let i = 16000; i < 32000; i += 1001) {
    dirty.channels[0][i] = [NaN, Infinity, -Infinity][i % 3];
    clean.channels[0][i] = 0;
  }
  const fromDirty = await addon.renderPlannedTransition(dirty, IN, SELECTED, {});
  assert.deepEqual(fromDirty, await addon.renderPlannedTransition(clean, IN, SELECTED, {}));
  assert.ok(fromDirty.channels[0].every(Number.isFinite));
  assert.ok(peakOf(fromDirty.channels) > 0.5);
});

test('the inputs are copied at the call', async () => {
  const expected = await addon.renderPlannedTransition(OUT, IN, SELECTED, {duckCurve: [1]});
  const outgoing = cloneSource(OUT);
  const incoming = cloneSource(IN);
  const choice = {...SELECTED};
  const options = {duckCurve: [1]};
  const pending = addon.renderPlannedTransition(outgoing, incoming, choice, options);
  outgoing.channels[0].fill(0.9);
  structuredClone(incoming.channels[0].buffer, {transfer: [incoming.channels[0].buffer]});
  outgoing.sampleRate = 1;
  choice.duration = 'changed';
  options.duckCurve.push('x');
  assert.deepEqual(await pending, expected);
});

test('a getter that detaches an array read earlier cannot reach the copy', async () => {
  const expected = await addon.renderPlannedTransition(OUT, IN, SELECTED, {});
  const outgoing = cloneSource(OUT);
  const channel = outgoing.channels[0];
  const tricky = {
    channels: [channel],
    get sampleRate() {
      structuredClone(channel.buffer, {transfer: [channel.buffer]});
      return 8000;
    },
    bpm: 120,
    beats: outgoing.beats,
    downbeats: outgoing.downbeats,
  };
  assert.deepEqual(await addon.renderPlannedTransition(tricky, IN, SELECTED, {}), expected);
  assert.equal(channel.length, 0);
});

test('concurrent renders each settle with their own result', async () => {
  const rows = [
    [OUT, IN, SELECTED],
    [dcSource({value: 0.2}), IN, selected({strategy: 'short_fade'})],
    [OUT, dcSource({value: 0.1, channels: 2}), selected({incomingStart: 3})],
    [dcSource({value: -0.3}), dcSource({value: 0.3}), selected({outgoingTempoRatio: 1.03})],
  ];
  const together = await Promise.all(rows.map(
      ([outgoing, incoming, choice]) =>
          addon.renderPlannedTransition(outgoing, incoming, choice, {})));
  for (const [i, [outgoing, incoming, choice]] of rows.entries())
    assert.deepEqual(
        together[i], await addon.renderPlannedTransition(outgoing, incoming, choice, {}),
        `render ${i}`);
  assert.notDeepEqual(together[0], together[1]);
});

test('the result object has plain data properties', async () => {
  const result = await addon.renderPlannedTransition(OUT, IN, SELECTED, {});
  assert.equal(Object.getPrototypeOf(result), Object.prototype);
  for (const key of RESULT_KEYS) {
    const descriptor = Object.getOwnPropertyDescriptor(result, key);
    assert.ok(descriptor.writable && descriptor.enumerable && descriptor.configurable, key);
  }
  assert.ok(Array.isArray(result.channels));
  assert.ok(Number.isInteger(result.sampleRate));
});
