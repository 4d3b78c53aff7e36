#include "cadrel/dsp/filter_lane.h"

namespace cadrel {
namespace {

FilterLane sweep_lane(FilterKind kind, float start_hz, float end_hz, float from, float to,
                      CurveShape shape, float q) {
  FilterLane lane;
  lane.cutoff = sweep_points(start_hz, end_hz, from, to, shape);
  lane.q = q;
  lane.gain_db = 0.0f;
  lane.kind = kind;
  return lane;
}

}  // namespace

FilterLanes build_filter_lanes(TransitionStrategy strategy, const TransitionConfig& config) {
  const FilterSettings& f = config.filters;
  FilterLanes lanes;
  switch (strategy) {
    case TransitionStrategy::BassSwap:
      // Outgoing bass out while incoming bass comes in, in the middle tenth.
      lanes.outgoing.push_back(sweep_lane(FilterKind::HighPass, f.highpass_open_hz, f.bass_cut_hz,
                                          0.45f, 0.55f, CurveShape::Geometric, f.q));
      lanes.incoming.push_back(sweep_lane(FilterKind::HighPass, f.bass_cut_hz, f.highpass_open_hz,
                                          0.45f, 0.55f, CurveShape::Geometric, f.q));
      break;
    case TransitionStrategy::FilteredBlend:
      // The outgoing track closes along an S-curve in octaves from 30 % on;
      // the incoming bass comes in over the first 60 %.
      lanes.outgoing.push_back(sweep_lane(FilterKind::LowPass, f.lowpass_open_hz,
                                          f.lowpass_closed_hz, 0.3f, 1.0f, CurveShape::Logistic,
                                          f.q));
      lanes.incoming.push_back(sweep_lane(FilterKind::HighPass, f.bass_cut_hz, f.highpass_open_hz,
                                          0.0f, 0.6f, CurveShape::Geometric, f.q));
      break;
    case TransitionStrategy::EqualPowerCrossfade:
    case TransitionStrategy::BeatmatchedCrossfade:
    case TransitionStrategy::ShortFade:
      break;
  }
  return lanes;
}

}  // namespace cadrel
