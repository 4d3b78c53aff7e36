'use strict';
// The SystemMediaControls class: its surface, its constructor's argument
// errors, the window handle conversion and stop().
const test = require('node:test');
const assert = require('node:assert/strict');

const {loadAddon} = require('./support/addons');
const {expectError} = require('./support/assertions');
const {HResult, OPTIONS, SystemMediaControls, runChild, testing} = require('./support/media');

const noop = () => {};

test('the default module exports only the class', () => {
  const addon = loadAddon('lumbra_system_media');
  assert.deepEqual(Object.keys(addon), ['SystemMediaControls']);
  const proto = addon.SystemMediaControls.prototype;
  assert.deepEqual(Object.getOwnPropertyNames(proto).sort(), ['constructor', 'setState', 'stop']);
  for (const name of ['setState', 'stop']) {
    const descriptor = Object.getOwnPropertyDescriptor(proto, name);
    assert.equal(typeof descriptor.value, 'function');
    assert.equal(descriptor.writable, true);
    assert.equal(descriptor.enumerable, true);
    assert.equal(descriptor.configurable, true);
  }
});

test('constructor argument errors', () => {
  testing.reset();
  const rows = [
    // The keys are read before anything else, callback and hwnd included.
    [[{displayName: 'a', desktopEntry: 'c'}, 5], 'InvalidArg', 'Missing field `dbusName`'],
    [[{}, noop], 'InvalidArg', 'Missing field `displayName`'],
    [[5, noop], 'InvalidArg', 'Missing field `displayName`'],
    [[{...OPTIONS, displayName: 5}, noop], 'StringExpected',
     'Expected a string, found 5 on JsOptions.displayName'],
    [[{...OPTIONS, desktopEntry: null}, noop], 'StringExpected',
     'Expected a string, found null on JsOptions.desktopEntry'],
    [[{...OPTIONS, hwnd: null}, noop], 'NumberExpected',
     'Null is not convertible into a 64-bit float on JsOptions.hwnd'],
    [[{...OPTIONS, hwnd: '7'}, noop], 'NumberExpected',
     'String is not convertible into a 64-bit float on JsOptions.hwnd'],
    // Fails before any platform call.
    [[{...OPTIONS, hwnd: 5}, 5], 'InvalidArg', 'Failed to create threadsafe function'],
    [[{...OPTIONS, hwnd: 5}], 'InvalidArg', 'Failed to create threadsafe function'],
    [[OPTIONS, noop], 'GenericFailure',
     'invalid configuration: Windows media controls require PlayerConfig::hwnd'],
    [[{...OPTIONS, hwnd: undefined}, noop], 'GenericFailure',
     'invalid configuration: Windows media controls require PlayerConfig::hwnd'],
  ];
  for (const [args, code, message] of rows)
    expectError(() => new SystemMediaControls(...args), code, message);
  assert.deepEqual(testing.calls(), []);
});

test('options that are not an object throw the host TypeError', () => {
  for (const options of [undefined, null])
    assert.throws(() => new SystemMediaControls(options, noop), TypeError);
});

test('calling the constructor without new throws a TypeError', () => {
  assert.throws(() => SystemMediaControls({...OPTIONS, hwnd: 9}, noop), (error) => {
    assert.ok(error instanceof TypeError);
    assert.equal(error.code, 'InvalidArg');
    assert.equal(error.message,
                 "Class constructor SystemMediaControls cannot be invoked without 'new'");
    return true;
  });
  assert.equal(globalThis.stop, undefined);
});

test('window handles truncate and saturate', () => {
  testing.reset();
  for (const [hwnd, window] of [[3.9, 3], [1e30, 18446744073709551615], [2 ** 53, 2 ** 53]]) {
    const controls = new SystemMediaControls({...OPTIONS, hwnd}, noop);
    assert.equal(testing.window(window).enabled, true, `hwnd ${hwnd}`);
    controls.stop();
  }
  // -5 and NaN give the handle 0, which is passed on and refused as a window.
  for (const hwnd of [-5, NaN, 0, -0.5])
    expectError(() => new SystemMediaControls({...OPTIONS, hwnd}, noop), 'GenericFailure',
                'media controls unavailable: GetForWindow: Invalid window handle. (0x80070578)');
});

test('platform failures during creation', () => {
  const rows = [
    ['ActivateInterop', 'SMTC interop: '],
    ['GetForWindow', 'GetForWindow: '],
    ['DisplayUpdater', 'DisplayUpdater: '],
    ['ActivateTimelineProperties', 'timeline properties: '],
    ['Type', 'playback type: '],
    ['add_ButtonPressed', 'registering ButtonPressed: '],
    ['add_PlaybackPositionChangeRequested', 'registering PlaybackPositionChangeRequested: '],
    ['add_ShuffleEnabledChangeRequested', 'registering ShuffleEnabledChangeRequested: '],
    ['add_AutoRepeatModeChangeRequested', 'registering AutoRepeatModeChangeRequested: '],
    ['IsEnabled', 'enabling SMTC: '],
  ];
  for (const [call, prefix] of rows) {
    testing.reset();
    testing.failCall(call, HResult.UnspecifiedFailure, 'refused\r\n');
    expectError(() => new SystemMediaControls({...OPTIONS, hwnd: 11}, noop), 'GenericFailure',
                `media controls unavailable: ${prefix}refused (0x80004005)`);
    const window = testing.window(11);
    if (window) assert.equal(window.handlerCount, 0, call);
  }
});

test('activation joins the apartment and retries once', () => {
  testing.reset();
  testing.requireApartment(true);
  const controls = new SystemMediaControls({...OPTIONS, hwnd: 12}, noop);
  assert.deepEqual(testing.calls().slice(0, 3),
                   ['ActivateInterop', 'CoIncrementMTAUsage', 'ActivateInterop']);
  controls.stop();
});

test('stop removes the handlers, disables the controls and can be repeated', () => {
  testing.reset();
  const controls = new SystemMediaControls({...OPTIONS, hwnd: 13}, noop);
  assert.deepEqual(testing.window(13).handlerCount, 4);
  assert.equal(controls.stop(), undefined);
  assert.equal(testing.window(13).handlerCount, 0);
  assert.equal(testing.window(13).enabled, false);
  const callsAfterStop = testing.calls().length;
  assert.equal(controls.stop(), undefined);
  assert.equal(testing.calls().length, callsAfterStop);
});

test('methods refuse objects that are not SystemMediaControls', () => {
  const {stop, setState} = SystemMediaControls.prototype;
  for (const self of [{}, undefined, Object.create(SystemMediaControls.prototype)]) {
    assert.throws(() => stop.call(self), TypeError);
    assert.throws(() => setState.call(self, {}), TypeError);
  }
});

test('a failed constructor releases the event function', () => {
  // Without a window no handler exists: the process ends on its own.
  const out = runChild(`
    const {SystemMediaControls} = require(process.env.MEDIA_ADDON);
    try {
      new SystemMediaControls({displayName: 'a', dbusName: 'b', desktopEntry: 'c'}, () => {});
    } catch (error) { console.log(error.message); }`);
  assert.equal(out, 'invalid configuration: Windows media controls require PlayerConfig::hwnd');
  // A creation that fails after registering handlers removes them again.
  const failedLate = runChild(`
    const {SystemMediaControls, testing} = require(process.env.MEDIA_ADDON);
    testing.failCall('IsEnabled', ${HResult.UnspecifiedFailure});
    try {
      new SystemMediaControls({displayName: 'a', dbusName: 'b', desktopEntry: 'c', hwnd: 1},
                              () => {});
    } catch (error) { console.log(error.message, testing.window(1).handlerCount); }`);
  assert.equal(failedLate, 'media controls unavailable: enabling SMTC: Unspecified error ' +
                               '(0x80004005) 0');
});

test('garbage collection of an active object shuts its controls down', () => {
  const out = runChild(`
    const {SystemMediaControls, testing} = require(process.env.MEDIA_ADDON);
    (() => {
      new SystemMediaControls({displayName: 'a', dbusName: 'b', desktopEntry: 'c', hwnd: 21},
                              () => {});
    })();
    const before = testing.window(21).handlerCount;
    (async () => {
      for (let round = 0; round < 200 && testing.window(21).enabled; ++round) {
        globalThis.gc();
        await new Promise(setImmediate);
      }
      const after = testing.window(21);
      console.log(JSON.stringify([before, after.handlerCount, after.enabled]));
    })();`, ['--expose-gc']);
  // The process then ended by itself: the handlers' function was released.
  assert.deepEqual(JSON.parse(out), [4, 0, false]);
});
