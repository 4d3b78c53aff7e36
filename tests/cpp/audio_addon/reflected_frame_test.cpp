#include "audio_addon/reflected_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "cadrel/analysis/frame_fft.h"

namespace lumbra::audio {
namespace {

// Every frame read from the mirrored signal equals the same stretch of the
// signal padded whole, at the edges and inside.
TEST(ReflectedFrame, AgreesWithTheWholePaddedSignal) {
  const struct {
    std::size_t length;
    std::size_t pad;
    std::size_t frame;
  } rows[] = {{5, 2, 4}, {6, 2, 4}, {9, 4, 8}, {40, 4, 8}, {3, 1, 2}};
  for (const auto& row : rows) {
    std::vector<float> signal(row.length);
    for (std::size_t i = 0; i < row.length; ++i) signal[i] = static_cast<float>(i + 1);
    const auto padded = cadrel::reflect_pad(signal, row.pad);
    ASSERT_TRUE(padded) << row.length;
    std::vector<float> edge(row.frame);
    for (std::size_t first = 0; first + row.frame <= padded->size(); ++first) {
      const auto frame = reflected_frame(signal, first, row.pad, edge);
      const std::vector<float> expected(padded->begin() + first,
                                        padded->begin() + first + row.frame);
      EXPECT_EQ(std::vector<float>(frame.begin(), frame.end()), expected)
          << row.length << " samples, pad " << row.pad << ", first " << first;
    }
  }
}

}  // namespace
}  // namespace lumbra::audio
