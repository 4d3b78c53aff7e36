'use strict';
// Arguments of renderTransition and renderPlannedTransition: every failure is
// thrown synchronously, with its code and message, before anything is queued.
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {expectError} = require('./support/assertions');
const {dcSource, refused, selectedTransition} = require('./support/render_tracks');

const addon = loadAudioAddon();

const source = (overrides = {}) => ({...dcSource({seconds: 3}), ...overrides});
const SELECTED = selectedTransition();
const REQUIRED_SELECTED_KEYS = Object.keys(SELECTED);

function detachedArray() {
  const array = new Float32Array(8000);
  structuredClone(array.buffer, {transfer: [array.buffer]});
  return array;
}

// The failures a JsTransitionSource can have, as [source, code, message]; the
// messages of checks name the side ("outgoing" or "incoming").
function sourceFailures(side) {
  const context = (message, key) => `${message} on JsTransitionSource.${key}`;
  return [
    [5, 'InvalidArg', 'Missing field `channels`'],
    ['text', 'InvalidArg', 'Missing field `channels`'],
    [{}, 'InvalidArg', 'Missing field `channels`'],
    [source({channels: undefined}), 'InvalidArg', 'Missing field `channels`'],
    [source({channels: null}), 'ArrayExpected', context('Failed to get Array length', 'channels')],
    [source({channels: 'ab'}), 'ArrayExpected', context('Failed to get Array length', 'channels')],
    [
      source({channels: [5]}), 'InvalidArg',
      context('Failed to create reference from TypedArray', 'channels')
    ],
    [source({channels: [[0.5]]}), 'InvalidArg', context('Get TypedArray info failed', 'channels')],
    [
      source({channels: [new Float64Array(4)]}), 'InvalidArg',
      context('Expected Float32Array, got Float64Array', 'channels')
    ],
    [
      source({channels: [new Float32Array(4), new Int16Array(4)]}), 'InvalidArg',
      context('Expected Float32Array, got Int16Array', 'channels')
    ],
    [
      source({channels: [new BigInt64Array(4)]}), 'InvalidArg',
      context('Expected Float32Array, got UnknownArray', 'channels')
    ],
    [source({sampleRate: undefined}), 'InvalidArg', 'Missing field `sampleRate`'],
    [
      source({sampleRate: null}), 'NumberExpected',
      context('Null is not convertible into a 64-bit float', 'sampleRate')
    ],
    [
      source({sampleRate: '8000'}), 'NumberExpected',
      context('String is not convertible into a 64-bit float', 'sampleRate')
    ],
    [source({bpm: undefined}), 'InvalidArg', 'Missing field `bpm`'],
    [
      source({bpm: {}}), 'NumberExpected',
      context('Object is not convertible into a 64-bit float', 'bpm')
    ],
    [source({beats: undefined}), 'InvalidArg', 'Missing field `beats`'],
    [source({beats: 3}), 'ArrayExpected', context('Failed to get Array length', 'beats')],
    [
      source({beats: [0, 'x']}), 'NumberExpected',
      context('String is not convertible into a 64-bit float', 'beats')
    ],
    [source({downbeats: undefined}), 'InvalidArg', 'Missing field `downbeats`'],
    [
      source({downbeats: [null]}), 'NumberExpected',
      context('Null is not convertible into a 64-bit float', 'downbeats')
    ],
    // The checks run after every key is read.
    [source({channels: []}), 'InvalidArg', `${side} PCM has no channels`],
    [
      source({channels: [new Float32Array(0), new Float32Array(10)]}), 'InvalidArg',
      `${side} PCM is empty`
    ],
    [source({channels: [detachedArray()]}), 'InvalidArg', `${side} PCM is empty`],
    [
      source({channels: [new Float32Array(10), new Float32Array(9)]}), 'InvalidArg',
      `${side} PCM channels have differing lengths`
    ],
    [source({sampleRate: 999.5}), 'InvalidArg', `${side} sample rate 999.5 is not usable`],
    [source({sampleRate: 500}), 'InvalidArg', `${side} sample rate 500 is not usable`],
    [source({sampleRate: 0}), 'InvalidArg', `${side} sample rate 0 is not usable`],
    [source({sampleRate: -44100}), 'InvalidArg', `${side} sample rate -44100 is not usable`],
    [source({sampleRate: NaN}), 'InvalidArg', `${side} sample rate NaN is not usable`],
    [source({sampleRate: Infinity}), 'InvalidArg', `${side} sample rate inf is not usable`],
    [source({sampleRate: -Infinity}), 'InvalidArg', `${side} sample rate -inf is not usable`],
    // Beyond 32 bits a rate would be clamped to another rate: it is refused.
    [
      source({sampleRate: 4294967296}), 'InvalidArg', `${side} sample rate 4294967296 is not usable`
    ],
    [
      source({sampleRate: 1e20}), 'InvalidArg',
      `${side} sample rate 100000000000000000000 is not usable`
    ],
    [
      source({channels: [new Float32Array(90001)], sampleRate: 1000}), 'InvalidArg',
      `${side} PCM is 90.0s, beyond the 90s an overlap slice should ever be`
    ],
    [
      source({channels: [new Float32Array(90000 * 2 + 1)], sampleRate: 2000}), 'InvalidArg',
      `${side} PCM is 90.0s, beyond the 90s an overlap slice should ever be`
    ],
    [
      source({channels: [new Float32Array(200000)], sampleRate: 1000}), 'InvalidArg',
      `${side} PCM is 200.0s, beyond the 90s an overlap slice should ever be`
    ],
  ];
}

test('renderTransition: every source failure, on either side', () => {
  for (const [bad, code, message] of sourceFailures('outgoing'))
    expectError(
        () => addon.renderTransition(bad, source(), {}), code, message, `outgoing ${message}`);
  for (const [bad, code, message] of sourceFailures('incoming'))
    expectError(
        () => addon.renderTransition(source(), bad, {}), code, message, `incoming ${message}`);
});

test('renderPlannedTransition: every source failure, on either side', () => {
  for (const [bad, code, message] of sourceFailures('outgoing'))
    expectError(
        () => addon.renderPlannedTransition(bad, source(), SELECTED, {}), code, message,
        `outgoing ${message}`);
  for (const [bad, code, message] of sourceFailures('incoming'))
    expectError(
        () => addon.renderPlannedTransition(source(), bad, SELECTED, {}), code, message,
        `incoming ${message}`);
});

test('renderTransition: failures of the options, after both sources are read', () => {
  const optionsContext = (message, key) => `${message} on JsTransitionOptions.${key}`;
  const regionContext = (message, bound, side) =>
      `${message} on JsRegionConstraint.${bound} on JsTransitionOptions.${side}`;
  const rows = [
    [
      {outgoing: {startEarliest: 'x'}}, 'NumberExpected',
      regionContext('String is not convertible into a 64-bit float', 'startEarliest', 'outgoing')
    ],
    [
      {outgoing: {endLatest: null}}, 'NumberExpected',
      regionContext('Null is not convertible into a 64-bit float', 'endLatest', 'outgoing')
    ],
    [
      {incoming: {startLatest: 'x'}}, 'NumberExpected',
      regionContext('String is not convertible into a 64-bit float', 'startLatest', 'incoming')
    ],
    [
      {incoming: {endEarliest: true}}, 'NumberExpected',
      regionContext('Boolean is not convertible into a 64-bit float', 'endEarliest', 'incoming')
    ],
    [
      {beatLengths: 8}, 'ArrayExpected', optionsContext('Failed to get Array length', 'beatLengths')
    ],
    [
      {beatLengths: [8, 'x']}, 'NumberExpected',
      optionsContext('String is not convertible into an unsigned 32-bit integer', 'beatLengths')
    ],
    [{duckCurve: 'x'}, 'ArrayExpected', optionsContext('Failed to get Array length', 'duckCurve')],
    [
      {duckCurve: [0.5, null]}, 'NumberExpected',
      optionsContext('Null is not convertible into a 64-bit float', 'duckCurve')
    ],
    [
      {diagnostics: 'yes'}, 'BooleanExpected',
      optionsContext('String is not convertible into a boolean', 'diagnostics')
    ],
    [
      {diagnostics: null}, 'BooleanExpected',
      optionsContext('Null is not convertible into a boolean', 'diagnostics')
    ],
    [
      {diagnostics: 1}, 'BooleanExpected',
      optionsContext('Number is not convertible into a boolean', 'diagnostics')
    ],
  ];
  for (const [options, code, message] of rows)
    expectError(() => addon.renderTransition(source(), source(), options), code, message, message);
  // Keys are read before the sources are checked.
  expectError(
      () => addon.renderTransition(source({channels: []}), source(), {diagnostics: 'x'}),
      'BooleanExpected', optionsContext('String is not convertible into a boolean', 'diagnostics'));
  // Both sources bad: the outgoing one is reported.
  expectError(
      () => addon.renderTransition(source({channels: []}), source({sampleRate: 1}), {}),
      'InvalidArg', 'outgoing PCM has no channels');
  expectError(
      () => addon.renderTransition(source(), source({sampleRate: 1}), {}), 'InvalidArg',
      'incoming sample rate 1 is not usable');
});

test('renderPlannedTransition: failures of the selected transition and the options', () => {
  const context = (message, key) => `${message} on JsSelectedTransition.${key}`;
  const rows = [];
  // Each required key, missing while every key before it is present.
  for (const key of REQUIRED_SELECTED_KEYS) {
    const selected = {...SELECTED};
    delete selected[key];
    rows.push([selected, {}, 'InvalidArg', `Missing field \`${key}\``]);
  }
  rows.push(
      [5, {}, 'InvalidArg', 'Missing field `outgoingStart`'],
      [
        {...SELECTED, outgoingStart: 'x'}, {}, 'NumberExpected',
        context('String is not convertible into a 64-bit float', 'outgoingStart')
      ],
      [
        {...SELECTED, beats: 'x'}, {}, 'NumberExpected',
        context('String is not convertible into an unsigned 32-bit integer', 'beats')
      ],
      [
        {...SELECTED, targetBpm: null}, {}, 'NumberExpected',
        context('Null is not convertible into a 64-bit float', 'targetBpm')
      ],
      [
        {...SELECTED, outgoingPitchSemitones: 'x'}, {}, 'NumberExpected',
        context('String is not convertible into a 64-bit float', 'outgoingPitchSemitones')
      ],
      [
        {...SELECTED, incomingPitchSemitones: null}, {}, 'NumberExpected',
        context('Null is not convertible into a 64-bit float', 'incomingPitchSemitones')
      ],
      [
        {...SELECTED, strategy: 5}, {}, 'StringExpected',
        context('Expected a string, found 5', 'strategy')
      ],
      [
        {...SELECTED, strategy: null}, {}, 'StringExpected',
        context('Expected a string, found null', 'strategy')
      ],
      [
        {...SELECTED, handoffFraction: 'x'}, {}, 'NumberExpected',
        context('String is not convertible into a 64-bit float', 'handoffFraction')
      ],
      [
        {...SELECTED, bedPosition: {}}, {}, 'NumberExpected',
        context('Object is not convertible into a 64-bit float', 'bedPosition')
      ],
      [
        {...SELECTED, bassSwapFraction: null}, {}, 'NumberExpected',
        context('Null is not convertible into a 64-bit float', 'bassSwapFraction')
      ],
      [
        {...SELECTED, filterSweep: 'x'}, {}, 'NumberExpected',
        context('String is not convertible into a 64-bit float', 'filterSweep')
      ],
      [
        SELECTED, {duckCurve: 'x'}, 'ArrayExpected',
        'Failed to get Array length on JsPlannedTransitionOptions.duckCurve'
      ],
      [
        SELECTED, {duckCurve: [0, 'x']}, 'NumberExpected',
        'String is not convertible into a 64-bit float on JsPlannedTransitionOptions.duckCurve'
      ],
      // The name must match a data name exactly, letter case included.
      [
        {...SELECTED, strategy: 'Bass_Swap'}, {}, 'InvalidArg',
        'unknown transition strategy \'Bass_Swap\''
      ],
      [
        {...SELECTED, strategy: 'bass swap'}, {}, 'InvalidArg',
        'unknown transition strategy \'bass swap\''
      ],
      [{...SELECTED, strategy: ''}, {}, 'InvalidArg', 'unknown transition strategy \'\''],
      // The options are read before the strategy is parsed.
      [
        {...SELECTED, strategy: 'nope'}, {duckCurve: 1}, 'ArrayExpected',
        'Failed to get Array length on JsPlannedTransitionOptions.duckCurve'
      ],
  );
  for (const [selected, options, code, message] of rows)
    expectError(
        () => addon.renderPlannedTransition(source(), source(), selected, options), code, message,
        message);
  // The strategy is refused before any PCM test.
  expectError(
      () => addon.renderPlannedTransition(
          source({channels: []}), source(), {...SELECTED, strategy: 'Bass_Swap'}, {}),
      'InvalidArg', 'unknown transition strategy \'Bass_Swap\'');
});

test('undefined or null where an object belongs throws the host\'s TypeError', () => {
  const calls = [
    () => addon.renderTransition(),
    () => addon.renderTransition(source(), source()),
    () => addon.renderTransition(source(), source(), null),
    () => addon.renderTransition(undefined, source(), {}),
    () => addon.renderTransition(source(), null, {}),
    () => addon.renderTransition(source(), source(), {outgoing: null}),
    () => addon.renderTransition(source(), source(), {incoming: null}),
    () => addon.renderPlannedTransition(source(), source(), SELECTED),
    () => addon.renderPlannedTransition(source(), source(), null, {}),
    () => addon.renderPlannedTransition(source(), source(), SELECTED, null),
  ];
  for (const [i, call] of calls.entries()) {
    let returned;
    assert.throws(() => {
      returned = call();
    }, TypeError, `call ${i}`);
    assert.equal(returned, undefined);
  }
});

test('accepted edges of the arguments queue a render', async (t) => {
  const settle = (pending) => {
    assert.ok(pending instanceof Promise);
    return pending;
  };

  await t.test('primitive options read as all defaults, like an empty object', async () => {
    const short = dcSource({seconds: 1});
    const expected = refused(
        'no viable transition found: no transition fits: 0 combinations were rejected for a ' +
        '1.0s outgoing track and a 1.0s incoming track, with unconstrained');
    for (const options of [{}, 5, 'text', true, {outgoing: 5, incoming: 'x'}])
      assert.deepEqual(await settle(addon.renderTransition(short, short, options)), expected);
  });

  await t.test('a rate of 1000 Hz and a slice of exactly 90 s pass the checks', async () => {
    const slice = {...source(), channels: [new Float32Array(90000)], sampleRate: 1000};
    const result = await settle(addon.renderPlannedTransition(slice, slice, SELECTED, {}));
    assert.equal(result.rendered, true, result.rejected);
    assert.equal(result.sampleRate, 1000);
  });

  await t.test('a fractional rate is stored truncated', async () => {
    const slice = {...source(), channels: [new Float32Array(8000)], sampleRate: 4000.9};
    const result = await settle(addon.renderPlannedTransition(slice, slice, SELECTED, {}));
    assert.equal(result.sampleRate, 4000);
    assert.equal(result.channels[0].length, 8000);
  });

  await t.test('the largest 32-bit rate is usable', async () => {
    const slice = {...source(), channels: [new Float32Array(4)], sampleRate: 4294967295};
    const result = await settle(addon.renderPlannedTransition(source(), slice, SELECTED, {}));
    assert.equal(result.rendered, false);
    assert.match(result.rejected, /^invalid selected transition: incoming window ends at/);
  });

  await t.test('empty beat lengths and an empty duck curve count as absent', async () => {
    const short = dcSource({seconds: 1});
    const plain = await addon.renderTransition(short, short, {});
    assert.deepEqual(
        await settle(addon.renderTransition(short, short, {beatLengths: [], duckCurve: []})),
        plain);
    // A lone bound has no effect.
    assert.deepEqual(
        await settle(addon.renderTransition(short, short, {outgoing: {startEarliest: 10}})), plain);
  });

  await t.test('extra arguments are ignored', async () => {
    const short = dcSource({seconds: 1});
    const result = await settle(addon.renderTransition(short, short, {}, 'extra'));
    assert.equal(result.rendered, false);
  });
});
