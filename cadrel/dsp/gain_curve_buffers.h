// Working memory of the fades and the mixer, kept by their caller so that
// one render after another reuses it.
#pragma once

#include <vector>

namespace cadrel {

// Per-frame gain curve and scratch envelope values of the mixer; empty at
// creation, grown and reused by the renderer.
struct GainCurveBuffers {
  std::vector<float> curve;
  std::vector<float> scratch;
};

}  // namespace cadrel
