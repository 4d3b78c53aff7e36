'use strict';
// Small synthesized tracks for the JavaScript tests and the demo.

// Mono clicks on every beat (accented on the bar) over a soft A minor chord,
// so that tempo, beats and key have something to find.
function clickTrack({seconds = 12, sampleRate = 44100, bpm = 120, seed = 1} = {}) {
  const samples = new Float32Array(Math.round(seconds * sampleRate));
  const beat = (60 / bpm) * sampleRate;
  const chord = [220, 261.63, 329.63];
  let noise = seed >>> 0 || 1;
  for (let i = 0; i < samples.length; ++i) {
    const t = i / sampleRate;
    let value = 0;
    for (const f of chord) value += 0.08 * Math.sin(2 * Math.PI * f * t);
    const index = Math.floor(i / beat);
    const sinceBeat = i - index * beat;
    if (sinceBeat < 0.03 * sampleRate) {
      noise = (noise * 1664525 + 1013904223) >>> 0;
      const accent = index % 4 === 0 ? 0.9 : 0.5;
      value += accent * Math.exp(-sinceBeat / (0.005 * sampleRate)) * ((noise / 2 ** 32) * 2 - 1);
    }
    samples[i] = value;
  }
  return samples;
}

function sine({seconds = 2, sampleRate = 44100, frequency = 440, amplitude = 0.5} = {}) {
  const samples = new Float32Array(Math.round(seconds * sampleRate));
  for (let i = 0; i < samples.length; ++i)
    samples[i] = amplitude * Math.sin((2 * Math.PI * frequency * i) / sampleRate);
  return samples;
}

module.exports = {
  clickTrack,
  sine
};
