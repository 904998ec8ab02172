#include <gtest/gtest.h>

#include "task_records.h"
#include "track_choice.h"

using namespace vantoro;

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
    if (list) EXPECT_EQ(trackListText(*list), c.written);
  }
}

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
    const char* presetKey;
    const char* disableVideo;
    bool keepAll;
  };
  const Case cases[] = {
      {"101", "False", false},   // BD视频
      {"2005", "False", false},  // 常用音频, the last classic category
      {"2105", "False", true},   // 高效视频
      {"2200", "True", false},   // 高品质音频 writes sound only
      {"2300", "False", true},   // 无损换封装
      {"2400", "False", true},   // 硬件加速
      {"", "False", false},
      {"junk", "False", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presetKey);
    JobRow row;
    row[kColPresetKey] = c.presetKey;
    row[kColDisableVideo] = c.disableVideo;
    EXPECT_EQ(outputOptionsFromRow(row).KeepAllAudio, c.keepAll);
  }
  JobRow row;
  row[kColAudioTracks] = "2,1";
  row[kColSubtitleTracks] = "none";
  row[kColBurnSubtitle] = "3";
  const TOutputOptions o = outputOptionsFromRow(row);
  EXPECT_EQ(o.AudioTracks, "2,1");
  EXPECT_EQ(o.SubtitleTracks, "none");
  EXPECT_EQ(o.BurnSubtitle, 3);
}
