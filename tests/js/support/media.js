'use strict';
// The testing build of the media addon for the media tests: fresh controls
// on a window of their own, a fresh node that can load the build, and the
// platform's numbers by name.
const assert = require('node:assert/strict');
const path = require('node:path');
const {spawnSync} = require('node:child_process');

const {buildDir} = require('./addons');

const testingPath = path.join(buildDir, 'testing', 'lumbra_system_media.node');
const {SystemMediaControls, testing} = require(testingPath);

const OPTIONS = Object.freeze({displayName: 'Lumbra', dbusName: 'lumbra', desktopEntry: 'lumbra'});

// HRESULTs the tests make platform calls fail with.
const HResult = Object.freeze({
  UnspecifiedFailure: 0x80004005,  // E_FAIL
  AccessDenied: 0x80070005,        // E_ACCESSDENIED
});
// MediaPlaybackStatus.
const PlaybackStatus = Object.freeze({Closed: 0, Changing: 1, Stopped: 2, Playing: 3, Paused: 4});
// MediaPlaybackType.
const PlaybackType = Object.freeze({Music: 1});
// MediaPlaybackAutoRepeatMode.
const AutoRepeatMode = Object.freeze({None: 0, Track: 1, List: 2});
// SystemMediaTransportControlsButton.
const Button = Object.freeze({
  Play: 0,
  Pause: 1,
  Stop: 2,
  Record: 3,
  FastForward: 4,
  Rewind: 5,
  Next: 6,
  Previous: 7,
  ChannelUp: 8,
  ChannelDown: 9,
});
// Timeline times and position requests are in 100-ns ticks.
const TICKS_PER_SECOND = 10_000_000;

let nextWindow = 100;
// Fresh controls on a window of their own, stopped when the test ends. The
// callback collects the events; `until(n)` resolves with the first n, and
// `shown()` is what the stand-in shows for the window.
function openControls(t) {
  const hwnd = nextWindow++;
  const events = [];
  const waiters = [];
  const controls = new SystemMediaControls({...OPTIONS, hwnd}, function(event) {
    assert.equal(this, undefined);
    assert.equal(arguments.length, 1);
    events.push(event);
    for (const waiter of waiters.splice(0)) waiter();
  });
  t.after(() => controls.stop());
  const until = async (count) => {
    while (events.length < count) await new Promise((resolve) => waiters.push(resolve));
    return events.slice(0, count);
  };
  return {controls, hwnd, events, until, shown: () => testing.window(hwnd)};
}

// Runs a script in a fresh node that finds the testing build at
// process.env.MEDIA_ADDON, and gives its output. A leaked thread-safe
// function would keep the child alive, so the guard timeout also catches a
// process that never ends.
function runChild(script, flags = []) {
  const result = spawnSync(process.execPath, [...flags, '-e', script], {
    env: {...process.env, MEDIA_ADDON: testingPath},
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.equal(result.signal, null, `child was killed: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

module.exports = {
  AutoRepeatMode,
  Button,
  HResult,
  OPTIONS,
  PlaybackStatus,
  PlaybackType,
  SystemMediaControls,
  TICKS_PER_SECOND,
  openControls,
  runChild,
  testing,
};
