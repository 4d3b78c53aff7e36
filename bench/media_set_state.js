'use strict';
// lumbra_system_media over the stand-in controls: the cost of setState when
// only the playback state changes (the cheap state part) against a new
// track on every call (state and display parts), and the delivery rate of
// requests raised on a platform thread. Medians of several rounds.
const path = require('node:path');
const {performance} = require('node:perf_hooks');
const {median} = require('./support/stats');

const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', 'build');
// setState through the module as shipped; delivery needs the testing build,
// which can raise requests.
const {SystemMediaControls} = require(path.join(buildDir, 'lumbra_system_media.node'));
const testingBuild = require(path.join(buildDir, 'testing', 'lumbra_system_media.node'));
const {testing} = testingBuild;

const ROUNDS = Number(process.env.LUMBRA_BENCH_RUNS || 7);
const CALLS = 20000;
const EVENTS = 100000;

const TRACK = {
  id: 'abc', title: 'Song', artist: 'Solo', artists: ['A', 'B'], album: 'Album',
  thumbnail: 'https://img.example/cover.png',
};
const state = (currentTime, track) => ({
  track, isPlaying: true, canGoNext: true, canGoPrevious: true, canSeek: true, currentTime,
  durationSeconds: 240, volume: 1, repeatMode: 'off', shuffleEnabled: false,
});

function timeSetState(controls, makeTrack) {
  const start = performance.now();
  for (let i = 0; i < CALLS; ++i) controls.setState(state(i / 100, makeTrack(i)));
  return ((performance.now() - start) * 1000) / CALLS;  // µs per call
}

async function timeDelivery() {
  let received = 0;
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  const controls = new testingBuild.SystemMediaControls(
      {displayName: 'b', dbusName: 'b', desktopEntry: 'b', hwnd: 2}, () => {
        if (++received === EVENTS) done();
      });
  const requests = Array.from({length: EVENTS}, (_, i) => ['position', i]);
  const start = performance.now();
  testing.raise(2, requests);
  await finished;
  const elapsed = performance.now() - start;
  controls.stop();
  return (EVENTS / elapsed) * 1000;  // events per second
}

async function main() {
  const controls =
      new SystemMediaControls({displayName: 'b', dbusName: 'b', desktopEntry: 'b', hwnd: 1}, () => {});
  const same = [];
  const changing = [];
  const delivery = [];
  for (let round = 0; round < ROUNDS; ++round) {
    same.push(timeSetState(controls, () => TRACK));
    changing.push(timeSetState(controls, (i) => ({...TRACK, id: `t${i}`, title: `Song ${i}`})));
    delivery.push(await timeDelivery());
  }
  controls.stop();
  const sameMedian = median(same);
  const changingMedian = median(changing);
  console.log(`setState over the stand-in, ${CALLS} calls x ${ROUNDS} rounds`);
  console.log(`  same track (state part)        median ${sameMedian.toFixed(2)} µs per call`);
  console.log(`  new track (state and display)  median ${changingMedian.toFixed(2)} µs per call`);
  console.log(`  ratio new/same                 ${(changingMedian / sameMedian).toFixed(2)}`);
  console.log(`event delivery from one platform thread, ${EVENTS} events x ${ROUNDS} rounds`);
  console.log(`  median ${(median(delivery) / 1e6).toFixed(2)} million events per second`);
}

main();
