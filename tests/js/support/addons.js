'use strict';
// Loads the built addons from LUMBRA_BUILD_DIR, or from <repo>/build.
const path = require('node:path');

const buildDir = process.env.LUMBRA_BUILD_DIR || path.join(__dirname, '..', '..', '..', 'build');

function loadAddon(name) {
  return require(path.join(buildDir, `${name}.node`));
}

module.exports = {
  buildDir,
  loadAddon,
  loadAudioAddon : () => loadAddon('lumbra_audio'),
};
