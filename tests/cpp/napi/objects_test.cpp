// Result objects over a stand-in host that records what was made and can
// refuse any call.
#include "napi/objects.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "napi/values.h"
#include "tests/cpp/support/fake_node_api.h"

namespace lumbra::napi {
namespace {

namespace fake = lumbra::fake_node_api;

TEST(MakeObject, DefinesThePresentFieldsInOrderInOneStep) {
  fake::reset();
  const std::optional<double> absent;
  const std::optional<double> present = 2.5;
  // Empty optionals, whether a named absent one or std::optional<bool>{}, are left out, so only
  // type, numberValue and rate are defined, in argument order.
  auto object = make_object(
      nullptr, field("type", make_utf8, "seek"), optional_field("numberValue", make_f64, present),
      optional_field("boolValue", make_bool, std::optional<bool>{}),
      optional_field("volume", make_f64, absent), field("rate", make_u32, 7u));
  ASSERT_TRUE(object);
  EXPECT_EQ(fake::host()[*object].defined_keys,
            (std::vector<std::string>{"type", "numberValue", "rate"}));
  EXPECT_EQ(fake::host().property_text(*object, "type"), "seek");
  EXPECT_EQ(fake::host()[fake::host()[*object].properties["numberValue"]].number, 2.5);
  // Making values logs nothing in the fake, so this shows one object creation and a single
  // napi_define_properties call for all three fields.
  EXPECT_EQ(fake::host().events,
            (std::vector<std::string>{"object created", "properties defined"}));
}

TEST(MakeObject, TheFirstFailingValueEndsTheBuildBeforeAnyObject) {
  fake::reset();
  fake::host().refusals["napi_create_double"] = napi_number_expected;
  // counted wraps make_utf8 and counts its calls, showing whether the third field's value is ever
  // made.
  int later_values = 0;
  auto counted = [&](napi_env env, const char* text) {
    ++later_values;
    return make_utf8(env, text);
  };
  auto object = make_object(nullptr, field("name", make_utf8, "a"), field("time", make_f64, 1.0),
                            field("late", counted, "b"));
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().status, napi_number_expected);
  EXPECT_EQ(object.error().message, "Failed to create a 64-bit float value");
  // Zero calls shows values are made in argument order and stop at the first failure. Because
  // napi_create_object always logs, the empty log also shows every value is made before the
  // object.
  EXPECT_EQ(later_values, 0);
  EXPECT_TRUE(fake::host().events.empty());  // no object was created
}

TEST(MakeObject, AFailedDefinitionIsReported) {
  fake::reset();
  fake::host().refusals["napi_define_properties"] = napi_generic_failure;
  // The value is made and the object created, and only then does the definition fail with the
  // refused status.
  auto object = make_object(nullptr, field("name", make_utf8, "a"));
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().status, napi_generic_failure);
  EXPECT_EQ(object.error().message, "Failed to define properties");
}

}  // namespace
}  // namespace lumbra::napi
