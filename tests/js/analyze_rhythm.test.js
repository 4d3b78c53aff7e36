'use strict';
// Tempo, beats and bar starts as analyze returns them to JavaScript.
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAudioAddon} = require('./support/addons');
const {clickTrack} = require('./support/signals');

const addon = loadAudioAddon();

function nearestDistance(times, t) {
  return Math.min(...times.map((time) => Math.abs(time - t)));
}

test('click tracks give their tempo, a beat on every click and a bar every four beats', async () => {
  const rows = [
    {bpm: 120, sampleRate: 44100},
    {bpm: 128, sampleRate: 44100},
    {bpm: 140, sampleRate: 48000},
  ];
  for (const {bpm, sampleRate} of rows) {
    const where = `${bpm} BPM at ${sampleRate} Hz`;
    const seconds = 16;
    const result =
        await addon.analyze(clickTrack({seconds, sampleRate, bpm}), sampleRate, seconds);
    assert.ok(Math.abs(result.bpm - bpm) < 0.2, `${where}: bpm ${result.bpm}`);
    assert.ok(Math.abs(result.beatInterval - 60 / bpm) < 0.001, where);
    assert.ok(result.beatConfidence > 0 && result.beatConfidence <= 1, where);
    assert.equal(result.firstBeat, result.beats[0], where);

    const period = 60 / bpm;
    const clicks = [];
    for (let t = 0; t < seconds - 0.1; t += period) clicks.push(t);
    // The grid starts within one period of the audible start, so the click
    // at 0 may lie before it.
    for (const click of clicks.slice(1))
      assert.ok(nearestDistance(result.beats, click) < 0.01, `${where}: click at ${click}`);
    for (let i = 1; i < result.beats.length; ++i)
      assert.ok(result.beats[i] > result.beats[i - 1], where);
    // A bar is four beats: the downbeats are every fourth beat from one of the first four.
    const phase = result.beats.indexOf(result.downbeats[0]);
    assert.ok(phase >= 0 && phase < 4, `${where}: first downbeat ${result.downbeats[0]}`);
    assert.deepEqual(result.downbeats, result.beats.filter((_, i) => i % 4 === phase), where);
  }
});

test('silence falls back to the prior grid of 118.125 BPM', async () => {
  const result = await addon.analyze(new Float32Array(441000), 44100, 10);
  assert.equal(result.bpm, 118.125);
  assert.equal(result.beatInterval, 0.5079);
  assert.equal(result.firstBeat, 0.0058);
  assert.equal(result.beatConfidence, 0.0282);
  assert.equal(result.beats.length, 20);
  for (const [k, beat] of result.beats.entries())
    assert.equal(beat, Math.round((k * 175 / 344.53125 + 256 / 44100) * 10000) / 10000, `beat ${k}`);
  assert.deepEqual(result.downbeats, [0, 4, 8, 12, 16].map((k) => result.beats[k]));
});

test('too little audio for a tempo leaves the rhythm fields empty', async () => {
  for (const length of [511, 8575]) {
    const result = await addon.analyze(new Float32Array(length), 44100, length / 44100);
    assert.equal(result.bpm, 0, `${length} samples`);
    assert.equal(result.beatInterval, 0);
    assert.equal(result.firstBeat, 0);
    assert.equal(result.beatConfidence, 0);
    assert.deepEqual(result.beats, []);
    assert.deepEqual(result.downbeats, []);
  }
  const enough = await addon.analyze(new Float32Array(8576), 44100, 8576 / 44100);
  assert.equal(enough.bpm, 118.125);
});

test('an absurd duration gives a bounded beat list', async () => {
  const result = await addon.analyze(new Float32Array(441000), 44100, 1e9);
  assert.equal(result.bpm, 118.125);
  assert.ok(result.beats.length > 0 && result.beats.length <= 2 ** 19);
  assert.ok(result.downbeats.length <= result.beats.length / 4 + 1);
});
