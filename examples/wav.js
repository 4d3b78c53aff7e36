'use strict';
// A small WAV reader for the demo: 16-bit PCM and 32-bit float, any channel
// count, returned planar as Float32Arrays.
const fs = require('node:fs');

const PCM = 1;
const IEEE_FLOAT = 3;
const EXTENSIBLE = 0xfffe;

function parseWav(bytes, name = 'WAV data') {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (offset) => bytes.toString('latin1', offset, offset + 4);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE')
    throw new Error(`${name}: not a RIFF/WAVE file`);
  let format = null;
  let data = null;
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const id = tag(offset);
    const size = view.getUint32(offset + 4, true);
    const body = offset + 8;
    if (body + size > bytes.length && id !== 'data')
      throw new Error(`${name}: truncated ${id} chunk`);
    if (id === 'fmt ') {
      if (size < 16) throw new Error(`${name}: fmt chunk too short`);
      let code = view.getUint16(body, true);
      if (code === EXTENSIBLE && size >= 26) code = view.getUint16(body + 24, true);
      format = {
        code,
        channels: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        bitsPerSample: view.getUint16(body + 14, true),
      };
    } else if (id === 'data') {
      // A writer that never patched the size leaves it too large: read what is there.
      data = {offset: body, size: Math.min(size, bytes.length - body)};
    }
    offset = body + size + (size % 2);
  }
  if (!format) throw new Error(`${name}: no fmt chunk`);
  if (!data) throw new Error(`${name}: no data chunk`);
  const {code, channels, sampleRate, bitsPerSample} = format;
  if (channels === 0 || sampleRate === 0) throw new Error(`${name}: no channels or no sample rate`);
  let read;
  if (code === PCM && bitsPerSample === 16)
    read = (at) => view.getInt16(at, true) / 32768;
  else if (code === IEEE_FLOAT && bitsPerSample === 32)
    read = (at) => view.getFloat32(at, true);
  else
    throw new Error(`${name}: only 16-bit PCM and 32-bit float are read (format ${code}, ${
        bitsPerSample} bits)`);
  const bytesPerFrame = (bitsPerSample / 8) * channels;
  const frames = Math.floor(data.size / bytesPerFrame);
  const planar = Array.from({length: channels}, () => new Float32Array(frames));
  for (let frame = 0; frame < frames; ++frame) {
    const at = data.offset + frame * bytesPerFrame;
    for (let c = 0; c < channels; ++c) planar[c][frame] = read(at + c * (bitsPerSample / 8));
  }
  return {sampleRate, channels: planar};
}

function readWav(path) {
  return parseWav(fs.readFileSync(path), path);
}

// The channels averaged into one.
function toMono(channels) {
  if (channels.length === 1) return channels[0];
  const mono = new Float32Array(channels[0].length);
  for (const channel of channels)
    for (let i = 0; i < mono.length; ++i) mono[i] += channel[i];
  for (let i = 0; i < mono.length; ++i) mono[i] /= channels.length;
  return mono;
}

module.exports = {
  parseWav,
  readWav,
  toMono
};
