'use strict';
// Requests of the system media controls, raised on platform threads, reach
// the JavaScript callback as event objects, in order.
const test = require('node:test');
const assert = require('node:assert/strict');

const {assertPlainDataProperties} = require('./support/assertions');
const {AutoRepeatMode, Button, TICKS_PER_SECOND, openControls, runChild, testing} =
    require('./support/media');

test('each request becomes its event object', async (t) => {
  const {hwnd, until} = openControls(t);
  const requests = [
    [['button', Button.Play], {type: 'play'}],
    [['button', Button.Pause], {type: 'pause'}],
    [['button', Button.Stop], {type: 'stop'}],
    [['button', Button.Record], null],
    [['button', Button.FastForward], {type: 'seek-relative', numberValue: 10}],
    [['button', Button.Rewind], {type: 'seek-relative', numberValue: -10}],
    [['button', Button.Next], {type: 'next'}],
    [['button', Button.Previous], {type: 'previous'}],
    [['button', Button.ChannelUp], null],
    [['button', Button.ChannelDown], null],
    [['button', 10], null],  // past the last button
    [['position', 123456789], {type: 'seek', numberValue: 12.3456789}],
    [['position', -1], {type: 'seek', numberValue: 0}],
    [['shuffle', 0], {type: 'set-shuffle', boolValue: false}],
    [['shuffle', 1], {type: 'set-shuffle', boolValue: true}],
    [['repeat', AutoRepeatMode.None], {type: 'set-repeat-mode', stringValue: 'off'}],
    [['repeat', AutoRepeatMode.Track], {type: 'set-repeat-mode', stringValue: 'one'}],
    [['repeat', AutoRepeatMode.List], {type: 'set-repeat-mode', stringValue: 'queue'}],
    [['repeat', 3], {type: 'set-repeat-mode', stringValue: 'off'}],  // past the last mode
  ];
  testing.raise(hwnd, requests.map(([request]) => request));
  const expected = requests.map(([, event]) => event).filter(Boolean);
  const events = await until(expected.length);
  assert.deepEqual(events, expected);
  // Absent values are missing keys, and `type` comes first.
  for (const event of events) {
    assert.equal(Object.keys(event)[0], 'type');
    assertPlainDataProperties(event, 'event');
  }
});

test('events from one thread keep their order', async (t) => {
  const {hwnd, until} = openControls(t);
  const requests = [];
  for (let i = 0; i < 500; ++i) requests.push(['position', i * TICKS_PER_SECOND]);
  assert.equal(testing.raise(hwnd, requests), 500);
  const events = await until(500);
  assert.deepEqual(events.map((event) => event.numberValue), requests.map((_, i) => i));
});

test('events from several threads all arrive, each thread in order', async (t) => {
  const {hwnd, until} = openControls(t);
  const requests = [];
  for (let i = 0; i < 200; ++i) requests.push(['position', i * TICKS_PER_SECOND]);
  assert.equal(testing.raise(hwnd, requests, 4), 800);
  const events = await until(800);
  // Every thread raised position v after v - 1, so the k-th arrival of v
  // comes after the k-th arrival of v - 1.
  const arrivals = new Map();
  events.forEach((event, index) => {
    if (!arrivals.has(event.numberValue)) arrivals.set(event.numberValue, []);
    arrivals.get(event.numberValue).push(index);
  });
  for (let v = 0; v < 200; ++v) {
    assert.equal(arrivals.get(v).length, 4);
    if (v > 0)
      for (let k = 0; k < 4; ++k) assert.ok(arrivals.get(v)[k] > arrivals.get(v - 1)[k]);
  }
});

test('no request reaches the callback after stop', async (t) => {
  const {controls, hwnd, events} = openControls(t);
  controls.stop();
  assert.equal(testing.raise(hwnd, [['button', Button.Play], ['shuffle', 1]]), 0);
  await new Promise(setImmediate);
  assert.deepEqual(events, []);
});

test('a throwing callback raises an uncaught exception', () => {
  const out = runChild(`
    const {SystemMediaControls, testing} = require(process.env.MEDIA_ADDON);
    const controls = new SystemMediaControls(
        {displayName: 'a', dbusName: 'b', desktopEntry: 'c', hwnd: 31},
        (event) => { throw new Error('callback failed on ' + event.type); });
    process.on('uncaughtException', (error) => {
      console.log(error.message);
      controls.stop();
    });
    testing.raise(31, [['button', ${Button.Next}]]);`);
  assert.equal(out, 'callback failed on next');
});

test('a delegate still running after stop delivers its events, then lets go', () => {
  // The process ends by itself once the running delegate is gone.
  const out = runChild(`
    const {SystemMediaControls, testing} = require(process.env.MEDIA_ADDON);
    let seen = 0;
    const controls = new SystemMediaControls(
        {displayName: 'a', dbusName: 'b', desktopEntry: 'c', hwnd: 32}, (event) => {
          if (++seen === 3) { testing.stopRaising(); console.log(event.type); }
        });
    testing.startRaising(32);
    controls.stop();`);
  assert.equal(out, 'play');
});

test('events raised after the environment is gone are dropped', () => {
  const out = runChild(`
    const {Worker} = require('node:worker_threads');
    const {testing} = require(process.env.MEDIA_ADDON);
    const worker = new Worker(\`
      const {SystemMediaControls, testing} = require(process.env.MEDIA_ADDON);
      const {parentPort} = require('node:worker_threads');
      new SystemMediaControls({displayName: 'a', dbusName: 'b', desktopEntry: 'c', hwnd: 33},
                              () => parentPort.postMessage('event'));
      testing.startRaising(33);
      parentPort.once('message', () => process.exit(0));\`, {eval: true});
    worker.once('message', () => worker.postMessage('exit'));
    worker.once('exit', (code) => {
      // The platform thread keeps raising into the finalised function.
      let rounds = 0;
      const spin = () => {
        if (++rounds < 200) return setImmediate(spin);
        testing.stopRaising();
        console.log('worker exited', code);
      };
      spin();
    });`);
  assert.equal(out, 'worker exited 0');
});
