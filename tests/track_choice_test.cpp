/*
 * Checks the track-choice helpers. These cover parsing track lists and writing them back, matching
 * language codes written in different standards, picking a preferred language from the locale, and
 * how outputOptionsFor carries a job's category and track choice into the engine's output options.
 */
#include <gtest/gtest.h>

#include "job.h"
#include "track_choice.h"

using namespace vantoro;

// An empty text gives the default list. "all" and "none" are read in any case with surrounding
// spaces, and numbers keep their order. Zero, negatives, duplicates, a trailing comma, other
// separators, words and numbers too big all give nullopt. Keywords are written back in lowercase
// and numbers without spaces, for example " 3 , 1 " becomes "3,1".
TEST(TrackChoice, ListsReadBackAsWritten) {
  struct Case {
    const char* text;
    std::optional<TrackList> list;
    const char* written;
  };
  const Case cases[] = {
      {"", TrackList{}, ""},
      {" ALL ", TrackList{TrackList::All, {}}, "all"},
      {"none", TrackList{TrackList::None, {}}, "none"},
      {"2,1", TrackList{TrackList::Listed, {2, 1}}, "2,1"},
      {" 3 , 1 ", TrackList{TrackList::Listed, {3, 1}}, "3,1"},
      {"0", std::nullopt, ""},
      {"-1", std::nullopt, ""},
      {"1,1", std::nullopt, ""},
      {"1,", std::nullopt, ""},
      {"1;2", std::nullopt, ""},
      {"first", std::nullopt, ""},
      {"99999999999", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TrackList> list = parseTrackList(c.text);
    EXPECT_EQ(list, c.list);
    // Only a parsed list is written back, so the written text of rejected cases is never checked.
    if (list) EXPECT_EQ(trackListText(*list), c.written);
  }
}

// Two-letter, bibliographic and terminological codes and region tags all match,
// case-insensitively. languageList splits on semicolons, trims, drops empty entries and "und",
// turns "zho" into "chi" and removes the duplicate, giving {"chi","eng"}. languageName falls back
// to the code itself.
TEST(TrackChoice, LanguagesMatchWhateverCodeTheFileUses) {
  EXPECT_TRUE(sameLanguage("zho", "chi"));
  EXPECT_TRUE(sameLanguage("zh", "CHI"));
  EXPECT_TRUE(sameLanguage("cmn", "chi"));
  EXPECT_TRUE(sameLanguage("deu", "ger"));
  EXPECT_TRUE(sameLanguage("eng", "en-US"));
  EXPECT_FALSE(sameLanguage("und", "und"));  // unknown matches nothing
  EXPECT_FALSE(sameLanguage("", ""));
  EXPECT_FALSE(sameLanguage("eng", "jpn"));
  EXPECT_TRUE(sameLanguage("xho", "xho"));  // not in the list, still a code
  EXPECT_EQ(languageList("zho; eng;chi;;und"), (std::vector<std::string>{"chi", "eng"}));
  EXPECT_EQ(languageName("zho"), "中文");
  EXPECT_EQ(languageName("und"), "未知");
  EXPECT_EQ(languageName("xho"), "xho");
}

// The language part before "_" or "-" decides the result, so "zh_TW" also gives "chi". "C",
// "POSIX" and an empty locale fall back to "chi".
TEST(TrackChoice, SystemLanguageGivesThePreference) {
  EXPECT_EQ(languageForLocale("zh_CN.UTF-8"), "chi");
  EXPECT_EQ(languageForLocale("zh_TW"), "chi");
  EXPECT_EQ(languageForLocale("en_US.UTF-8"), "eng");
  EXPECT_EQ(languageForLocale("de-DE"), "ger");
  EXPECT_EQ(languageForLocale("ja"), "jpn");
  EXPECT_EQ(languageForLocale("C"), "chi");
  EXPECT_EQ(languageForLocale("POSIX"), "chi");
  EXPECT_EQ(languageForLocale(""), "chi");
}

// The later video categories keep every audio track; the classic ones and
// the music presets one, unless the row says otherwise.
TEST(TrackChoice, RowsCarryTheirChoiceToTheEngine) {
  struct Case {
    int category, preset;
    bool keepAll;
  };
  const Case cases[] = {
      {0, 1, false},   // BD视频
      {19, 5, false},  // 常用音频, the last classic category
      {20, 5, true},   // 高效视频
      {21, 0, false},  // 高品质音频 writes sound only
      {22, 0, true},   // 无损换封装
      {23, 0, true},   // 硬件加速
      {30, 0, false},  // no such category
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.preset));
    Job job;
    job.categoryIndex = c.category;
    job.presetIndex = c.preset;
    EXPECT_EQ(outputOptionsFor(job).KeepAllAudio, c.keepAll);
  }
  // The dereferences rely on these texts parsing, which the first test confirms. The lists reach
  // the options as their written text, and the burn number passes through unchanged.
  Job job;
  job.trackChoice = {*parseTrackList("2,1"), *parseTrackList("none"), 3};
  const TOutputOptions o = outputOptionsFor(job);
  EXPECT_EQ(o.AudioTracks, "2,1");
  EXPECT_EQ(o.SubtitleTracks, "none");
  EXPECT_EQ(o.BurnSubtitle, 3);
}
