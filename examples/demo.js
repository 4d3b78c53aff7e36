'use strict';
// Analyses two tracks with lumbra_audio and prints their main figures.
//   node examples/demo.js                 two synthesized tracks
//   node examples/demo.js a.wav b.wav     two WAV files (16-bit PCM or 32-bit float)
const path = require('node:path');
const {readWav, toMono} = require('./wav');

const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', 'build');
const audio = require(path.join(buildDir, 'lumbra_audio.node'));

// Thirty seconds of drums and a held chord: a kick on every beat, a hat on
// the off-beats, and a chord that drops out for a breakdown in the middle.
function synthesize({bpm, chord, seconds = 30, sampleRate = 44100, seed}) {
  const samples = new Float32Array(seconds * sampleRate);
  const beat = (60 / bpm) * sampleRate;
  let noise = seed;
  for (let i = 0; i < samples.length; ++i) {
    const t = i / sampleRate;
    const sinceBeat = i % beat;
    const sinceOffBeat = (i + beat / 2) % beat;
    let value = 0.8 * Math.exp(-sinceBeat / (0.04 * sampleRate)) *
        Math.sin(
            2 * Math.PI * 55 * (sinceBeat / sampleRate) * (1 + 2 * Math.exp(-sinceBeat / 400)));
    noise = (noise * 1664525 + 1013904223) >>> 0;
    value += 0.25 * Math.exp(-sinceOffBeat / (0.01 * sampleRate)) * ((noise / 2 ** 32) * 2 - 1);
    const inBreakdown = t > seconds * 0.45 && t < seconds * 0.6;
    if (!inBreakdown)
      for (const f of chord) value += 0.07 * Math.sin(2 * Math.PI * f * t);
    samples[i] = value;
  }
  return {name: `synthesized ${bpm} BPM`, samples, sampleRate};
}

function loadTracks(paths) {
  if (paths.length === 0)
    return [
      synthesize({bpm: 124, chord: [220, 261.63, 329.63], seed: 7}),
      synthesize({bpm: 128, chord: [196, 246.94, 293.66], seed: 11}),
    ];
  if (paths.length !== 2) throw new Error('give two WAV files, or none for synthesized tracks');
  return paths.map((file) => {
    const wav = readWav(file);
    return {name: path.basename(file), samples: toMono(wav.channels), sampleRate: wav.sampleRate};
  });
}

function describe(name, result) {
  const seconds = (value) => `${value.toFixed(2)} s`;
  const phrases = result.phrases.map((p) => `${p.type} ${p.start.toFixed(1)}-${p.end.toFixed(1)}`);
  console.log(`\n${name}`);
  console.log(`  duration        ${seconds(result.duration)}`);
  console.log(
      `  tempo           ${result.bpm.toFixed(2)} BPM (confidence ${result.beatConfidence})`);
  console.log(
      `  beats           ${result.beats.length}, first at ${seconds(result.firstBeat)}, ` +
      `${result.downbeats.length} downbeats`);
  console.log(`  key             ${result.key || '(none)'} (confidence ${result.keyConfidence})`);
  console.log(
      `  loudness        ${result.loudnessLufs} LUFS, peak ${result.peakDbfs} dBFS, ` +
      `dynamic range ${result.dynamicRangeDb} dB`);
  console.log(
      `  audible start   ${seconds(result.audibleStartTime)}, content end ` +
      `${seconds(result.contentEndTime)}`);
  console.log(`  mix in / out    ${seconds(result.mixInTime)} / ${seconds(result.mixOutTime)}`);
  console.log(
      `  intro / outro   ends ${seconds(result.introEndTime)} / starts ` +
      `${seconds(result.outroStartTime)}`);
  console.log(`  vocals          ${result.vocalProbability} probability`);
  console.log(`  phrases         ${phrases.join(', ') || '(none)'}`);
}

async function main() {
  const tracks = loadTracks(process.argv.slice(2));
  const results = await Promise.all(
      tracks.map(
          (track) => audio.analyze(
              track.samples, track.sampleRate, track.samples.length / track.sampleRate)),
  );
  console.log(`lumbra_audio analysis version ${audio.analysisVersion}`);
  tracks.forEach((track, i) => describe(track.name, results[i]));
}

main().catch((error) => {
  console.error(`demo: ${error.code ? `${error.code}: ` : ''}${error.message}`);
  process.exitCode = 1;
});
