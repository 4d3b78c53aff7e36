// The whole-track analysis: tempo, beats, key, loudness, energy curves,
// vocal activity, structure and mix points of one mono track.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/analysis/level_profile.h"
#include "cadrel/error.h"

namespace cadrel {

struct Phrase {
  double start = 0;       // seconds
  double end = 0;         // seconds
  std::string type;       // "intro", "body", "breakdown" or "outro"
  double confidence = 0;  // 0 to 1
};

struct EnergyPoint {
  double time = 0;  // seconds
  double energy = 0;
};

struct MixCandidate {
  double time = 0;   // seconds
  double score = 0;  // 0 to 1
  // mix-in: "pickup", "intro_drop", "main_drop";
  // mix-out: "energy_cliff", "outro_start", "content_end"
  std::string type;
};

struct Meter {
  std::uint32_t beats_per_bar = 4;
  double confidence = 0.15;
  std::string source = "assumed-4-4";
};

struct TransitionFeatureFrame {
  double time = 0;
  double energy = 0;
  double low = 0;
  double mid = 0;
  double high = 0;
  double vocal = 0;
  double novelty = 0;
  double transient_density = 0;
  double stability = 0;
};

struct StructuralBoundaryCandidate {
  double time = 0;
  double observed_time = 0;
  double confidence = 0;
  std::string source;  // "detected-change"
  double novelty_peak = 0;
  double energy_delta = 0;
  double low_delta = 0;
  double vocal_delta = 0;
  double stability_before = 0;
  double stability_after = 0;
  double downbeat_distance = 0;
};

// Fields in the order of the keys of the JavaScript result object. Times in
// seconds from the first sample; each field holds the value below until the
// stage that computes it runs.
struct TrackAnalysis {
  double duration = 0;       // the duration argument, or samples / rate when it is 0 or less
  double bpm = 0;            // 0 when no tempo was accepted
  double beat_interval = 0;  // 60 / bpm; 0 when no tempo
  double first_beat = 0;
  double beat_confidence = 0;
  std::vector<double> beats;      // ascending
  std::vector<double> downbeats;  // bar starts, ascending
  std::vector<double> phrase_boundaries;
  std::vector<Phrase> phrases;
  std::string key;  // tonic name, a space, "major" or "minor"; empty when unknown
  double key_confidence = 0;
  std::vector<double> chroma;  // 12 pitch-class weights from C
  double audible_start_time = 0;
  double pickup_time = 0;  // always equal to audible_start_time
  double pickup_confidence = 0;
  double mix_in_time = 0;
  double mix_in_confidence = 0;
  double intro_end_time = 0;
  double outro_start_time = 0;
  double content_end_time = 0;
  double mix_out_time = 0;
  double loudness_lufs = -70;  // ungated RMS of the analysed span with the BS.1770 offset
  double peak_dbfs = -70;
  double dynamic_range_db = 0;                 // 0 to 70
  std::vector<EnergyPoint> energy_curve;       // at most 240 points
  std::vector<EnergyPoint> low_energy_curve;   // on the energy-curve grid
  std::vector<EnergyPoint> mid_energy_curve;   // on the energy-curve grid
  std::vector<EnergyPoint> high_energy_curve;  // on the energy-curve grid
  std::vector<double> vocal_activity_mask;     // one per energy-curve point, 0 to 1
  double vocal_probability = 0;
  double instrumental_probability = 1.0;
  std::vector<MixCandidate> mix_in_candidates;
  std::vector<MixCandidate> mix_out_candidates;
  Meter meter;
  std::vector<TransitionFeatureFrame> transition_feature_frames;
  std::vector<StructuralBoundaryCandidate> structural_boundary_candidates;
};

// Analyses mono 32-bit samples. `frontends` is used exclusively for the call
// and stays the caller's; the samples are neither kept nor freed.
// InvalidAudio, first failure wins:
//   "samples must be non-empty and sample rate must be at least 1000 Hz"
//   "duration must be finite"
// A DspFailure of a frame transform ends the analysis with that error.
Result<TrackAnalysis> analyze_track(std::span<const float> samples, double sample_rate,
                                    double duration, AnalysisFrontends& frontends);

}  // namespace cadrel
