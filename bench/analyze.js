'use strict';
// analyze on a synthesized 4-minute 44.1 kHz mono track: the median wall time
// of a call (queued to settled), the time of the call itself (checks and the
// one copy of the samples), and the memory the process needs.
const path = require('node:path');
const {performance} = require('node:perf_hooks');
const {median, mib} = require('./support/stats');

const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', 'build');
const audio = require(path.join(buildDir, 'lumbra_audio.node'));

const SAMPLE_RATE = 44100;
const SECONDS = 240;
const RUNS = Number(process.env.LUMBRA_BENCH_RUNS || 7);

function track() {
  const samples = new Float32Array(SAMPLE_RATE * SECONDS);
  const beat = (60 / 126) * SAMPLE_RATE;
  let noise = 12345;
  for (let i = 0; i < samples.length; ++i) {
    const t = i / SAMPLE_RATE;
    const sinceBeat = i % beat;
    noise = (noise * 1664525 + 1013904223) >>> 0;
    samples[i] = 0.7 * Math.exp(-sinceBeat / 1500) * Math.sin(2 * Math.PI * 60 * t) +
        0.1 * Math.sin(2 * Math.PI * 220 * t) + 0.1 * Math.sin(2 * Math.PI * 329.63 * t) +
        0.05 * ((noise / 2 ** 32) * 2 - 1);
  }
  return samples;
}

async function main() {
  const samples = track();
  const inputBytes = samples.byteLength;
  const rssBefore = process.memoryUsage().rss;
  const maxRssBefore = process.resourceUsage().maxRSS * 1024;
  const wall = [];
  const call = [];
  let rssAfterCall = 0;
  for (let run = 0; run < RUNS; ++run) {
    const start = performance.now();
    const pending = audio.analyze(samples, SAMPLE_RATE, SECONDS);
    call.push(performance.now() - start);
    if (run === 0) rssAfterCall = process.memoryUsage().rss;
    await pending;
    wall.push(performance.now() - start);
  }
  const peak = process.resourceUsage().maxRSS * 1024;
  console.log(`analyze, ${SECONDS} s mono at ${SAMPLE_RATE} Hz (${
      mib(inputBytes)} MiB of samples), ${RUNS} runs`);
  console.log(
      `  wall time per call   median ${median(wall).toFixed(1)} ms ` +
      `(min ${Math.min(...wall).toFixed(1)}, max ${Math.max(...wall).toFixed(1)})`);
  console.log(
      `  the call itself      median ${median(call).toFixed(2)} ms (checks and the sample copy)`);
  console.log(
      `  memory at the call   +${mib(rssAfterCall - rssBefore)} MiB resident ` +
      `(${((rssAfterCall - rssBefore) / inputBytes).toFixed(2)} x the input)`);
  console.log(
      `  peak resident        ${mib(peak)} MiB (+${mib(Math.max(0, peak - maxRssBefore))} MiB ` +
      `over the process with its input)`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
