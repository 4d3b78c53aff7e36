'use strict';
// renderTransition of two synthesized 60-second stereo 44.1 kHz tracks at
// 124 and 128 BPM: the wall time from the call to the resolved Promise
// against the transition's own duration, and how long the JavaScript thread
// is busy meanwhile (the call itself, with its checks and the one copy of
// the samples, plus the completion that builds the result object).
const path = require('node:path');
const {performance} = require('node:perf_hooks');
const {median} = require('./support/stats');

const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', 'build');
const audio = require(path.join(buildDir, 'lumbra_audio.node'));

const SAMPLE_RATE = 44100;
const SECONDS = 60;
const RUNS = Number(process.env.LUMBRA_BENCH_RUNS || 7);

// A kick on every beat, a hat on the off-beats and a held chord, with its
// beat grid (a downbeat every four beats).
function track({bpm, chord, seed}) {
  const frames = SAMPLE_RATE * SECONDS;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const beat = (60 / bpm) * SAMPLE_RATE;
  let noise = seed;
  for (let i = 0; i < frames; ++i) {
    const t = i / SAMPLE_RATE;
    const sinceBeat = i % beat;
    const sinceOffBeat = (i + beat / 2) % beat;
    const kick =
        0.7 * Math.exp(-sinceBeat / 1800) * Math.sin(2 * Math.PI * 55 * sinceBeat / SAMPLE_RATE);
    noise = (noise * 1664525 + 1013904223) >>> 0;
    const hat = 0.15 * Math.exp(-sinceOffBeat / 400) * ((noise / 2 ** 32) * 2 - 1);
    let pad = 0;
    for (const f of chord) pad += 0.06 * Math.sin(2 * Math.PI * f * t);
    left[i] = kick + hat + pad;
    right[i] = kick - hat + pad;
  }
  const beats = [];
  for (let k = 0; k * 60 / bpm < SECONDS; ++k) beats.push(k * 60 / bpm);
  return {
    channels: [left, right],
    sampleRate: SAMPLE_RATE,
    bpm,
    beats,
    downbeats: beats.filter((_, k) => k % 4 === 0),
  };
}

async function main() {
  const outgoing = track({bpm: 124, chord: [220, 261.63, 329.63], seed: 7});
  const incoming = track({bpm: 128, chord: [196, 246.94, 293.66], seed: 11});
  const wall = [];
  const call = [];
  const busy = [];
  let result;
  for (let run = 0; run < RUNS; ++run) {
    const utilization = performance.eventLoopUtilization();
    const start = performance.now();
    const pending = audio.renderTransition(outgoing, incoming, {});
    call.push(performance.now() - start);
    result = await pending;
    wall.push(performance.now() - start);
    // The loop is idle while the worker renders: its active time over the
    // call is the call itself plus the completion.
    busy.push(performance.eventLoopUtilization(utilization).active);
  }
  if (!result.rendered) throw new Error(`not rendered: ${result.rejected}`);
  const transitionMs = result.duration * 1000;
  const wallMedian = median(wall);
  const busyMedian = median(busy);
  console.log(
      `renderTransition, two ${SECONDS} s stereo tracks at ${SAMPLE_RATE} Hz ` +
      `(124 and 128 BPM), ${RUNS} runs`);
  console.log(`  transition           ${result.beats} beats, ${result.duration.toFixed(2)} s, ${
      result.strategy}`);
  console.log(`  call to resolved     median ${wallMedian.toFixed(1)} ms (min ${
      Math.min(...wall).toFixed(1)}, max ${Math.max(...wall).toFixed(1)})`);
  console.log(
      `  speed                ${(transitionMs / wallMedian).toFixed(1)}x the transition's ` +
      `duration (goal: at least 10x)`);
  console.log(
      `  the call itself      median ${median(call).toFixed(2)} ms (checks and the sample copy)`);
  console.log(`  JavaScript thread    median ${busyMedian.toFixed(2)} ms busy, ${
      (100 * busyMedian / wallMedian).toFixed(2)} % of the call (goal: under 5 %)`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
