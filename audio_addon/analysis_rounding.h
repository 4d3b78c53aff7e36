// The four-decimal rounding of every number of the analysis result object,
// applied once to the record before any JavaScript value is made.
#pragma once

#include "cadrel/analysis/track_analysis.h"

namespace lumbra::audio {

// round(x * 10000) / 10000 in 64-bit arithmetic, halves away from zero; the
// product is rounded as the double it is, so 0.00015 gives 0.0001. NaN and
// the infinities pass unchanged, and so does a finite value whose product
// would overflow: such a value has no fractional digits to round anyway.
double round_to_four_decimals(double value);

// Rounds, in place, every number of the record that the result object
// shows, except `meter.beats_per_bar` and the texts.
void round_track_analysis(cadrel::TrackAnalysis& analysis);

}  // namespace lumbra::audio
