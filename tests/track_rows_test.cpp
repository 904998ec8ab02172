// A row's choice of tracks: the tracks the rule keeps, the ticks made into
// the row's words, and what the row's tooltip says.

#include <gtest/gtest.h>

#include "track_rows.h"

namespace vantoro {
namespace {

TTrackInfo audio(int number, const char* language, int channels) {
  TTrackInfo t;
  t.TrackKind = TTrackInfo::Audio;
  t.Number = number;
  t.Language = language;
  t.Channels = channels;
  return t;
}

TTrackInfo subtitle(int number, const char* language) {
  TTrackInfo t;
  t.TrackKind = TTrackInfo::Subtitle;
  t.Number = number;
  t.Language = language;
  t.Text = true;
  return t;
}

// A film: English 5.1, Chinese stereo, an unlabelled stereo commentary; two subtitles.
const std::vector<TTrackInfo> kFilm = {audio(1, "eng", 6), audio(2, "zho", 2), audio(3, "", 2), subtitle(1, "eng"),
                                       subtitle(2, "chi")};

TEST(TrackRows, TheRuleKeepsThePreferredLanguageElseTheMostChannels) {
  struct Case {
    const char* what;
    std::vector<TTrackInfo> tracks;
    bool keepAll;
    const char* preferred;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"preferred Chinese, written zho in the file", kFilm, false, "chi", {2}},
      {"the first preference the file has", kFilm, false, "jpn;eng;chi", {1}},
      {"no preferred language there: most channels", kFilm, false, "jpn", {1}},
      {"no preference", kFilm, false, "", {1}},
      {"the first of equals", {audio(1, "", 2), audio(2, "", 2)}, false, "", {1}},
      {"the later categories keep every track", kFilm, true, "chi", {1, 2, 3}},
      {"a file without sound", {subtitle(1, "eng")}, false, "chi", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ruleAudioTracks(c.tracks, c.keepAll, c.preferred), c.kept) << c.what;
}

TEST(TrackRows, TicksBecomeTheRowsWordsAndComeBack) {
  EXPECT_EQ(trackListText(listOfTicks({1, 2, 3}, 3)), "all");
  EXPECT_EQ(trackListText(listOfTicks({}, 3)), "none");
  EXPECT_EQ(trackListText(listOfTicks({3, 1}, 3)), "1,3");
  JobRow row;
  const RowTrackChoice choice{listOfTicks({2}, 3), listOfTicks({}, 2), 1};
  setTrackChoice(row, choice);
  EXPECT_EQ(row[kColAudioTracks], "2");
  EXPECT_EQ(row[kColSubtitleTracks], "none");
  EXPECT_EQ(row[kColBurnSubtitle], "1");
  EXPECT_EQ(trackChoiceOf(row), choice);
  // What a hand or another version wrote that cannot be read is the rule.
  row[kColAudioTracks] = "0,x";
  row[kColBurnSubtitle] = "-2";
  EXPECT_EQ(trackChoiceOf(row), (RowTrackChoice{{}, choice.subtitles, 0}));
  EXPECT_EQ(keptNumbers(TrackList{TrackList::Listed, {3, 7, 1}}, 3, {}), (std::vector<int>{3, 1}));
  EXPECT_EQ(keptNumbers(TrackList{}, 3, {2}), (std::vector<int>{2}));
}

TEST(TrackRows, TheTooltipTellsTheChoiceInWords) {
  struct Case {
    const char* audio;
    const char* subtitles;
    const char* burn;
    std::vector<TTrackInfo> tracks;
    const char* said;
  };
  const Case cases[] = {
      {"", "", "", kFilm, ""},
      {"all", "none", "2", kFilm, "音轨：1 英语、2 中文、3 未知　字幕：不保留　烧录字幕：2 中文"},
      {"2,1", "", "", kFilm, "音轨：2 中文、1 英语　字幕：默认　烧录字幕：不烧录"},
      // The burnt track is not kept as a subtitle track as well.
      {"", "all", "1", kFilm, "音轨：默认　字幕：2 中文　烧录字幕：1 英语"},
      {"", "1", "1", kFilm, "音轨：默认　字幕：不保留　烧录字幕：1 英语"},
      // Tracks not known (a list brought back before the file was read): numbers only.
      {"all", "1,2", "", {}, "音轨：全部　字幕：1、2　烧录字幕：不烧录"},
  };
  for (const Case& c : cases) {
    JobRow row;
    row[kColAudioTracks] = c.audio;
    row[kColSubtitleTracks] = c.subtitles;
    row[kColBurnSubtitle] = c.burn;
    EXPECT_EQ(trackChoiceSummary(row, c.tracks), c.said) << c.audio << "|" << c.subtitles << "|" << c.burn;
  }
}

}  // namespace
}  // namespace vantoro
