/*
 * Tests the conversions from platform media requests to MediaControlEvents and from those to
 * JsMediaEvent records, which carry a type name and optional number, bool and string values.
 * event_for_button gives nothing for buttons that have no event, while position, shuffle and
 * repeat requests each have their own builder; from_event is then checked for every
 * MediaEventKind. Button and repeat codes come from platform_codes.h.
 */
#include "media_addon/core/media_control_event.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/cpp/media_addon/platform_codes.h"

namespace lumbra::media {
namespace {

TEST(MediaEvents, MapsButtonsToEvents) {
  const struct {
    std::int32_t button;
    const char* type;  // nullptr: no event
    // Expected number_value; empty means the event carries no number.
    std::optional<double> number;
  } rows[] = {
      {kButtonPlay, "play", {}},
      {kButtonPause, "pause", {}},
      {kButtonStop, "stop", {}},
      {kButtonRecord, nullptr, {}},
      {kButtonFastForward, "seek-relative", 10.0},
      {kButtonRewind, "seek-relative", -10.0},
      {kButtonNext, "next", {}},
      {kButtonPrevious, "previous", {}},
      {kButtonChannelUp, nullptr, {}},
      {kButtonChannelDown, nullptr, {}},
      {10, nullptr, {}},  // past the last button
      {-1, nullptr, {}},
  };
  for (const auto& row : rows) {
    // Fast forward and rewind become relative seeks of plus and minus 10 seconds; record, the
    // channel buttons and codes outside the known range give no event.
    auto event = event_for_button(row.button);
    if (!row.type) {
      EXPECT_FALSE(event) << row.button;
      continue;
    }
    ASSERT_TRUE(event) << row.button;
    // Each event is checked in its JavaScript form; no button event carries a bool or string.
    const JsMediaEvent js = JsMediaEvent::from_event(*event);
    EXPECT_EQ(js.type, row.type);
    EXPECT_EQ(js.number_value, row.number);
    EXPECT_FALSE(js.bool_value);
    EXPECT_FALSE(js.string_value);
  }
}

TEST(MediaEvents, TurnsPositionRequestsIntoSeeks) {
  // Ticks are 100 ns units: 123456789 ticks are 12 s and 3456789 ticks, or 345678900 ns. A
  // negative count becomes zero, and the int64 maximum splits into 922337203685 s and 477580700 ns
  // without overflow.
  const struct {
    std::int64_t ticks;
    Duration position;
    double seconds;
  } rows[] = {
      {123'456'789, {12, 345'678'900}, 12.3456789},
      {-1, {0, 0}, 0.0},
      {0, {0, 0}, 0.0},
      {std::numeric_limits<std::int64_t>::max(),
       {922'337'203'685, 477'580'700},
       477'580'700 / 1e9 + 922'337'203'685.0},
  };
  for (const auto& row : rows) {
    const MediaControlEvent event = event_for_playback_position_request(row.ticks);
    EXPECT_EQ(event.kind, MediaEventKind::Seek);
    EXPECT_EQ(std::get<Duration>(event.payload), row.position) << row.ticks;
    const JsMediaEvent js = JsMediaEvent::from_event(event);
    EXPECT_EQ(js.type, "seek");
    // Compared exactly, so the expected seconds are written as nanoseconds / 1e9 plus the whole
    // seconds.
    EXPECT_EQ(js.number_value, row.seconds) << row.ticks;
  }
}

TEST(MediaEvents, CarriesShuffleAndRepeatRequests) {
  // Shuffle requests carry their state in bool_value and leave number_value empty.
  const JsMediaEvent off = JsMediaEvent::from_event(event_for_shuffle_request(false));
  EXPECT_EQ(off.type, "set-shuffle");
  EXPECT_EQ(off.bool_value, false);  // present, not absent
  EXPECT_FALSE(off.number_value);

  const struct {
    std::int32_t mode;
    const char* name;
  } rows[] = {{kAutoRepeatNone, "off"},
              {kAutoRepeatTrack, "one"},
              {kAutoRepeatList, "queue"},
              {3, "off"},
              {-7, "off"}};
  for (const auto& row : rows) {
    // Mode codes map to off, one and queue; codes outside the three known ones, such as 3 and -7,
    // fall back to off.
    const JsMediaEvent js = JsMediaEvent::from_event(event_for_repeat_request(row.mode));
    EXPECT_EQ(js.type, "set-repeat-mode");
    EXPECT_EQ(js.string_value, row.name) << row.mode;
  }
}

TEST(MediaEvents, ConvertsEveryKind) {
  const struct {
    MediaControlEvent event;
    const char* type;
    std::optional<double> number;
  } rows[] = {
      {{MediaEventKind::Play, {}}, "play", {}},
      {{MediaEventKind::Pause, {}}, "pause", {}},
      {{MediaEventKind::PlayPause, {}}, "play-pause", {}},
      {{MediaEventKind::Stop, {}}, "stop", {}},
      {{MediaEventKind::Next, {}}, "next", {}},
      {{MediaEventKind::Previous, {}}, "previous", {}},
      {{MediaEventKind::Seek, Duration{3, 250'000'000}}, "seek", 3.25},
      {{MediaEventKind::SeekRelative, -2.5}, "seek-relative", -2.5},
      {{MediaEventKind::SetVolume, 0.75}, "set-volume", 0.75},
      {{MediaEventKind::Unknown, std::string("x")}, "unknown", {}},
      {{MediaEventKind::Raise, {}}, "raise", {}},
      {{MediaEventKind::Quit, {}}, "quit", {}},
  };
  for (const auto& row : rows) {
    // Only Seek, SeekRelative and SetVolume carry a number; Seek turns its Duration into seconds,
    // 3 s + 250000000 ns = 3.25.
    const JsMediaEvent js = JsMediaEvent::from_event(row.event);
    EXPECT_EQ(js.type, row.type);
    EXPECT_EQ(js.number_value, row.number) << row.type;
    EXPECT_FALSE(js.bool_value);
    EXPECT_FALSE(js.string_value) << row.type;  // the text of "unknown" is dropped
  }
}

}  // namespace
}  // namespace lumbra::media
