'use strict';
// Analyses two tracks with lumbra_audio, prints their main figures, then plans
// and renders the transition from the first into the second and writes it to
// transition.wav (16-bit PCM, or 32-bit float with --float).
//   node examples/demo.js [--float]                 two synthesized tracks
//   node examples/demo.js [--float] a.wav b.wav     two WAV files (16-bit PCM or 32-bit float)
const fs = require('node:fs');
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
  return {name: `synthesized ${bpm} BPM`, channels: [samples], sampleRate};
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
    return {name: path.basename(file), channels: wav.channels, sampleRate: wav.sampleRate};
  });
}

// A render takes a slice around the overlap, at most 90 s of each track: the
// end of the outgoing one, the start of the incoming one, with the analysed
// grid moved into the slice's time base.
const SLICE_SECONDS = 90;

function transitionSource(track, analysis, side) {
  const frames = track.channels[0].length;
  const count = Math.min(frames, Math.floor(SLICE_SECONDS * track.sampleRate));
  const first = side === 'outgoing' ? frames - count : 0;
  const offset = first / track.sampleRate;
  const within = (times) =>
      times.filter((t) => t >= offset && t - offset < count / track.sampleRate)
          .map((t) => t - offset);
  return {
    channels: track.channels.map((channel) => channel.subarray(first, first + count)),
    sampleRate: track.sampleRate,
    bpm: analysis.bpm,
    beats: within(analysis.beats),
    downbeats: within(analysis.downbeats),
  };
}

// A canonical WAV file of the planar channels: 16-bit PCM, or 32-bit float.
function wavFile(channels, sampleRate, float) {
  const bytesPerSample = float ? 4 : 2;
  const frames = channels[0].length;
  const dataSize = frames * channels.length * bytesPerSample;
  const bytes = Buffer.alloc(44 + dataSize);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(36 + dataSize, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(float ? 3 : 1, 20);
  bytes.writeUInt16LE(channels.length, 22);
  bytes.writeUInt32LE(sampleRate, 24);
  bytes.writeUInt32LE(sampleRate * channels.length * bytesPerSample, 28);
  bytes.writeUInt16LE(channels.length * bytesPerSample, 32);
  bytes.writeUInt16LE(bytesPerSample * 8, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(dataSize, 40);
  let at = 44;
  for (let frame = 0; frame < frames; ++frame)
    for (const channel of channels) {
      if (float) {
        bytes.writeFloatLE(channel[frame], at);
      } else {
        const clamped = Math.max(-1, Math.min(1, channel[frame]));
        bytes.writeInt16LE(Math.round(clamped * 32767), at);
      }
      at += bytesPerSample;
    }
  return bytes;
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
  const args = process.argv.slice(2);
  const float = args.includes('--float');
  const tracks = loadTracks(args.filter((arg) => arg !== '--float'));
  const results = await Promise.all(
      tracks.map(
          (track) => audio.analyze(
              toMono(track.channels), track.sampleRate,
              track.channels[0].length / track.sampleRate)),
  );
  console.log(`lumbra_audio analysis version ${audio.analysisVersion}`);
  tracks.forEach((track, i) => describe(track.name, results[i]));

  const outgoing = transitionSource(tracks[0], results[0], 'outgoing');
  const incoming = transitionSource(tracks[1], results[1], 'incoming');
  const render = await audio.renderTransition(outgoing, incoming, {});
  console.log(`\ntransition ${tracks[0].name} -> ${tracks[1].name}`);
  if (!render.rendered) {
    console.log(`  not rendered: ${render.rejected}`);
    return;
  }
  const file = path.resolve('transition.wav');
  fs.writeFileSync(file, wavFile(render.channels, render.sampleRate, float));
  const offset =
      (tracks[0].channels[0].length - outgoing.channels[0].length) / tracks[0].sampleRate;
  const seconds = (value) => `${value.toFixed(2)} s`;
  for (const line of render.summary.trimEnd().split('\n')) console.log(line && `  ${line}`);
  console.log(
      `  resume          ${tracks[0].name} at ${seconds(offset + render.outgoingResume)}, ` +
      `${tracks[1].name} at ${seconds(render.incomingResume)}`);
  console.log(
      `  written         ${file} (${render.channels.length} ch, ${render.sampleRate} Hz, ` +
      `${float ? '32-bit float' : '16-bit PCM'}, ${seconds(render.duration)})`);
}

main().catch((error) => {
  console.error(`demo: ${error.code ? `${error.code}: ` : ''}${error.message}`);
  process.exitCode = 1;
});
