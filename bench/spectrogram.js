'use strict';
// The two model-input spectrograms of a synthesized 4-minute track:
// vocalSpectrogram of the stereo track at 44.1 kHz, and beatSpectrogram of
// the same music in mono at the 22050 Hz that the beat model takes (the
// addon does not resample, so it is synthesized at that rate). Each runs in a child process of
// its own so that its peak resident memory is its own; the report gives the median wall time of a
// call (queued to settled) and the peak memory beside the sizes of the input
// and of the result.
const path = require('node:path');
const {fork} = require('node:child_process');
const {performance} = require('node:perf_hooks');
const {median, mib} = require('./support/stats');

const SAMPLE_RATE = 44100;
const SECONDS = 240;
const RUNS = Number(process.env.LUMBRA_BENCH_RUNS || 7);

function channel(seed, detune, rate = SAMPLE_RATE) {
  const samples = new Float32Array(rate * SECONDS);
  const beat = (60 / 126) * rate;
  let noise = seed;
  for (let i = 0; i < samples.length; ++i) {
    const t = i / rate;
    noise = (noise * 1664525 + 1013904223) >>> 0;
    samples[i] = 0.6 * Math.exp(-(i % beat) / (0.034 * rate)) * Math.sin(2 * Math.PI * 60 * t) +
        0.1 * Math.sin(2 * Math.PI * 220 * detune * t) +
        0.1 * Math.sin(2 * Math.PI * 329.63 * detune * t) + 0.05 * ((noise / 2 ** 32) * 2 - 1);
  }
  return samples;
}

// Child: one export, RUNS calls, results dropped and collected between calls.
async function measure(kind) {
  const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', 'build');
  const audio = require(path.join(buildDir, 'lumbra_audio.node'));
  const channels = kind === 'vocal' ? [channel(12345, 1), channel(54321, 1.003)] :
                                      [channel(12345, 1, SAMPLE_RATE / 2)];
  const inputBytes = channels.reduce((sum, c) => sum + c.byteLength, 0);
  global.gc();
  const baseline = process.resourceUsage().maxRSS * 1024;
  const wall = [];
  let outputBytes = 0;
  let frames = 0;
  for (let run = 0; run < RUNS; ++run) {
    const start = performance.now();
    let result = kind === 'vocal' ? await audio.vocalSpectrogram(channels, SAMPLE_RATE) :
                                    await audio.beatSpectrogram(channels[0], SAMPLE_RATE / 2);
    wall.push(performance.now() - start);
    outputBytes = result.values.byteLength;
    frames = result.frames;
    result = null;
    // The result's memory goes back when the host runs the finaliser of its
    // buffer, after the collection.
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
    global.gc();
  }
  const peak = process.resourceUsage().maxRSS * 1024;
  process.send({wall, inputBytes, outputBytes, frames, baseline, peak});
}

function run(kind) {
  return new Promise((resolve, reject) => {
    const child = fork(__filename, [kind], {execArgv: ['--expose-gc']});
    let report = null;
    child.on('message', (message) => {
      report = message;
    });
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code === 0 && report)
        resolve(report);
      else
        reject(new Error(`${kind} benchmark exited with ${code}`));
    });
  });
}

function print(title, {wall, inputBytes, outputBytes, frames, baseline, peak}) {
  const growth = Math.max(0, peak - baseline);
  console.log(`${title}, ${RUNS} runs`);
  console.log(
      `  wall time per call   median ${median(wall).toFixed(1)} ms ` +
      `(min ${Math.min(...wall).toFixed(1)}, max ${Math.max(...wall).toFixed(1)})`);
  console.log(`  input ${mib(inputBytes)} MiB, result ${mib(outputBytes)} MiB (${frames} frames)`);
  console.log(
      `  peak resident        ${mib(peak)} MiB; +${mib(growth)} MiB over the process with ` +
      `its input = ${(growth / (inputBytes + outputBytes)).toFixed(2)} x (input copy + result)`);
}

async function main() {
  if (process.argv[2]) return measure(process.argv[2]);
  print(`vocalSpectrogram, ${SECONDS} s stereo at ${SAMPLE_RATE} Hz`, await run('vocal'));
  print(`beatSpectrogram, ${SECONDS} s mono at ${SAMPLE_RATE / 2} Hz`, await run('beat'));
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
