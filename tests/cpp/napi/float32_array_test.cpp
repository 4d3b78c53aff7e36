// Result samples leaving as a Float32Array, over a stand-in host that can
// refuse external memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "napi/values.h"
#include "tests/cpp/support/fake_node_api.h"

namespace lumbra::napi {
namespace {

namespace fake = lumbra::fake_node_api;

// The vector is moved in, and the test expects the external buffer to point at the very block
// data() gave before the move, so the samples must reach the host without a copy.
TEST(MakeFloat32Array, HandsTheVectorsOwnMemoryToTheHost) {
  fake::reset();
  std::vector<float> samples{0.25f, -0.5f, 1.0f};
  const void* memory = samples.data();
  auto array = make_float32_array(nullptr, std::move(samples));
  ASSERT_TRUE(array);
  const auto& typed = fake::host()[*array];
  EXPECT_EQ(typed.length, 3u);
  EXPECT_EQ(fake::host()[typed.buffer].kind, "external arraybuffer");
  EXPECT_EQ(fake::host()[typed.buffer].external, memory);
  // reset() destroys the old Host, whose destructor calls every recorded finaliser with its hint,
  // and that is where this vector's memory is released.
  fake::reset();  // the host's finaliser frees the vector: ASan checks it
}

TEST(MakeFloat32Array, CopiesIntoABufferOfItsOwnWhenTheHostRefusesExternalMemory) {
  fake::reset();
  // Only the external call is refused, and for want of external memory, so the code is expected to
  // fall back to napi_create_arraybuffer and copy the samples in.
  fake::host().refusals["napi_create_external_arraybuffer"] = napi_no_external_buffers_allowed;
  auto array = make_float32_array(nullptr, {0.25f, -0.5f, 1.0f});
  ASSERT_TRUE(array);
  const auto& typed = fake::host()[*array];
  const auto& buffer = fake::host()[typed.buffer];
  EXPECT_EQ(buffer.kind, "arraybuffer");
  // Three floats of sizeof(float) bytes each. The buffer holds raw bytes, so they are copied back
  // into floats before comparing.
  ASSERT_EQ(buffer.bytes.size(), 3 * sizeof(float));
  std::vector<float> copied(3);
  std::memcpy(copied.data(), buffer.bytes.data(), buffer.bytes.size());
  EXPECT_EQ(copied, (std::vector<float>{0.25f, -0.5f, 1.0f}));
  EXPECT_EQ(typed.length, 3u);
}

TEST(MakeFloat32Array, AnEmptyVectorGivesAnEmptyArrayOverAnOrdinaryBuffer) {
  fake::reset();
  // The first table row below shows this refusal is fatal when the external call is made. Success
  // here therefore shows an empty vector never asks for external memory and gets an ordinary
  // zero-byte buffer.
  fake::host().refusals["napi_create_external_arraybuffer"] = napi_generic_failure;
  auto array = make_float32_array(nullptr, {});
  ASSERT_TRUE(array);
  EXPECT_EQ(fake::host()[*array].length, 0u);
  EXPECT_EQ(fake::host()[fake::host()[*array].buffer].bytes.size(), 0u);
}

TEST(MakeFloat32Array, ReportsEachRefusalWithTheStatusOfTheRefusedCall) {
  using Refusals = std::map<std::string, napi_status>;
  // Each row expects the refused call's own status back while the message names the step. Row two
  // fails in napi_create_arraybuffer yet keeps the external-arraybuffer message, as does the empty
  // row three.
  const struct {
    Refusals refusals;
    std::vector<float> samples;
    napi_status status;
    const char* message;
  } rows[] = {
      // Only a refusal for want of external memory falls back to a copy.
      {{{"napi_create_external_arraybuffer", napi_generic_failure}},
       {1.0f},
       napi_generic_failure,
       "Create external arraybuffer failed"},
      {{{"napi_create_external_arraybuffer", napi_no_external_buffers_allowed},
        {"napi_create_arraybuffer", napi_pending_exception}},
       {1.0f},
       napi_pending_exception,
       "Create external arraybuffer failed"},
      {{{"napi_create_arraybuffer", napi_pending_exception}},
       {},
       napi_pending_exception,
       "Create external arraybuffer failed"},
      {{{"napi_create_typedarray", napi_invalid_arg}},
       {1.0f},
       napi_invalid_arg,
       "Create TypedArray failed"},
  };
  for (const auto& row : rows) {
    // Resetting per row drops the previous row's refusals and values.
    fake::reset();
    fake::host().refusals = row.refusals;
    auto array = make_float32_array(nullptr, row.samples);
    ASSERT_FALSE(array) << row.message;
    EXPECT_EQ(array.error().message, row.message);
    EXPECT_EQ(array.error().status, row.status) << row.message;
  }
}

}  // namespace
}  // namespace lumbra::napi
