'use strict';
// setState: reading the JsMediaState, what reaches the system controls, and
// the errors with their exact code and message.
const test = require('node:test');
const assert = require('node:assert/strict');

const {expectError} = require('./support/assertions');
const {
  AutoRepeatMode, HResult, PlaybackStatus, PlaybackType, TICKS_PER_SECOND, openControls, testing,
} = require('./support/media');

const TRACK = {
  id: 'abc',
  title: 'Song',
  artist: 'Solo',
  artists: [],
  album: 'Album',
  thumbnail: 'https://img.example/cover.png',
};
const STATE = {
  isPlaying: true,
  canGoNext: true,
  canGoPrevious: false,
  canSeek: true,
  currentTime: 30,
  durationSeconds: 200,
  volume: 0.5,
  repeatMode: 'off',
  shuffleEnabled: false,
};

test('a state without a track shows Stopped and the product name', (t) => {
  const {controls, shown} = openControls(t);
  assert.equal(controls.setState(STATE), undefined);
  const view = shown();
  assert.equal(view.playbackStatus, PlaybackStatus.Stopped);
  assert.deepEqual(view.buttons, {
    play: false, pause: false, stop: false, next: true, previous: false, fastForward: true,
    rewind: true,
  });
  assert.deepEqual(view.display, {
    playbackType: PlaybackType.Music, title: 'Lumbra', artist: '', albumArtist: '', albumTitle: '',
    thumbnail: '',
  });
  assert.equal(view.displayUpdates, 1);
});

test('a track is shown with its state and timeline', (t) => {
  const {controls, shown} = openControls(t);
  controls.setState({
    ...STATE, track: {...TRACK, artists: ['B', 'C']}, repeatMode: 'queue', shuffleEnabled: true,
  });
  let view = shown();
  assert.equal(view.playbackStatus, PlaybackStatus.Playing);
  assert.equal(view.buttons.play && view.buttons.pause && view.buttons.stop, true);
  assert.equal(view.shuffleEnabled, true);
  assert.equal(view.autoRepeatMode, AutoRepeatMode.List);
  assert.deepEqual(view.timeline, {
    startTime: 0, minSeekTime: 0, endTime: 200 * TICKS_PER_SECOND,
    maxSeekTime: 200 * TICKS_PER_SECOND, position: 30 * TICKS_PER_SECOND,
  });
  assert.deepEqual(view.display, {
    playbackType: PlaybackType.Music, title: 'Song', artist: 'B', albumArtist: 'B',
    albumTitle: 'Album', thumbnail: 'https://img.example/cover.png',
  });

  controls.setState({...STATE, track: TRACK, isPlaying: false, repeatMode: 'one'});
  view = shown();
  assert.equal(view.playbackStatus, PlaybackStatus.Paused);
  assert.equal(view.autoRepeatMode, AutoRepeatMode.Track);
  assert.equal(view.display.artist, 'Solo');  // the single artist when the list is empty
});

test('repeat modes parse only the exact names', (t) => {
  const {controls, shown} = openControls(t);
  const {None, Track, List} = AutoRepeatMode;
  for (const [text, mode] of [['one', Track], ['queue', List], ['QUEUE', None], ['off', None],
                              ['', None], ['Queue', None], ['one ', None]]) {
    controls.setState({...STATE, repeatMode: text});
    assert.equal(shown().autoRepeatMode, mode, JSON.stringify(text));
  }
});

test('durations and positions', (t) => {
  const {controls, shown} = openControls(t);
  const at200 = 200 * TICKS_PER_SECOND;
  const at300 = 300 * TICKS_PER_SECOND;
  const rows = [
    // [currentTime, durationSeconds, position ticks, end ticks]
    [300, 200, at200, at200],
    [300, 0, at300, 0],
    [300, -1, at300, 0],
    [300, NaN, at300, 0],
    [300, Infinity, at300, 0],
    [300, 1e-12, at300, 0],  // a present duration of zero shows like none
    [-5, 200, 0, at200],
    [NaN, 200, 0, at200],
    [1e30, 0, 0, 0],
    [12.3456789, 200, 123456789, at200],
  ];
  for (const [currentTime, durationSeconds, position, end] of rows) {
    controls.setState({...STATE, track: TRACK, currentTime, durationSeconds});
    const {timeline} = shown();
    assert.equal(timeline.position, position, `${currentTime} of ${durationSeconds}`);
    assert.equal(timeline.endTime, end, `${currentTime} of ${durationSeconds}`);
  }
});

test('the display is sent again only when the track or its length changed', (t) => {
  const {controls, shown} = openControls(t);
  controls.setState({...STATE, track: TRACK});
  controls.setState({...STATE, track: TRACK, currentTime: 99, isPlaying: false});
  assert.equal(shown().displayUpdates, 1);
  controls.setState({...STATE, track: {...TRACK, id: 'abd'}});  // the watch URL changes with it
  assert.equal(shown().displayUpdates, 2);
  controls.setState({...STATE, track: {...TRACK, id: 'abd'}, durationSeconds: 200 + 1e-13});
  assert.equal(shown().displayUpdates, 2);  // the same nanosecond
  controls.setState({...STATE, track: {...TRACK, id: 'abd'}, durationSeconds: 200.5});
  assert.equal(shown().displayUpdates, 3);
});

test('thumbnails outside the accepted schemes are not shown', (t) => {
  const {controls, shown} = openControls(t);
  for (const [thumbnail, expected] of [
           ['http://img.example/a.png', 'http://img.example/a.png'],
           ['file:///etc/passwd', ''],
           ['\\\\server\\share\\cover.png', ''],
           ['javascript:alert(1)', ''],
           ['not a uri', ''],
       ]) {
    controls.setState({...STATE, track: {...TRACK, thumbnail}});
    assert.equal(shown().display.thumbnail, expected, thumbnail);
    assert.equal(shown().display.title, 'Song');
  }
});

test('a thumbnail that cannot be set does not hide the track', (t) => {
  const {controls, shown} = openControls(t);
  testing.failCall('CreateFromUri', HResult.AccessDenied, 'Access is denied.');
  const state = {...STATE, track: TRACK};
  assert.equal(controls.setState(state), undefined);
  assert.equal(shown().display.title, 'Song');
  assert.equal(shown().display.thumbnail, '');
  controls.setState(state);  // shown as it is: not sent again
  assert.equal(shown().displayUpdates, 1);
});

test('publish failures throw GenericFailure with the part that failed', (t) => {
  const {controls, shown} = openControls(t);
  testing.failCall('AutoRepeatMode', HResult.UnspecifiedFailure, 'no repeat here');
  expectError(() => controls.setState({...STATE, track: TRACK}), 'GenericFailure',
              'failed to publish state: SMTC state: no repeat here (0x80004005)');
  assert.equal(shown().playbackStatus, PlaybackStatus.Playing);  // what was set before stays

  testing.failCall('Update', HResult.UnspecifiedFailure);
  expectError(() => controls.setState({...STATE, track: TRACK}), 'GenericFailure',
              'failed to publish state: SMTC metadata: Unspecified error (0x80004005)');
  assert.equal(shown().displayUpdates, 0);
  controls.setState({...STATE, track: TRACK});  // the display is tried again
  assert.equal(shown().displayUpdates, 1);
});

test('state argument errors', (t) => {
  const {controls} = openControls(t);
  const state = (changes) => ({...STATE, ...changes});
  const track = (changes) => state({track: {...TRACK, ...changes}});
  const rows = [
    [state({isPlaying: undefined}), 'InvalidArg', 'Missing field `isPlaying`'],
    [state({canSeek: undefined}), 'InvalidArg', 'Missing field `canSeek`'],
    [state({shuffleEnabled: undefined}), 'InvalidArg', 'Missing field `shuffleEnabled`'],
    [state({isPlaying: null}), 'BooleanExpected',
     'Null is not convertible into a boolean on JsMediaState.isPlaying'],
    [state({canGoNext: 1}), 'BooleanExpected',
     'Number is not convertible into a boolean on JsMediaState.canGoNext'],
    [state({currentTime: '1'}), 'NumberExpected',
     'String is not convertible into a 64-bit float on JsMediaState.currentTime'],
    [state({volume: null}), 'NumberExpected',
     'Null is not convertible into a 64-bit float on JsMediaState.volume'],
    [state({repeatMode: 1}), 'StringExpected',
     'Expected a string, found 1 on JsMediaState.repeatMode'],
    // The track is read first, so its errors win over later keys.
    [state({track: 5, isPlaying: undefined}), 'InvalidArg',
     'Missing field `id` on JsMediaState.track'],
    [track({title: undefined}), 'InvalidArg', 'Missing field `title` on JsMediaState.track'],
    [track({title: 5}), 'StringExpected',
     'Expected a string, found 5 on JsTrack.title on JsMediaState.track'],
    [track({artists: 'B'}), 'ArrayExpected',
     'Failed to get Array length on JsTrack.artists on JsMediaState.track'],
    [track({artists: ['B', false]}), 'StringExpected',
     'Expected a string, found false on JsTrack.artists on JsMediaState.track'],
    [track({thumbnail: null}), 'StringExpected',
     'Expected a string, found null on JsTrack.thumbnail on JsMediaState.track'],
  ];
  for (const [value, code, message] of rows) expectError(() => controls.setState(value), code, message);
  for (const value of [undefined, null, state({track: null})])
    assert.throws(() => controls.setState(value), TypeError);
  assert.throws(() => controls.setState(), TypeError);
});

test('after stop, setState checks its argument and changes nothing', (t) => {
  const {controls, shown} = openControls(t);
  controls.stop();
  const callsAfterStop = testing.calls().length;
  expectError(() => controls.setState({...STATE, isPlaying: undefined}), 'InvalidArg',
              'Missing field `isPlaying`');
  assert.equal(controls.setState({...STATE, track: TRACK}), undefined);
  assert.equal(testing.calls().length, callsAfterStop);
  assert.equal(shown().display.title, '');
});
