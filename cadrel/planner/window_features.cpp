/*
 * Condenses a time-sorted run of profile frames into window statistics. Two binary searches pick
 * the frames inside [start, end], and one pass sums level, band magnitudes, centroid weights and
 * flux. A second pass over the flux counts onsets, and a least-squares level slope comes last.
 */
#include "cadrel/planner/window_features.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cadrel {

namespace {

constexpr float kShareEpsilon = 1.1920929e-7f;  // 2^-23
constexpr double kSlopeEpsilon = 2.220446049250313e-16;

// A frame's level for the slope: floored at -90 dB so that silent frames do
// not dominate the fit.
float frame_level_db(float rms) {
  const float magnitude = std::fabs(rms);
  // Near-silent frames such as rms 1e-10 map to the -90 floor; rms 0.1 gives -20 dB.
  if (magnitude <= 1e-9f) return -90.0f;
  return std::fmax(20.0f * std::log10(magnitude), -90.0f);
}

// Needs a non-empty window; compute_window_features calls it only with two or more frames.
double level_slope(std::span<const ProfileFrame> window) {
  const double count = static_cast<double>(window.size());
  const double first_time = window.front().time;
  double x_sum = 0.0;
  double level_sum = 0.0;
  for (const ProfileFrame& frame : window) {
    // Times are taken from the first frame, so the sums stay small even deep into a track.
    x_sum += frame.time - first_time;
    level_sum += static_cast<double>(frame_level_db(frame.rms));
  }
  const double x_mean = x_sum / count;
  const double level_mean = level_sum / count;
  double numerator = 0.0;
  double denominator = 0.0;
  for (const ProfileFrame& frame : window) {
    const double dx = (frame.time - first_time) - x_mean;
    numerator += dx * (static_cast<double>(frame_level_db(frame.rms)) - level_mean);
    denominator += dx * dx;
  }
  // Frames all at one time leave no spread in x, so the slope is reported as 0 instead of dividing
  // by it.
  if (denominator <= kSlopeEpsilon) return 0.0;
  return numerator / denominator;
}

}  // namespace

WindowFeatures compute_window_features(std::span<const ProfileFrame> frames, double start,
                                       double end, float onset_threshold) {
  // A NaN bound selects nothing, like a reversed window.
  if (frames.empty() || !(start <= end)) return {};
  // Both searches need frames sorted by time: with frames at 0, 1, 2 and 3, start 1 and end 2
  // select the frames at 1 and 2.
  const auto first = std::partition_point(
      frames.begin(), frames.end(), [start](const ProfileFrame& f) { return f.time < start; });
  const auto last = std::partition_point(first, frames.end(),
                                         [end](const ProfileFrame& f) { return f.time <= end; });
  const std::span<const ProfileFrame> window(first, last);
  if (window.empty()) return {};
  const float count = static_cast<float>(window.size());

  float square_sum = 0.0f;
  float low_sum = 0.0f;
  float mid_sum = 0.0f;
  float high_sum = 0.0f;
  float weighted_centroid = 0.0f;
  float weight_sum = 0.0f;
  float flux_sum = 0.0f;
  for (const ProfileFrame& frame : window) {
    square_sum += frame.rms * frame.rms;
    low_sum += frame.low;
    mid_sum += frame.mid;
    high_sum += frame.high;
    const float weight = frame.low + frame.mid + frame.high;
    weighted_centroid += weight * frame.centroid;
    weight_sum += weight;
    flux_sum += frame.flux;
  }

  WindowFeatures features;
  const float rms = std::sqrt(square_sum / count);
  // The rms is of the mean square: frames at rms 0.1 and 0.3 average 0.05, giving 0.224, about -13
  // dB.
  features.level_db = rms <= 1e-9f ? -120.0f : 20.0f * std::log10(rms);
  const float band_sum = low_sum + mid_sum + high_sum;
  if (band_sum > kShareEpsilon) {
    features.low_share = low_sum / band_sum;
    features.mid_share = mid_sum / band_sum;
    features.high_share = high_sum / band_sum;
  }
  features.centroid = weight_sum > kShareEpsilon ? weighted_centroid / weight_sum : 0.0f;
  // A single frame has no flux spread and no slope, so onset_density and level_slope stay 0.
  if (window.size() == 1) return features;

  const float flux_mean = flux_sum / count;
  float deviation_sum = 0.0f;
  for (const ProfileFrame& frame : window) {
    const float deviation = frame.flux - flux_mean;
    deviation_sum += deviation * deviation;
  }
  const float flux_sigma = std::sqrt(deviation_sum / count);
  if (flux_sigma > kShareEpsilon) {
    // Flux values 0, 0, 0, 4 have mean 1 and sigma about 1.73; with onset_threshold 1 the cut is
    // 2.73, one frame exceeds it, and the density is 0.25.
    const float threshold = flux_mean + onset_threshold * flux_sigma;
    std::uint64_t onsets = 0;
    for (const ProfileFrame& frame : window)
      if (frame.flux > threshold) ++onsets;
    features.onset_density = static_cast<float>(onsets) / count;
  }
  features.level_slope = static_cast<float>(level_slope(window));
  return features;
}

}  // namespace cadrel
