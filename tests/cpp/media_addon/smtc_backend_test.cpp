/*
 * Tests SmtcBackend, which drives the Windows SMTC media controls through a platform interface,
 * here the recording StandInSmtcPlatform whose calls() log and per-window views the tests read.
 * create() makes the fixed call sequence in kCreateCalls to get the controls for a window,
 * register four request handlers and enable them; each publish() sends the state part in
 * kStateCalls and adds the display part in kDisplayCalls only when the track or duration changed.
 * shutdown() removes the handlers and disables the controls. Platform requests reach the shared
 * MediaEventHandler as MediaControlEvents, and failures come back with a step prefix and the
 * platform's text and code.
 */
#include "media_addon/core/smtc_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "media_addon/platform/standin_smtc_platform.h"
#include "tests/cpp/media_addon/platform_codes.h"

namespace lumbra::media {
namespace {

constexpr std::uint64_t kWindow = 0x1234;

// Stores each delivered event in its JavaScript form. The mutex guards events_ because requests
// can be raised on another thread, as DeliversRequestsRaisedOnOtherThreads does.
class RecordingHandler final : public MediaEventHandler {
 public:
  void operator()(MediaControlEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(JsMediaEvent::from_event(std::move(event)));
  }
  // Returns a copy taken under the lock, so the test can read it while the backend still holds the
  // handler.
  std::vector<JsMediaEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<JsMediaEvent> events_;
};

// The exact order in which create() must call the platform: activation, the controls for the
// window, the display updater and timeline, the playback type, then the four registrations with
// QueryControls2 before each of the last three, and finally IsEnabled.
const std::vector<std::string> kCreateCalls = {
    "ActivateInterop",
    "GetForWindow",
    "DisplayUpdater",
    "ActivateTimelineProperties",
    "Type",
    "add_ButtonPressed",
    "QueryControls2",
    "add_PlaybackPositionChangeRequested",
    "QueryControls2",
    "add_ShuffleEnabledChangeRequested",
    "QueryControls2",
    "add_AutoRepeatModeChangeRequested",
    "IsEnabled",
};

// Calls every publish() makes: the playback status, the seven button flags, shuffle and repeat
// after QueryControls2, then the four timeline bounds and the position, committed by
// UpdateTimelineProperties.
const std::vector<std::string> kStateCalls = {
    "PlaybackStatus",
    "IsPlayEnabled",
    "IsPauseEnabled",
    "IsStopEnabled",
    "IsNextEnabled",
    "IsPreviousEnabled",
    "IsFastForwardEnabled",
    "IsRewindEnabled",
    "QueryControls2",
    "ShuffleEnabled",
    "AutoRepeatMode",
    "StartTime",
    "MinSeekTime",
    "EndTime",
    "MaxSeekTime",
    "Position",
    "UpdateTimelineProperties",
};

// Calls made only when the display part is sent; values set before Update are staged and show in
// the view only once Update succeeds.
const std::vector<std::string> kDisplayCalls = {
    "MusicProperties",       "Title",      "Artist",    "AlbumArtist",
    "QueryMusicProperties2", "AlbumTitle", "Thumbnail", "Update",
};

// Two artists, so tests can see that only the first one is shown.
TrackMetadata track(std::string title = "Song") {
  return {"id1",
          std::move(title),
          {"Artist A", "Artist B"},
          "Album",
          "https://img.example/cover.png",
          "https://watch.example/watch?v=id1"};
}

// A playing state 30 s into a 200 s track.
MediaState playing(std::optional<TrackMetadata> metadata = track()) {
  MediaState state;
  state.metadata = std::move(metadata);
  state.is_playing = true;
  state.playback_position = {30, 0};
  state.track_duration = Duration{200, 0};
  return state;
}

std::size_t count(const std::vector<std::string>& calls, const std::string& name) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
}

class SmtcBackendTest : public ::testing::Test {
 protected:
  // Puts hwnd into the config and creates the backend with the fixture's handler. handler_ is
  // reset afterwards so that, once a test also drops recorder_, watched_ expires only if the
  // backend let go of its own reference.
  std::expected<BoxedMediaControlsBackend, MediaControlsError> create(
      std::optional<std::uint64_t> hwnd = kWindow, PlayerConfig config = {}) {
    config.hwnd = hwnd;
    auto created = SmtcBackend::create(config, handler_, platform_);
    handler_.reset();  // the backend consumed the caller's reference
    return created;
  }
  // Creation that must succeed; it records how many platform calls creation made so new_calls()
  // can leave them out, and returns null after flagging a failure.
  BoxedMediaControlsBackend created() {
    auto backend = create();
    EXPECT_TRUE(backend) << backend.error().message();
    platform_calls_before_ = platform_.calls().size();
    return backend ? std::move(*backend) : nullptr;
  }
  // The calls made since created().
  std::vector<std::string> new_calls() {
    auto calls = platform_.calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(platform_calls_before_), calls.end()};
  }
  StandInWindowView view() { return platform_.window(kWindow).value(); }

  StandInSmtcPlatform platform_;
  // recorder_ and handler_ share one RecordingHandler; watched_ observes it without keeping it
  // alive.
  std::shared_ptr<RecordingHandler> recorder_ = std::make_shared<RecordingHandler>();
  SharedMediaEventHandler handler_ = recorder_;
  std::weak_ptr<MediaEventHandler> watched_ = handler_;
  // Number of platform calls made up to the end of created().
  std::size_t platform_calls_before_ = 0;
};

TEST_F(SmtcBackendTest, RequiresAWindowBeforeAnyPlatformCall) {
  auto backend = create(std::nullopt);
  ASSERT_FALSE(backend);
  EXPECT_EQ(backend.error().kind(), MediaControlsError::Kind::InvalidConfiguration);
  EXPECT_EQ(backend.error().message(),
            "invalid configuration: Windows media controls require PlayerConfig::hwnd");
  // The window check comes before the first platform call, so nothing is activated.
  EXPECT_TRUE(platform_.calls().empty());
  recorder_.reset();
  // Even a failed create must release the handler it was given.
  EXPECT_TRUE(watched_.expired());  // the handler reference was dropped
}

TEST_F(SmtcBackendTest, CreatesEnabledControlsWithFourHandlers) {
  auto backend = created();
  // Creation alone sends no display; display_updates stays 0 until the first publish.
  EXPECT_EQ(platform_.calls(), kCreateCalls);
  EXPECT_TRUE(view().enabled);
  EXPECT_EQ(view().handler_count, 4u);
  EXPECT_EQ(view().display_updates, 0u);
}

TEST_F(SmtcBackendTest, ReportsEachCreationStepWithItsPrefix) {
  const struct {
    const char* call;
    int skip;  // earlier calls of the same name that succeed
    const char* prefix;
  } rows[] = {
      {"ActivateInterop", 0, "SMTC interop: "},
      {"GetForWindow", 0, "GetForWindow: "},
      {"DisplayUpdater", 0, "DisplayUpdater: "},
      {"ActivateTimelineProperties", 0, "timeline properties: "},
      {"Type", 0, "playback type: "},
      {"add_ButtonPressed", 0, "registering ButtonPressed: "},
      {"QueryControls2", 0, "registering PlaybackPositionChangeRequested: "},
      {"add_PlaybackPositionChangeRequested", 0, "registering PlaybackPositionChangeRequested: "},
      {"QueryControls2", 1, "registering ShuffleEnabledChangeRequested: "},
      {"add_ShuffleEnabledChangeRequested", 0, "registering ShuffleEnabledChangeRequested: "},
      {"add_AutoRepeatModeChangeRequested", 0, "registering AutoRepeatModeChangeRequested: "},
      {"IsEnabled", 0, "enabling SMTC: "},
  };
  for (const auto& row : rows) {
    platform_.reset();
    auto recorder = std::make_shared<RecordingHandler>();
    std::weak_ptr<MediaEventHandler> watched = recorder;
    // One failure with an empty description, so the text comes from the system message for the
    // code.
    platform_.fail_call(row.call, kUnspecifiedFailure, "", 1, row.skip);
    PlayerConfig config;
    config.hwnd = kWindow;
    // A fresh handler per row, moved in, so watched checks that this row's failure released it.
    auto backend = SmtcBackend::create(config, std::move(recorder), platform_);
    ASSERT_FALSE(backend) << row.call;
    EXPECT_EQ(backend.error().kind(), MediaControlsError::Kind::Unavailable);
    EXPECT_EQ(backend.error().message(), std::string("media controls unavailable: ") + row.prefix +
                                             "Unspecified error (0x80004005)")
        << row.call;
    // Nothing outlives a failed creation.
    EXPECT_TRUE(watched.expired()) << row.call;
    // When creation got as far as a window view, it must leave no handler registered and the
    // controls disabled.
    if (auto window = platform_.window(kWindow)) {
      EXPECT_EQ(window->handler_count, 0u) << row.call;
      EXPECT_FALSE(window->enabled) << row.call;
    }
  }
}

TEST_F(SmtcBackendTest, RefusesTheNullWindowAtGetForWindow) {
  // A null handle is not rejected up front; it goes to the platform, whose invalid-handle error is
  // reported under the GetForWindow step.
  auto backend = create(0);
  ASSERT_FALSE(backend);
  EXPECT_EQ(backend.error().message(),
            "media controls unavailable: GetForWindow: Invalid window handle. (0x80070578)");
}

TEST_F(SmtcBackendTest, JoinsTheApartmentAndRetriesActivationOnce) {
  platform_.require_apartment(true);
  auto backend = create();
  ASSERT_TRUE(backend);
  const auto calls = platform_.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "ActivateInterop");
  EXPECT_EQ(calls[1], "CoIncrementMTAUsage");
  EXPECT_EQ(calls[2], "ActivateInterop");
  // Creation then runs on normally, activating the timeline properties once.
  EXPECT_EQ(count(calls, "ActivateTimelineProperties"), 1u);

  // A lookup that fails again after joining is not tried a third time.
  platform_.reset();
  // Five failures outlast both attempts, so the second refusal is reported and there is no third
  // ActivateInterop.
  platform_.fail_call("ActivateInterop", kRuntimeNotInitialized, "", 5);
  auto again = create();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "media controls unavailable: SMTC interop: CoInitialize has not been called. "
            "(0x800401F0)");
  EXPECT_EQ(count(platform_.calls(), "ActivateInterop"), 2u);

  // The error information of the refused first lookup is not taken for a
  // later failure's.
  platform_.reset();
  platform_.fail_call("ActivateInterop", kRuntimeNotInitialized, "not initialised");
  // The first activation fails with a description and the retry succeeds, so creation reaches
  // DisplayUpdater, whose failure has no description and must take the system text.
  platform_.fail_call("DisplayUpdater", kUnspecifiedFailure);
  auto later = create();
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().detail(), "DisplayUpdater: Unspecified error (0x80004005)");
}

TEST_F(SmtcBackendTest, WritesPlatformErrorTexts) {
  // Texts end with the code as eight upper-case hex digits in parentheses, and a code without any
  // message is shown as the bare hex code.
  const struct {
    HResult code;
    const char* description;
    const char* want;
  } rows[] = {
      // Error information wins over the system table; trailing space goes.
      {kUnspecifiedFailure, "Window is gone \r\n\t", "Window is gone (0x80004005)"},
      {kInvalidArgument, "", "The parameter is incorrect. (0x80070057)"},
      // Bit 28: the NT status without that bit.
      {kAccessDeniedNtResult, "",
       "{Access Denied}\r\nA process has requested access to an object, but has not been granted "
       "those access rights. (0xD0000022)"},
      {kUnexpectedFailure, "", "0x8000FFFF"},                                // no message at all
      {kSuccess, "", "The operation completed successfully. (0x00000000)"},  // no object
  };
  for (const auto& row : rows) {
    platform_.reset();
    platform_.fail_call("DisplayUpdater", row.code, row.description);
    auto backend = create();
    ASSERT_FALSE(backend);
    EXPECT_EQ(backend.error().detail(), std::string("DisplayUpdater: ") + row.want);
  }
}

TEST_F(SmtcBackendTest, PublishesNoTrackAsStoppedWithTheProductName) {
  auto backend = created();
  MediaState state;
  state.can_go_next = true;
  // No metadata publishes as Stopped with only Next enabled, from can_go_next, and the product
  // name as the title with the other display fields empty.
  ASSERT_TRUE(backend->publish(state));
  std::vector<std::string> want = kStateCalls;
  want.insert(want.end(), kDisplayCalls.begin(), kDisplayCalls.end());
  // The first publish sends both parts in order, state first.
  EXPECT_EQ(new_calls(), want);
  const StandInWindowView shown = view();
  EXPECT_EQ(shown.playback_status, shown_status(PlaybackStatus::Stopped));
  // Button order follows kStateCalls: play, pause, stop, next, previous, fast forward, rewind.
  EXPECT_EQ(shown.buttons, (std::array<bool, 7>{false, false, false, true, false, false, false}));
  EXPECT_EQ(shown.display.playback_type, kMusicPlaybackType);
  EXPECT_EQ(shown.display.title, "Lumbra");
  EXPECT_EQ(shown.display.artist, "");
  EXPECT_EQ(shown.display.album_artist, "");
  EXPECT_EQ(shown.display.album_title, "");
  EXPECT_EQ(shown.display.thumbnail, "");
  EXPECT_EQ(shown.display_updates, 1u);

  // The same state again sends only the cheap state part.
  ASSERT_TRUE(backend->publish(state));
  EXPECT_EQ(view().display_updates, 1u);
  // timeline_updates counts each UpdateTimelineProperties, which every publish makes.
  EXPECT_EQ(view().timeline_updates, 2u);
}

TEST_F(SmtcBackendTest, PublishesATrack) {
  auto backend = created();
  MediaState state = playing();
  state.can_go_previous = true;
  state.can_seek = true;
  state.shuffle_enabled = true;
  state.repeat_mode = RepeatMode::queue;
  ASSERT_TRUE(backend->publish(state));
  StandInWindowView shown = view();
  EXPECT_EQ(shown.playback_status, shown_status(PlaybackStatus::Playing));
  // With a track, play, pause and stop come on; previous, fast forward and rewind are on too in
  // this state, and next is off because can_go_next is false.
  EXPECT_EQ(shown.buttons, (std::array<bool, 7>{true, true, true, false, true, true, true}));
  EXPECT_TRUE(shown.shuffle_enabled);
  // RepeatMode::queue is shown as the list repeat mode.
  EXPECT_EQ(shown.auto_repeat_mode, kAutoRepeatList);
  EXPECT_EQ(shown.timeline.start_time, 0);
  EXPECT_EQ(shown.timeline.min_seek_time, 0);
  // The timeline runs from 0 to the duration in ticks, with the same seek range.
  EXPECT_EQ(shown.timeline.end_time, 200 * kTicksPerSecond);
  EXPECT_EQ(shown.timeline.max_seek_time, 200 * kTicksPerSecond);
  EXPECT_EQ(shown.timeline.position, 30 * kTicksPerSecond);
  EXPECT_EQ(shown.display.title, "Song");
  EXPECT_EQ(shown.display.artist, "Artist A");
  // Only the first of the two artists is shown, as both artist and album artist.
  EXPECT_EQ(shown.display.album_artist, "Artist A");
  EXPECT_EQ(shown.display.album_title, "Album");
  EXPECT_EQ(shown.display.thumbnail, "https://img.example/cover.png");

  state.is_playing = false;
  state.repeat_mode = RepeatMode::one;
  state.metadata->title.clear();
  ASSERT_TRUE(backend->publish(state));
  shown = view();
  EXPECT_EQ(shown.playback_status, shown_status(PlaybackStatus::Paused));
  EXPECT_EQ(shown.auto_repeat_mode, kAutoRepeatTrack);
  // An empty title falls back to the product name, as a missing track does.
  EXPECT_EQ(shown.display.title, "Lumbra");
}

TEST_F(SmtcBackendTest, ClampsThePositionToTheDuration) {
  auto backend = created();
  MediaState state = playing();
  state.playback_position = {300, 0};
  ASSERT_TRUE(backend->publish(state));
  // A 300 s position is clamped to the 200 s duration.
  EXPECT_EQ(view().timeline.position, 200 * kTicksPerSecond);
  state.track_duration.reset();
  ASSERT_TRUE(backend->publish(state));
  // Without a duration the position passes unclamped and the end time is 0.
  EXPECT_EQ(view().timeline.position, 300 * kTicksPerSecond);
  EXPECT_EQ(view().timeline.end_time, 0);
  state.track_duration = Duration{0, 0};  // present but zero: like none
  ASSERT_TRUE(backend->publish(state));
  EXPECT_EQ(view().timeline.position, 300 * kTicksPerSecond);
}

TEST_F(SmtcBackendTest, SendsTheDisplayOnlyWhenTrackOrDurationChanged) {
  auto backend = created();
  MediaState state = playing();
  ASSERT_TRUE(backend->publish(state));
  std::uint64_t updates = 1;
  EXPECT_EQ(view().display_updates, updates);

  // Rows change the same state one after another, and sends says whether that change must cause
  // one more display Update. Position and playing changes only touch the state part; a change to
  // any metadata field, artist order included, to the duration or to whether a track is present
  // resends the display.
  const struct {
    const char* change;
    void (*apply)(MediaState&);
    bool sends;
  } rows[] = {
      {"position",
       [](MediaState& s) {
         s.playback_position = {99, 0};
       },
       false},
      {"playing", [](MediaState& s) { s.is_playing = false; }, false},
      {"watch url", [](MediaState& s) { s.metadata->watch_url += "x"; }, true},
      {"id", [](MediaState& s) { s.metadata->id += "x"; }, true},
      {"artist order",
       [](MediaState& s) { std::swap(s.metadata->artist_names[0], s.metadata->artist_names[1]); },
       true},
      {"same nanosecond",
       [](MediaState& s) {
         // Adding 1e-13 s changes the seconds value but rounds to the same nanosecond, so the
         // comparison is made on Duration, not on the double.
         s.track_duration = seconds_to_duration(s.track_duration->as_seconds() + 1e-13);
       },
       false},
      {"one nanosecond", [](MediaState& s) { s.track_duration->nanoseconds += 1; }, true},
      {"no duration", [](MediaState& s) { s.track_duration.reset(); }, true},
      {"no track", [](MediaState& s) { s.metadata.reset(); }, true},
      {"still no track", [](MediaState&) {}, false},
  };
  for (const auto& row : rows) {
    row.apply(state);
    ASSERT_TRUE(backend->publish(state)) << row.change;
    if (row.sends) ++updates;
    EXPECT_EQ(view().display_updates, updates) << row.change;
  }
}

TEST_F(SmtcBackendTest, ReportsTheFailingPartAndKeepsWhatItSet) {
  auto backend = created();
  // ShuffleEnabled comes partway through the state part, after the playback status has been set.
  platform_.fail_call("ShuffleEnabled", kUnspecifiedFailure);
  MediaState state = playing();
  auto failed = backend->publish(state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), MediaControlsError::Kind::PublishFailed);
  EXPECT_EQ(failed.error().message(),
            "failed to publish state: SMTC state: Unspecified error (0x80004005)");
  EXPECT_EQ(view().playback_status, shown_status(PlaybackStatus::Playing));  // not rolled back
  // The failed state part stops publish before the display part.
  EXPECT_EQ(view().display_updates, 0u);

  // The ShuffleEnabled failure was used up, so this time the state part passes and the display
  // part fails with its own prefix and the given description.
  platform_.fail_call("AlbumTitle", kUnspecifiedFailure, "album refused");
  failed = backend->publish(state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to publish state: SMTC metadata: album refused (0x80004005)");
  EXPECT_EQ(view().display.title, "");  // staged, never sent

  // The display was not remembered, so the same state tries it again.
  ASSERT_TRUE(backend->publish(state));
  EXPECT_EQ(view().display.title, "Song");
  // The display count rises only now, with the first Update to succeed.
  EXPECT_EQ(view().display_updates, 1u);
}

TEST_F(SmtcBackendTest, ShowsOnlyThumbnailsOfAcceptedSchemes) {
  const struct {
    const char* url;
    const char* shown;
  } rows[] = {
      {"https://img.example/a.png", "https://img.example/a.png"},
      {"HTTP://img.example/b.png", "HTTP://img.example/b.png"},
      {"file:///etc/passwd", ""},
      {"ms-appdata:///local/c.png", ""},
      {"not a uri", ""},
      {"C:\\covers\\d.png", ""},
      // Nothing a lenient parser might trim or skip gets past the scheme test.
      {" https://img.example/f.png", ""},
      {"ht\ttps://img.example/g.png", ""},
      {"", ""},
  };
  auto backend = created();
  // Each accepted URL is shown as given, scheme case included; any other is replaced by no
  // thumbnail while the title is still shown.
  for (const auto& row : rows) {
    MediaState state = playing();
    state.metadata->thumbnail_url = row.url;
    ASSERT_TRUE(backend->publish(state)) << row.url;
    EXPECT_EQ(view().display.thumbnail, row.shown) << row.url;
    EXPECT_EQ(view().display.title, "Song") << row.url;
  }
  EXPECT_EQ(count(platform_.calls(), "CreateUri"), 2u);  // never for a refused scheme

  // The accepted schemes come from the configuration.
  platform_.reset();
  PlayerConfig config;
  // Replacing the list makes file an accepted scheme for this backend.
  config.uri_schemes = {"file"};
  auto file_backend = create(kWindow, config);
  ASSERT_TRUE(file_backend);
  MediaState state = playing();
  state.metadata->thumbnail_url = "file:///covers/e.png";
  ASSERT_TRUE((*file_backend)->publish(state));
  EXPECT_EQ(view().display.thumbnail, "file:///covers/e.png");
}

TEST_F(SmtcBackendTest, ShowsTheTrackWithoutAThumbnailThatCannotBeSet) {
  auto backend = created();
  ASSERT_TRUE(backend->publish(playing()));
  // The first publish shows the cover, so the rows below prove it is cleared rather than kept.
  EXPECT_EQ(view().display.thumbnail, "https://img.example/cover.png");

  // Each of the three thumbnail steps fails once in turn; the track is still shown and counted as
  // shown.
  for (const char* call : {"CreateUri", "CreateFromUri", "Thumbnail"}) {
    platform_.fail_call(call, kUnspecifiedFailure, "refused");
    MediaState state = playing(track(std::string("Next via ") + call));
    ASSERT_TRUE(backend->publish(state)) << call;
    EXPECT_EQ(view().display.title, state.metadata->title);
    EXPECT_EQ(view().display.thumbnail, "") << call;  // the old cover is not kept
    // Remembered as shown: the same state does not send the display again.
    const std::uint64_t updates = view().display_updates;
    ASSERT_TRUE(backend->publish(state));
    EXPECT_EQ(view().display_updates, updates);
  }

  // A failure to remove the thumbnail is a failure of the display.
  platform_.fail_call("Thumbnail", kUnspecifiedFailure, "", 2);
  auto failed = backend->publish(playing(track("Other")));
  ASSERT_FALSE(failed);
  // The empty description makes the detail use the system text for the code.
  EXPECT_EQ(failed.error().detail(), "SMTC metadata: Unspecified error (0x80004005)");
}

TEST_F(SmtcBackendTest, ShutdownRemovesEveryHandlerAndDisables) {
  auto backend = created();
  backend->shutdown();
  // Handlers are removed in registration order, QueryControls2 before each of the last three, and
  // IsEnabled then turns the controls off.
  EXPECT_EQ(new_calls(),
            (std::vector<std::string>{"remove_ButtonPressed", "QueryControls2",
                                      "remove_PlaybackPositionChangeRequested", "QueryControls2",
                                      "remove_ShuffleEnabledChangeRequested", "QueryControls2",
                                      "remove_AutoRepeatModeChangeRequested", "IsEnabled"}));
  EXPECT_EQ(view().handler_count, 0u);
  EXPECT_FALSE(view().enabled);
  recorder_.reset();
  EXPECT_TRUE(watched_.expired());  // the delegates' references are gone
}

TEST_F(SmtcBackendTest, ShutdownGoesOnAfterAFailedRemoval) {
  auto backend = created();
  // Only the position handler's removal fails; the rest of shutdown still runs.
  platform_.fail_call("remove_PlaybackPositionChangeRequested", kUnspecifiedFailure, "busy");
  backend->shutdown();
  EXPECT_EQ(view().handler_count, 1u);  // only the one whose removal failed
  EXPECT_FALSE(view().enabled);
  // The failure's error information does not leak into later calls.
  PlatformErrorInfo info;
  // take_error_info reports whether error information is pending; it must find none after
  // shutdown.
  EXPECT_FALSE(platform_.take_error_info(info));
}

TEST_F(SmtcBackendTest, DroppingMediaControlsShutsTheBackendDown) {
  {
    // MediaControls takes over the backend and must shut it down when it goes out of scope.
    MediaControls controls(created());
    EXPECT_TRUE(controls.has_backend());
    ASSERT_TRUE(controls.publish(playing()));
  }
  EXPECT_FALSE(view().enabled);
  EXPECT_EQ(view().handler_count, 0u);

  MediaControls empty;
  empty.reset();  // nothing to do
  EXPECT_FALSE(empty.has_backend());
}

TEST_F(SmtcBackendTest, DeliversRequestsRaisedOnOtherThreads) {
  auto backend = created();
  // Requests are raised from another thread; Record gives no event, so five of the six arrive, in
  // the order raised.
  std::thread platform_thread([&] {
    platform_.raise(kWindow, RequestEvent::ButtonPressed, kButtonPlay);
    platform_.raise(kWindow, RequestEvent::ButtonPressed, kButtonRecord);  // raises nothing
    platform_.raise(kWindow, RequestEvent::ButtonPressed, kButtonRewind);
    platform_.raise(kWindow, RequestEvent::PlaybackPositionChange, 123'456'789);
    platform_.raise(kWindow, RequestEvent::ShuffleEnabledChange, 0);
    platform_.raise(kWindow, RequestEvent::AutoRepeatModeChange, kAutoRepeatList);
  });
  platform_thread.join();
  const auto events = recorder_->events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].type, "play");
  EXPECT_EQ(events[1].type, "seek-relative");
  EXPECT_EQ(events[1].number_value, -10.0);
  EXPECT_EQ(events[2].type, "seek");
  EXPECT_EQ(events[2].number_value, 12.3456789);
  EXPECT_EQ(events[3].type, "set-shuffle");
  EXPECT_EQ(events[3].bool_value, false);
  // The list repeat code arrives as the string queue.
  EXPECT_EQ(events[4].string_value, "queue");

  backend->shutdown();
  // After shutdown no handler is left, so raise reaches none and returns 0.
  EXPECT_EQ(platform_.raise(kWindow, RequestEvent::ButtonPressed, kButtonPlay), 0u);
}

// seconds_to_ticks truncates to 100 ns ticks: unusable inputs give 0, and counts of 2^63 ticks or
// more saturate at the int64 maximum.
TEST(SecondsToTicks, ConvertsToHundredNanosecondTicks) {
  const double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    double seconds;
    std::int64_t ticks;
  } rows[] = {
      {0.0, 0},
      {-1.0, 0},
      {std::nan(""), 0},
      {inf, 0},
      {1e-12, 0},
      {200.0, 200 * kTicksPerSecond},
      {12.3456789, 123'456'789},
      {0.00000015, 1},  // 150 ns truncates to one tick
      {922337203685.0, 922'337'203'685 * kTicksPerSecond},
      {922337203686.0, kMax},  // 2^63 ticks or more saturate
      {1e30, kMax},
  };
  for (const auto& row : rows) EXPECT_EQ(seconds_to_ticks(row.seconds), row.ticks) << row.seconds;
}

}  // namespace
}  // namespace lumbra::media
