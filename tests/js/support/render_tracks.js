'use strict';
// Track slices for the render tests: drums at a known tempo with their beat
// grid, and constant (DC) slices whose mix can be computed exactly.

// Beat and downbeat times of a steady tempo from `first` to the slice's end.
function grid({bpm, seconds, first = 0, beatsPerBar = 4}) {
  const beats = [];
  for (let k = 0; first + (k * 60) / bpm < seconds; ++k) beats.push(first + (k * 60) / bpm);
  return {beats, downbeats: beats.filter((_, k) => k % beatsPerBar === 0)};
}

// A kick on every beat (accented on the bar), a hat on the off-beats and a
// held chord; the channels differ by the sign of the hat.
function drumSource({
  bpm = 120,
  seconds = 20,
  sampleRate = 22050,
  channels = 2,
  chord = [220, 261.63, 329.63],
  seed = 1,
  level = 1,
} = {}) {
  const frames = Math.round(seconds * sampleRate);
  const data = Array.from({length: channels}, () => new Float32Array(frames));
  const beat = (60 / bpm) * sampleRate;
  let noise = seed >>> 0 || 1;
  for (let i = 0; i < frames; ++i) {
    const t = i / sampleRate;
    const index = Math.floor(i / beat);
    const sinceBeat = i - index * beat;
    const sinceOffBeat = (i + beat / 2) % beat;
    const accent = index % 4 === 0 ? 0.8 : 0.55;
    const kick = accent * Math.exp(-sinceBeat / (0.03 * sampleRate)) *
        Math.sin((2 * Math.PI * 55 * sinceBeat) / sampleRate);
    noise = (noise * 1664525 + 1013904223) >>> 0;
    const hat = 0.12 * Math.exp(-sinceOffBeat / (0.008 * sampleRate)) * ((noise / 2 ** 32) * 2 - 1);
    let pad = 0;
    for (const f of chord) pad += 0.05 * Math.sin(2 * Math.PI * f * t);
    for (let c = 0; c < channels; ++c) data[c][i] = level * (kick + (c % 2 ? -hat : hat) + pad);
  }
  return {channels: data, sampleRate, bpm, ...grid({bpm, seconds})};
}

// Every sample `value`, on every channel.
function dcSource({value = 0.5, seconds = 10, sampleRate = 8000, channels = 1, bpm = 120} = {}) {
  const frames = Math.round(seconds * sampleRate);
  return {
    channels: Array.from({length: channels}, () => new Float32Array(frames).fill(value)),
    sampleRate,
    bpm,
    ...grid({bpm, seconds}),
  };
}

// A deep copy, so that a test can change one without touching the other.
function cloneSource(source) {
  return {
    ...source,
    channels: source.channels.map((channel) => channel.slice()),
    beats: [...source.beats],
    downbeats: [...source.downbeats],
  };
}

// A chosen transition for renderPlannedTransition: four beats at 120 BPM,
// equal-power, from the start of both slices unless `overrides` says otherwise.
function selectedTransition(overrides = {}) {
  return {
    outgoingStart: 0,
    incomingStart: 0,
    duration: 2,
    beats: 4,
    outgoingBpm: 120,
    incomingBpm: 120,
    targetBpm: 120,
    outgoingTempoRatio: 1,
    incomingTempoRatio: 1,
    strategy: 'equal_power_crossfade',
    ...overrides,
  };
}

const RESULT_KEYS = [
  'rendered', 'rejected', 'channels', 'sampleRate', 'duration', 'beats', 'strategy',
  'outgoingStart', 'incomingStart', 'outgoingResume', 'incomingResume', 'outgoingTempoRatio',
  'incomingTempoRatio', 'targetBpm', 'summary'
];

// The neutral result of a render the library refused.
function refused(rejected) {
  return {
    rendered: false,
    rejected,
    channels: [],
    sampleRate: 0,
    duration: 0,
    beats: 0,
    strategy: '',
    outgoingStart: 0,
    incomingStart: 0,
    outgoingResume: 0,
    incomingResume: 0,
    outgoingTempoRatio: 1,
    incomingTempoRatio: 1,
    targetBpm: 0,
    summary: '',
  };
}

function peakOf(channels) {
  let peak = 0;
  for (const channel of channels)
    for (const sample of channel) peak = Math.max(peak, Math.abs(sample));
  return peak;
}

module.exports = {
  RESULT_KEYS,
  cloneSource,
  dcSource,
  drumSource,
  grid,
  peakOf,
  refused,
  selectedTransition,
};
