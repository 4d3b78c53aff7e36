// Key tables over a stand-in host whose objects hold numbers and strings.
#include "napi/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "napi/values.h"
#include "tests/cpp/support/fake_node_api.h"

namespace lumbra::napi {
namespace {

namespace fake = lumbra::fake_node_api;

// gain is optional, so an absent key leaves it std::nullopt, while start and length must be
// present.
struct Window {
  double start = 0.0;
  std::optional<double> gain;
  double length = 0.0;
};

// Keys are read in this row order, not the object's, and reading stops at the first row that
// fails.
constexpr KeyRow<Window> kWindowKeys[] = {
    required_key<&Window::start, to_f64>("start"),
    optional_key<&Window::gain, to_f64>("gain"),
    required_key<&Window::length, to_f64>("length"),
};

// An object of the stand-in host with the given string and number keys.
napi_value object_with(const std::vector<std::pair<std::string, fake::Value>>& keys) {
  // Each value becomes its own host value stored under its key. Making values logs no event, so
  // the events list later holds only reads.
  napi_value object = fake::host().make(fake::Value{"object"});
  for (const auto& [key, value] : keys)
    fake::host()[object].properties[key] = fake::host().make(value);
  return object;
}

fake::Value number(double value) {
  fake::Value made{"number"};
  made.number = value;
  return made;
}

TEST(ReadRecord, ReadsEveryKeyInTableOrder) {
  fake::reset();
  const napi_value object = object_with({{"start", number(1.5)}, {"length", number(4)}});
  auto window = read_record(nullptr, object, "JsWindow", kWindowKeys);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->start, 1.5);
  EXPECT_EQ(window->gain, std::nullopt);
  EXPECT_EQ(window->length, 4);
  // The optional gain is looked up too, though the object lacks it.
  EXPECT_EQ(fake::host().events,
            (std::vector<std::string>{"read start", "read gain", "read length"}));
}

TEST(ReadRecord, TheFirstFailingKeyWinsAndNoLaterKeyIsRead) {
  // Row one fails on a string gain after start was read, naming record and key. Row two lacks the
  // required start, so its string length is never read. Row three passes an optional gain, then
  // misses length.
  const struct {
    std::vector<std::pair<std::string, fake::Value>> keys;
    napi_status status;
    const char* message;
    std::vector<std::string> reads;
  } rows[] = {
      {{{"start", number(1)}, {"gain", fake::Value{"string", "loud"}}},
       napi_number_expected,
       "String is not convertible into a 64-bit float on JsWindow.gain",
       {"read start", "read gain"}},
      {{{"gain", number(-3)}, {"length", fake::Value{"string", "x"}}},
       napi_invalid_arg,
       "Missing field `start`",
       {"read start"}},
      {{{"start", number(1)}, {"gain", number(-3)}},
       napi_invalid_arg,
       "Missing field `length`",
       {"read start", "read gain", "read length"}},
  };
  for (const auto& row : rows) {
    fake::reset();
    // The object is built after reset so its handle belongs to the current Host, since a handle
    // made before reset would point into the destroyed one.
    auto window = read_record(nullptr, object_with(row.keys), "JsWindow", kWindowKeys);
    ASSERT_FALSE(window) << row.message;
    EXPECT_EQ(window.error().status, row.status) << row.message;
    EXPECT_EQ(window.error().message, row.message);
    EXPECT_EQ(fake::host().events, row.reads) << row.message;
  }
}

TEST(ReadRecord, AFailedLookupCarriesNoContext) {
  fake::reset();
  // The refusal comes before the fake logs a read, and the message names neither the key nor the
  // record.
  fake::host().refusals["napi_get_named_property"] = napi_object_expected;
  auto window = read_record(nullptr, object_with({}), "JsWindow", kWindowKeys);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().status, napi_object_expected);
  EXPECT_EQ(window.error().message, "Failed to get property");
}

}  // namespace
}  // namespace lumbra::napi
