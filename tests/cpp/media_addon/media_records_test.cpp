/*
 * Tests the media records and the step that turns loosely typed MediaStateFields into a
 * MediaState. seconds_to_duration is the central rounding rule: it splits a double into whole
 * seconds and nanoseconds, rounding to the nearest nanosecond with ties to even and giving zero
 * for anything unusable. media_state builds TrackMetadata with artist_names and watch_url, parses
 * the repeat mode with parse_repeat_mode, keeps only usable durations and zeroes unusable
 * positions.
 */
#include "media_addon/core/media_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media_addon/core/media_state_conversion.h"

namespace lumbra::media {
namespace {

TEST(SecondsToDuration, RoundsExactlyToTheNearestNanosecond) {
  const double inf = std::numeric_limits<double>::infinity();
  // 2^63 s and the largest double below 2^64 convert exactly, so the seconds field holds unsigned
  // 64-bit values; 2^64 itself, like NaN, infinities and negatives, falls back to {0, 0}. Inputs
  // under half a nanosecond round to zero.
  const struct {
    double seconds;
    Duration want;
  } rows[] = {
      {std::nan(""), {0, 0}},
      {inf, {0, 0}},
      {-inf, {0, 0}},
      {0.0, {0, 0}},
      {-1.0, {0, 0}},
      {18446744073709551616.0, {0, 0}},  // 2^64 s
      {1e30, {0, 0}},
      {1e-12, {0, 0}},  // below half a nanosecond
      {std::numeric_limits<double>::denorm_min(), {0, 0}},
      {1.5, {1, 500'000'000}},
      {0.1, {0, 100'000'000}},
      {12.3456789, {12, 345'678'900}},
      {std::ldexp(1.0, -30), {0, 1}},                          // 0.93 ns
      {1.0 / 1024, {0, 976'562}},                              // 976562.5 ns: tie to even
      {3.0 / 1024, {0, 2'929'688}},                            // 2929687.5 ns: tie to even
      {0.9999999999999, {1, 0}},                               // carries into the seconds
      {9223372036854775808.0, {9223372036854775808ull, 0}},    // 2^63 s
      {18446744073709549568.0, {18446744073709549568ull, 0}},  // largest below 2^64
  };
  // 1/1024 and 3/1024 s are exactly 976562.5 and 2929687.5 ns in binary, so they show one tie
  // rounding down and one rounding up, each to the even nanosecond; 2^-30 s is about 0.93 ns and
  // rounds up to 1.
  for (const auto& row : rows) {
    const Duration got = seconds_to_duration(row.seconds);
    EXPECT_EQ(got.seconds, row.want.seconds) << row.seconds;
    EXPECT_EQ(got.nanoseconds, row.want.nanoseconds) << row.seconds;
  }
}

TEST(Duration, ReadsBackAsSeconds) {
  // Compared exactly: 12 s and 345678900 ns must read back as the same double as the literal
  // 12.3456789.
  EXPECT_EQ((Duration{12, 345'678'900}).as_seconds(), 12.3456789);
  EXPECT_EQ((Duration{0, 0}).as_seconds(), 0.0);
}

TEST(TrackMetadata, IsEqualOnlyWhenAllSixFieldsAre) {
  const TrackMetadata base{"id",    "title",           {"A", "B"},
                           "album", "https://x/c.png", "https://w/watch?v=id"};
  // Equality covers all six fields; artist order counts, as the swapped pair shows.
  EXPECT_EQ(base, base);
  TrackMetadata swapped = base;
  swapped.artist_names = {"B", "A"};
  EXPECT_NE(base, swapped);
  // The five string fields are changed one at a time through a pointer to member, each by
  // appending one character; artist_names, the sixth, is covered by the swap above.
  for (std::string TrackMetadata::*field :
       {&TrackMetadata::id, &TrackMetadata::title, &TrackMetadata::album,
        &TrackMetadata::thumbnail_url, &TrackMetadata::watch_url}) {
    TrackMetadata other = base;
    other.*field += "x";
    EXPECT_NE(base, other);
  }
}

TEST(PlayerConfig, HasItsDefaults) {
  const PlayerConfig config;
  // A default config has no window handle, which the SMTC backend refuses; thumbnails with http or
  // https schemes are accepted and no mime types are listed.
  EXPECT_FALSE(config.hwnd.has_value());
  EXPECT_EQ(config.display_name, "Media Player");
  EXPECT_EQ(config.dbus_name, "MediaPlayer");
  EXPECT_EQ(config.desktop_entry, "");
  EXPECT_EQ(config.track_id_prefix, "/org/mpris/MediaPlayer2/Track");
  EXPECT_EQ(config.uri_schemes, (std::vector<std::string>{"http", "https"}));
  EXPECT_TRUE(config.mime_types.empty());
}

TEST(RepeatMode, ParsesOnlyTheExactNames) {
  const struct {
    const char* text;
    RepeatMode want;
  } rows[] = {{"one", RepeatMode::one},   {"queue", RepeatMode::queue}, {"off", RepeatMode::off},
              {"QUEUE", RepeatMode::off}, {"One", RepeatMode::off},     {"queue ", RepeatMode::off},
              {"", RepeatMode::off},      {"track", RepeatMode::off}};
  // Parsing is exact and case-sensitive: each of these other texts, the empty one and one with a
  // trailing space included, gives off.
  for (const auto& row : rows) EXPECT_EQ(parse_repeat_mode(row.text), row.want) << row.text;
  // repeat_mode_name gives back the three names that parse.
  EXPECT_STREQ(repeat_mode_name(RepeatMode::off), "off");
  EXPECT_STREQ(repeat_mode_name(RepeatMode::one), "one");
  EXPECT_STREQ(repeat_mode_name(RepeatMode::queue), "queue");
}

TEST(MediaStateConversion, ChoosesArtistNames) {
  using List = std::vector<std::string>;
  // An empty list falls back to the single artist text; an empty single artist then gives no names
  // at all.
  EXPECT_EQ(artist_names({}, "A"), List{"A"});
  // A non-empty list wins over the single artist.
  EXPECT_EQ(artist_names({"B", "C"}, "A"), (List{"B", "C"}));
  EXPECT_EQ(artist_names({}, ""), List{});
}

TEST(MediaStateConversion, BuildsTheWatchUrlFromTheId) {
  const std::string page = "https://" + std::string(kWatchPageHost) + "/watch?v=";
  // An empty id gives an empty URL; other ids are appended after the watch page prefix unescaped,
  // spaces and ampersands included.
  EXPECT_EQ(watch_url(""), "");
  EXPECT_EQ(watch_url("a b&c"), page + "a b&c");
}

TEST(MediaStateConversion, FillsEveryField) {
  MediaStateFields fields;
  // Track fields in order: id, title, single artist, artist list, album and thumbnail. The empty
  // list makes "A" the only artist, and the watch URL is derived from the id.
  fields.track = TrackFields{"id1", "T", "A", {}, "Al", "https://x/t.png"};
  fields.is_playing = true;
  fields.can_go_next = true;
  fields.can_go_previous = false;
  fields.can_seek = true;
  fields.current_time = 1.5;
  fields.duration_seconds = 200.0;
  fields.volume = 0.25;
  fields.repeat_mode = "queue";
  fields.shuffle_enabled = true;
  const MediaState state = media_state(fields);
  ASSERT_TRUE(state.metadata);
  EXPECT_EQ(*state.metadata,
            (TrackMetadata{"id1", "T", {"A"}, "Al", "https://x/t.png", watch_url("id1")}));
  // 1.5 s splits into 1 s and 500000000 ns; 200 s has no fraction.
  EXPECT_EQ(state.playback_position, (Duration{1, 500'000'000}));
  EXPECT_EQ(state.track_duration, (Duration{200, 0}));
  EXPECT_EQ(state.volume_level, 0.25);
  EXPECT_TRUE(state.is_playing);
  EXPECT_TRUE(state.can_go_next);
  EXPECT_FALSE(state.can_go_previous);
  EXPECT_TRUE(state.can_seek);
  EXPECT_TRUE(state.shuffle_enabled);
  EXPECT_EQ(state.repeat_mode, RepeatMode::queue);

  // With no track the metadata is empty, and the flipped flags show each is copied from its own
  // field.
  fields.track.reset();
  fields.is_playing = false;
  fields.can_go_previous = true;
  fields.shuffle_enabled = false;
  const MediaState second = media_state(fields);
  EXPECT_FALSE(second.metadata);
  EXPECT_FALSE(second.is_playing);
  EXPECT_TRUE(second.can_go_previous);
  EXPECT_FALSE(second.shuffle_enabled);
}

TEST(MediaStateConversion, KeepsOnlyUsableDurationsAndPositions) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double unusable : {0.0, -1.0, std::nan(""), inf}) {
    MediaStateFields fields;
    fields.duration_seconds = unusable;
    // Zero, negative, NaN and infinite durations leave track_duration empty rather than zero.
    EXPECT_FALSE(media_state(fields).track_duration) << unusable;
  }
  MediaStateFields tiny;
  tiny.duration_seconds = 1e-12;  // present, and zero
  // 1e-12 s is positive and finite, so it is kept, then rounds to zero nanoseconds.
  EXPECT_EQ(media_state(tiny).track_duration, (Duration{0, 0}));
  for (double position : {-5.0, std::nan(""), 1e30}) {
    MediaStateFields fields;
    fields.current_time = position;
    // Unlike durations, an unusable position becomes {0, 0} rather than absent; 1e30 is too large
    // for seconds_to_duration and ends there too.
    EXPECT_EQ(media_state(fields).playback_position, (Duration{0, 0})) << position;
  }
}

}  // namespace
}  // namespace lumbra::media
