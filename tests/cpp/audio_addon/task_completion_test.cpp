// The completion of a queued call, driven over a stand-in host: how the
// Promise settles for each outcome, what a refused host call does, and the
// order in which the call's resources are released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio_addon/analyze_export.h"
#include "audio_addon/task_work.h"
#include "napi/values.h"
#include "tests/cpp/support/fake_node_api.h"

namespace lumbra::audio {
namespace {

namespace fake = lumbra::fake_node_api;

// A task whose value converts to a number, and fails to convert when negative.
struct FakeTask {
  using Value = int;
  // A moved-from instance has live set to false, so only the final owner logs "task released".
  // That is why the tests can expect exactly one such event, even though the task is moved into
  // the helper and then into the work.
  bool live = true;

  FakeTask() = default;
  FakeTask(FakeTask&& other) noexcept : live(other.live) { other.live = false; }
  // The log entry shows when the task held by the work is destroyed, relative to the settlement
  // and the work deletion.
  ~FakeTask() {
    if (live) fake::host().events.push_back("task released");
  }
  AddonResult<int> compute() { return 1; }
  // A negative value fails the conversion. The row with -1 therefore rejects with the code
  // GenericFailure and the message "Failed to create object", and it does not resolve.
  static AddonResult<napi_value> to_js(napi_env env, int&& value) {
    if (value < 0)
      return std::unexpected(AddonError{napi_generic_failure, "Failed to create object"});
    return napi::make_f64(env, value);
  }
};

// The fake host records settlements keyed by this handle, and settlement() looks them up with it.
const napi_deferred kDeferred = fake::deferred(1);

// Builds a TaskWork in the state the computation would leave it (task, deferred, async work handle
// and result all set). It then calls the completion callback directly with the given host status,
// as the host would once the work had run.
template <typename Task>
void complete(napi_status status, AddonResult<typename Task::Value> result, Task task = {}) {
  // The helper keeps no pointer to the work. Releasing it is up to the completion, which the tests
  // observe through the fake host's "work deleted" event.
  auto* work = new TaskWork<Task>();
  work->task.emplace(std::move(task));
  work->deferred = kDeferred;
  work->work = fake::work(2);
  work->result.emplace(std::move(result));
  task_detail::complete<Task>(nullptr, status, work);
}

struct Settlement {
  std::string kind;  // "resolved", "rejected" or "none"
  std::string code;
  std::string message;
};

// Returns "none" when nothing was recorded for kDeferred. Otherwise it reads "code" and "message"
// off the settled value, so resolving with the number 3 gives empty strings for both.
Settlement settlement() {
  const auto& settled = fake::host().settled[kDeferred];
  if (settled.empty()) return {"none", "", ""};
  EXPECT_EQ(settled.size(), 1u) << "a Promise settles once";
  const auto [resolved, value] = settled.front();
  return {resolved ? "resolved" : "rejected", fake::host().property_text(value, "code"),
          fake::host().property_text(value, "message")};
}

// Reads the message of the exception left pending on the fake host. It gives an empty string when
// nothing was thrown.
std::string thrown_message() {
  napi_value pending = fake::host().pending;
  return pending ? fake::host().property_text(pending, "message") : "";
}

// Every row that has a status other than napi_ok carries the success value 1 and still rejects,
// with a code named after the status. The stored result is not looked at for those rows.
TEST(TaskCompletion, SettlesOnceForEachOutcomeThenReleasesTheInputsAndTheWork) {
  const struct {
    napi_status status;
    AddonResult<int> result;
    Settlement expected;
  } rows[] = {
      {napi_cancelled, 1, {"rejected", "Cancelled", "AbortError"}},
      {napi_generic_failure, 1, {"rejected", "GenericFailure", ""}},
      {napi_closing, 1, {"rejected", "Closing", ""}},
      // Past the last named status, within what the enum can hold.
      {static_cast<napi_status>(30), 1, {"rejected", "Unknown", ""}},
      {napi_ok,
       std::unexpected(AddonError{napi_generic_failure, "invalid audio: x"}),
       {"rejected", "GenericFailure", "invalid audio: x"}},
      {napi_ok, -1, {"rejected", "GenericFailure", "Failed to create object"}},
      {napi_ok, 3, {"resolved", "", ""}},
  };
  for (const auto& row : rows) {
    // Clears the fake host's settlements, events, refusals and pending exception, so each row
    // starts fresh.
    fake::reset();
    complete<FakeTask>(row.status, row.result);
    const Settlement got = settlement();
    EXPECT_EQ(got.kind, row.expected.kind) << row.status;
    EXPECT_EQ(got.code, row.expected.code) << row.status;
    EXPECT_EQ(got.message, row.expected.message) << row.status;
    // The order is checked: the Promise settles first, then the task held by the work is
    // destroyed, then the async work is deleted.
    EXPECT_EQ(fake::host().events,
              (std::vector<std::string>{got.kind, "task released", "work deleted"}));
    // No outcome, including a rejection, leaves a JavaScript exception pending.
    EXPECT_EQ(fake::host().pending, nullptr) << row.status;
  }
}

TEST(TaskCompletion, TheCancelledRejectionIsAnAbortError) {
  fake::reset();
  complete<FakeTask>(napi_cancelled, 1);
  // The rejection value for a cancelled call is an Error object whose "name" property is read
  // here.
  const auto [resolved, error] = fake::host().settled[kDeferred].front();
  EXPECT_EQ(fake::host().property_text(error, "name"), "AbortError");
}

// When a settle call is refused, nothing settles and a message naming the failed step is thrown.
// When the delete is refused, the settlement already happened and the error is thrown afterwards.
TEST(TaskCompletion, AHostRefusalIsThrownAndTheCallIsStillReleased) {
  const struct {
    const char* refused_call;
    napi_status status;
    AddonResult<int> result;
    const char* settled;
    const char* thrown;
  } rows[] = {
      {"napi_resolve_deferred", napi_ok, 3, "none", "Resolve promise failed"},
      {"napi_reject_deferred", napi_ok, -1, "none", "Reject promise failed"},
      {"napi_reject_deferred", napi_cancelled, 1, "none", "Reject AbortError failed"},
      {"napi_delete_async_work", napi_ok, 3, "resolved", "Delete async work failed"},
      // Without an Error to reject with, the Promise still fails, never succeeds.
      {"napi_create_error", napi_ok, -1, "rejected", "Reject promise failed"},
      {"napi_create_error", napi_cancelled, 1, "rejected", "Reject AbortError failed"},
      {"napi_create_error", napi_generic_failure, 1, "rejected", "Reject promise failed"},
  };
  for (const auto& row : rows) {
    fake::reset();
    // The named host call returns napi_generic_failure instead of succeeding.
    fake::host().refusals[row.refused_call] = napi_generic_failure;
    complete<FakeTask>(row.status, row.result);
    const std::string label =
        std::string(row.refused_call) + " refused, status " + std::to_string(row.status);
    EXPECT_EQ(settlement().kind, row.settled) << label;
    EXPECT_EQ(thrown_message(), row.thrown) << label;
    const auto& events = fake::host().events;
    // Whichever host call fails, the task is still released exactly once. Failure paths neither
    // skip nor repeat the release.
    EXPECT_EQ(std::count(events.begin(), events.end(), "task released"), 1) << label;
  }
}

TEST(ListConversion, AFailedStoreNamesItsIndexAndStopsTheList) {
  fake::reset();
  // Storing array element 3 is refused by the fake host, while elements 0 to 2 succeed.
  fake::host().refused_element = 3;
  auto array = napi::make_f64_list(nullptr, {0.5, 1.5, 2.5, 3.5, 4.5});
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error().status, napi_generic_failure);
  // The error quotes the refused index inside backticks.
  EXPECT_EQ(array.error().message, "Failed to set element with index `3`");
}

// AnalyzeTask does not log its own release, so the expected events are only the rejection and then
// the work deletion.
TEST(AnalyzeCompletion, AFailedStoreRejectsAndMakesNoResultObject) {
  fake::reset();
  fake::host().refused_element = 3;
  cadrel::TrackAnalysis analysis;
  // Five beats make the beats list reach index 3, where the fake host refuses the store.
  analysis.beats = {0.5, 1.0, 1.5, 2.0, 2.5};
  // The status is napi_ok and the analysis is supplied as the result, so only converting it to
  // JavaScript can fail.
  complete<AnalyzeTask>(napi_ok, std::move(analysis), AnalyzeTask{{0.5f}, 44100, 1});
  const Settlement got = settlement();
  EXPECT_EQ(got.kind, "rejected");
  EXPECT_EQ(got.code, "GenericFailure");
  EXPECT_EQ(got.message, "Failed to set element with index `3`");
  EXPECT_EQ(fake::host().events, (std::vector<std::string>{"rejected", "work deleted"}));
}

}  // namespace
}  // namespace lumbra::audio
