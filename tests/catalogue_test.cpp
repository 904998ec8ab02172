/*
 * Tests of the preset catalogue, read through its lookup functions and its JSON form. Categories
 * are found by index and carry a numeric code; each preset's number is that code times 100 plus
 * its place in the category, and presetByNumber finds the same object again. The advanced lists a
 * preset offers come from advancedListsFor(number), and selectPositions moves their selections.
 * catalogueJson serializes the same categories and presets with a fixed key order, so it is
 * checked against the lookup functions.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "advanced_lists.h"
#include "catalogue.h"
#include "catalogue_json.h"
#include "rules.h"

using namespace vantoro;

// Rows are in category index order. For each index the test checks the caption, the code from
// categoryCodeForIndex and the preset count. The table's counts add up to 178, which must equal
// kClassicPresetCount.
TEST(Catalogue, CategoriesMapToCodesAndCounts) {
  struct Row { const char* caption; int code; int presets; };
  const Row expected[kClassicCategoryCount] = {
      {"BD视频", 2, 10},    {"AVCHD视频", 27, 5}, {"VOB视频", 20, 6},     {"H264视频", 26, 4},
      {"常用视频", 0, 15},  {"AVI视频", 15, 7},   {"MTS视频", 21, 13},    {"iPhone视频", 4, 15},
      {"智能电视", 33, 12}, {"MP4视频", 10, 5},   {"iPad视频", 12, 11},   {"MPG视频", 13, 11},
      {"MKV视频", 16, 7},   {"WMV视频", 17, 7},   {"Android视频", 19, 12}, {"MOD视频", 22, 13},
      {"MOV视频", 25, 4},   {"MP3音频", 29, 4},   {"WAV音频", 30, 4},     {"常用音频", 1, 13},
  };
  int total = 0;
  for (int i = 0; i < kClassicCategoryCount; ++i) {
    const Category* c = categoryAt(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->index, i);
    EXPECT_EQ(c->caption, expected[i].caption);
    EXPECT_EQ(categoryCodeForIndex(i), expected[i].code);
    EXPECT_EQ(static_cast<int>(c->presets.size()), expected[i].presets);
    total += static_cast<int>(c->presets.size());
  }
  EXPECT_EQ(total, kClassicPresetCount);
  // An index outside 0..kCategoryCount-1, on either side, maps to code -1 instead of failing.
  EXPECT_EQ(categoryCodeForIndex(-1), -1);
  EXPECT_EQ(categoryCodeForIndex(kCategoryCount), -1);
  // Category 0 has 10 presets, at indices 0 through 9, so index 10 is one past the end and yields
  // null.
  EXPECT_EQ(presetAt(0, 10), nullptr);
}

// The four later categories follow the classic twenty at indices 20 to 23. Their 6+4+3+6 = 19
// presets bring the total to kPresetCount.
TEST(Catalogue, LaterCategoriesFollowTheClassicTwenty) {
  struct Row { const char* caption; int code; int presets; bool hardware; };
  const Row expected[] = {
      {"高效视频", 40, 6, false},
      {"高品质音频", 41, 4, false},
      {"无损换封装", 42, 3, false},
      {"硬件加速", 43, 6, true},
  };
  ASSERT_EQ(static_cast<int>(categories().size()), kCategoryCount);
  ASSERT_EQ(kClassicCategoryCount + static_cast<int>(std::size(expected)), kCategoryCount);
  int total = kClassicPresetCount;
  for (int k = 0; k < static_cast<int>(std::size(expected)); ++k) {
    const int i = kClassicCategoryCount + k;
    SCOPED_TRACE(expected[k].caption);
    const Category* c = categoryAt(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->index, i);
    EXPECT_EQ(c->caption, expected[k].caption);
    EXPECT_EQ(categoryCodeForIndex(i), expected[k].code);
    EXPECT_EQ(static_cast<int>(c->presets.size()), expected[k].presets);
    EXPECT_EQ(c->needsHardware, expected[k].hardware);
    // A category's first preset is numbered code times 100; for example, code 40 gives 4000.
    EXPECT_EQ(presetAt(i, 0)->number, expected[k].code * 100);
    // A row keeps (category index + 1) * 100 + preset index, which reads back.
    const auto key = splitPresetPositionKey(std::to_string(presetPositionKey(i, 2)));
    EXPECT_EQ(key, (std::pair<int, int>{i, 2}));
    total += static_cast<int>(c->presets.size());
  }
  EXPECT_EQ(total, kPresetCount);
  for (int i = 0; i < kClassicCategoryCount; ++i) EXPECT_FALSE(categoryAt(i)->needsHardware);
}

// Only the later categories are walked. A positive "medium" quality value is taken as the sign
// that an encoder has a quality scale.
TEST(Catalogue, LaterPresetsOfferQualityFirstAndRemuxOnlyKeepsWhatIsThere) {
  for (int i = kClassicCategoryCount; i < kCategoryCount; ++i) {
    for (const Preset& p : categoryAt(i)->presets) {
      SCOPED_TRACE(p.number);
      const AdvancedLists lists = advancedListsFor(p.number);
      const auto& video = lists[static_cast<int>(AdvancedSlot::VideoBitrate)];
      if (videoQualityValue(p.params.videoCodec, "medium") > 0) {
        // Encoders with a quality scale: three quality entries, then kbps; "中" preselected.
        ASSERT_GE(video.items.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(video.items.begin(), video.items.begin() + 3),
                  (std::vector<std::string>{"画质优先（高）", "画质优先（中）", "画质优先（低）"}));
        for (size_t k = 3; k < video.items.size(); ++k) EXPECT_GT(bitrateValue(AdvancedSlot::VideoBitrate, video.items[k]), 0);
        EXPECT_EQ(video.shown(), "画质优先（中）");
        // Presets whose encoder has a quality scale set no fixed video bitrate (-1). Software ones
        // must also state encoder options.
        EXPECT_EQ(p.params.videoBitrate, -1);
        if (!categoryAt(i)->needsHardware) EXPECT_FALSE(p.params.videoOptions.empty());
      }
      // A remux preset copies both streams, so each of its advanced lists offers only one "keep
      // the original" entry.
      if (p.params.videoCodec == kStreamCopy) {
        EXPECT_EQ(p.params.audioCodec, kStreamCopy);
        for (const AdvancedList& list : lists) {
          ASSERT_EQ(list.items.size(), 1u);
          EXPECT_TRUE(list.items[0].starts_with("保持原")) << list.items[0];
        }
      }
      // MP4, MOV and M4A outputs must carry the faststart option.
      if (p.params.out == ".mp4" || p.params.out == ".mov" || p.params.out == ".m4a")
        EXPECT_EQ(p.params.formatOptions, "movflags=+faststart");
    }
  }
  // The speed settings are stated with the presets.
  EXPECT_NE(presetByNumber(4000)->params.videoOptions.find("preset=medium"), std::string_view::npos);
  EXPECT_NE(presetByNumber(4002)->params.videoOptions.find("preset=8"), std::string_view::npos);
  EXPECT_NE(presetByNumber(4004)->params.videoOptions.find("deadline=good:cpu-used=2:row-mt=1"),
            std::string_view::npos);
  EXPECT_EQ(presetByNumber(4000)->params.videoTag, "hvc1");
}

// Each encoder maps "high", "medium" and "low" to its own values; the hardware encoders use the
// same values as the software encoder of their format. An empty level, an encoder without a scale
// (mpeg4) or an empty encoder name gives -1.
TEST(Catalogue, QualityScalesPerEncoder) {
  struct Case { const char* encoder; int high, medium, low; };
  const Case cases[] = {
      {"libx264", 20, 23, 26}, {"libx265", 22, 26, 30}, {"libsvtav1", 28, 35, 42}, {"libvpx-vp9", 28, 33, 38},
      {"h264_nvenc", 20, 23, 26}, {"hevc_vaapi", 22, 26, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    EXPECT_EQ(videoQualityValue(c.encoder, "high"), c.high);
    EXPECT_EQ(videoQualityValue(c.encoder, "medium"), c.medium);
    EXPECT_EQ(videoQualityValue(c.encoder, "low"), c.low);
    EXPECT_EQ(videoQualityValue(c.encoder, ""), -1);
  }
  EXPECT_EQ(videoQualityValue("mpeg4", "medium"), -1);
  EXPECT_EQ(videoQualityValue("", "medium"), -1);
}

// The hardware category is the last one. It is shown only when the list of encoders that open
// contains one of its six names; a software encoder such as libx264 does not count. Every other
// category is shown even when no encoder is listed.
TEST(Catalogue, TheHardwareCategoryIsShownOnlyWhereOneOfItsEncodersOpens) {
  const std::vector<std::string> names = hardwareEncoderNames();
  EXPECT_EQ(names, (std::vector<std::string>{"h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv", "h264_vaapi",
                                             "hevc_vaapi"}));
  const Category& hardware = *categoryAt(kCategoryCount - 1);
  const std::vector<std::string> none, qsv{"hevc_qsv"}, other{"libx264"};
  EXPECT_FALSE(categoryShown(hardware, none));
  EXPECT_TRUE(categoryShown(hardware, qsv));
  EXPECT_FALSE(categoryShown(hardware, other));
  for (const Category& c : categories())
    if (!c.needsHardware) EXPECT_TRUE(categoryShown(c, none)) << c.caption;
}

// Walks every preset of every category. Inserting into the numbers set catches any duplicate
// number.
TEST(Catalogue, EveryPresetIsConsistent) {
  std::set<int> numbers;
  std::set<int> discPresets;
  for (const Category& category : categories()) {
    for (const Preset& p : category.presets) {
      SCOPED_TRACE(p.number);
      EXPECT_EQ(p.number, category.code * 100 + p.index);
      EXPECT_EQ(presetByNumber(p.number), &p);
      EXPECT_TRUE(numbers.insert(p.number).second);
      // The title's "(*.ext)" ending names the same extension as the output name,
      // except for 3300, whose title says MP4 while it writes AVI.
      if (p.number != 3300) EXPECT_EQ(outputExtensionFromTitle(p.title), p.params.out);
      // Every advanced slot must have a list and a selected index inside that list's bounds.
      for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
        const ListChoice& choice = p.advanced[slot];
        ASSERT_NE(choice.list, nullptr);
        EXPECT_GE(choice.index, 0);
        EXPECT_LT(choice.index, static_cast<int>(choice.list->items.size()));
      }
      // Codes 29, 30, 1 and 41 are the audio categories. Their presets disable video, and slots 0,
      // 1, 2 and 5 use the one-entry R0, V0, F0 and P0 lists; slots 3 and 4 are not pinned.
      const bool audio = category.code == 29 || category.code == 30 || category.code == 1 || category.code == 41;
      EXPECT_EQ(p.params.disableVideo, audio);
      if (audio) {
        EXPECT_EQ(p.advanced[0].list->name, "R0");
        EXPECT_EQ(p.advanced[1].list->name, "V0");
        EXPECT_EQ(p.advanced[2].list->name, "F0");
        EXPECT_EQ(p.advanced[5].list->name, "P0");
        EXPECT_TRUE(p.params.videoCodec.empty() && p.params.frameSize.empty());
        EXPECT_EQ(p.params.videoBitrate, -1);
      }
      // A non-empty target marks a disc preset. Such a preset is PAL, has both bitrates at -1000,
      // sets no file extension, video codec or sample rate, and writes .mpg.
      if (!p.params.target.empty()) {
        discPresets.insert(p.number);
        EXPECT_EQ(p.params.norm, "PAL");
        EXPECT_EQ(p.params.videoBitrate, -1000);
        EXPECT_EQ(p.params.audioBitrate, -1000);
        EXPECT_TRUE(p.params.fileExt.empty() && p.params.videoCodec.empty() && p.params.sampleRate.empty());
        EXPECT_EQ(p.params.out, ".mpg");
      }
    }
  }
  EXPECT_EQ(discPresets, (std::set<int>{11, 12, 13, 1308, 1309, 1310, 2110, 2111, 2112, 2210, 2211, 2212}));
  // 210 would be index 10 of code 2, one past its ten presets. No category has code 3, so 300 is
  // absent too.
  EXPECT_EQ(presetByNumber(210), nullptr);
  EXPECT_EQ(presetByNumber(-5), nullptr);
  EXPECT_EQ(presetByNumber(300), nullptr);
}

// Presets 206 and 106 write one extension in out and a different one in fileExt. Preset 14 leaves
// both bitrates at -1 and every audio field empty.
TEST(Catalogue, ParametersOfNotablePresets) {
  const Preset* p206 = presetByNumber(206);
  EXPECT_EQ(p206->params.out, ".wmv");
  EXPECT_EQ(p206->params.fileExt, ".asf");
  const Preset* p106 = presetByNumber(106);
  EXPECT_EQ(p106->params.out, ".ra");
  EXPECT_EQ(p106->params.fileExt, ".rm");
  const Preset* p14 = presetByNumber(14);
  EXPECT_EQ(p14->params.videoCodec, "rv20");
  EXPECT_EQ(p14->params.frameSize, "320*240");
  EXPECT_EQ(p14->params.videoBitrate, -1);
  EXPECT_EQ(p14->params.audioBitrate, -1);
  EXPECT_TRUE(p14->params.fileExt.empty() && p14->params.audioCodec.empty() && p14->params.channels.empty());
  const Preset* p112 = presetByNumber(112);
  EXPECT_EQ(p112->params.audioCodec, "libopencore_amrnb");
  EXPECT_EQ(p112->params.audioBitrate, 7400);
  const Preset* p2 = presetByNumber(2);
  EXPECT_EQ(p2->params.videoTag, "DX50");
  // presetAt goes by category index, not by code: index 4 has code 0, 19 has code 1 and 17 has
  // code 29.
  EXPECT_EQ(presetAt(4, 0)->number, 0);
  EXPECT_EQ(presetAt(19, 0)->number, 100);
  EXPECT_EQ(presetAt(17, 0)->number, 2900);
}

TEST(Catalogue, EncodersFFmpegNoLongerHasAreNotedOnceWithTheirReplacement) {
  // Many classic presets name libfaac; the listing says once what converts
  // in its place, instead of a warning for every file.
  std::set<std::string_view> named;
  for (const Category& c : categories())
    for (const Preset& p : c.presets) {
      named.insert(p.params.videoCodec);
      named.insert(p.params.audioCodec);
    }
  bool libfaac = false;
  // Each note must name an encoder that some preset uses and must mention that encoder in its
  // text. A note for libfaac must exist and mention aac.
  for (const EncoderNote& n : encoderNotes()) {
    EXPECT_TRUE(named.count(n.encoder)) << n.encoder << " is named by no preset";
    EXPECT_NE(n.note.find(n.encoder), std::string_view::npos) << n.note;
    if (n.encoder == "libfaac") {
      libfaac = true;
      EXPECT_NE(n.note.find("aac"), std::string_view::npos) << n.note;
    }
  }
  EXPECT_TRUE(libfaac);
}

TEST(Catalogue, NamedListsHaveTheirSizes) {
  EXPECT_EQ(namedLists().size(), 74u);  // the classic 59, then the later categories' 15
  const std::pair<const char*, size_t> sizes[] = {
      {"R1", 11}, {"R2", 28}, {"R7", 27}, {"R0", 1}, {"V1", 8}, {"V9", 15}, {"V25", 13}, {"F2", 12},
      {"F3", 7},  {"A1", 17}, {"A4", 8},  {"S1", 6}, {"S2", 1}, {"P1", 5},  {"P2", 2},
      {"R15", 1}, {"R16", 7}, {"V26", 13}, {"V27", 13}, {"V28", 1}, {"F6", 9}, {"F7", 1}, {"A5", 6},
      {"A6", 1},  {"A7", 1},  {"S6", 3},  {"S7", 1},  {"S8", 5},  {"S9", 1}, {"P3", 1},
  };
  for (auto [name, size] : sizes) {
    const NamedList* list = namedList(name);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(list->items.size(), size) << name;
  }
  EXPECT_EQ(namedList("V1")->items[0], "816 kbps");
  EXPECT_EQ(namedList("A4")->items[7], "12.2 kbps");
  EXPECT_EQ(namedList("F3")->items[5], "12");
  EXPECT_EQ(namedList("V0")->items[0], "无视频");
  // P0 sits at position 58, the last of the 59 classic lists, so the lists added later do not
  // shift the classic ones.
  EXPECT_EQ(namedLists()[58].name, "P0");  // the classic lists keep their places
}

namespace {
// Collects each slot's shown text so that all six slots can be compared in one expectation.
std::array<std::string, kAdvancedSlotCount> shownTexts(const AdvancedLists& lists) {
  std::array<std::string, kAdvancedSlotCount> texts;
  for (int i = 0; i < kAdvancedSlotCount; ++i) texts[i] = lists[i].shown();
  return texts;
}
}  // namespace

// Each case gives a preset number, the six shown texts and which slots are enabled. The audio
// presets 2900 and 112 disable slots 0, 1, 2 and 5.
TEST(AdvancedLists, PreselectedEntriesPerPreset) {
  using Texts = std::array<std::string, kAdvancedSlotCount>;
  struct Case { int preset; Texts shown; std::array<bool, 6> enabled; };
  const Case cases[] = {
      {200, {"1280*720", "1600 kbps", "29.97", "128 kbps", "48000", "保持原视频模式"}, {1, 1, 1, 1, 1, 1}},
      {2900, {"该格式无视频", "无视频", "无视频", "192 kbps", "48000", "无视频"}, {0, 0, 0, 1, 1, 0}},
      {9, {"176*144", "128 kbps", "12", "12 kbps", "8000", "保持原视频模式"}, {1, 1, 1, 1, 1, 1}},
      {112, {"该格式无视频", "无视频", "无视频", "7.4 kbps", "8000", "无视频"}, {0, 0, 0, 1, 1, 0}},
      {402, {"1280*720", "1200 kbps", "29.97", "128 kbps", "48000", "宽屏视频16:9模式"}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    const AdvancedLists lists = advancedListsFor(c.preset);
    EXPECT_EQ(shownTexts(lists), c.shown);
    for (int i = 0; i < kAdvancedSlotCount; ++i) EXPECT_EQ(lists[i].enabled, c.enabled[i]) << i;
  }
  EXPECT_EQ(advancedListsFor(9)[0].items.front(), "112*96");  // no "keep the size" entry for 3GP
  // Building the lists twice for one preset gives equal results.
  EXPECT_EQ(advancedListsFor(200), advancedListsFor(200));
  // An unknown preset number gives empty lists that are still enabled.
  const AdvancedLists unknown = advancedListsFor(999);
  for (const AdvancedList& list : unknown) {
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.enabled);
  }
}

TEST(AdvancedLists, SelectingPositionsReportsChangedTexts) {
  AdvancedLists lists = advancedListsFor(200);
  // Against preset 200's preselection, these positions differ only in slot 1, whose index 3 shows
  // "1800 kbps". Only that slot reports a change.
  const auto changed = selectPositions(lists, {2, 3, 2, 10, 5, 0});
  EXPECT_EQ(changed, (std::array<bool, 6>{false, true, false, false, false, false}));
  EXPECT_EQ(lists[1].shown(), "1800 kbps");
  // Positions outside a list leave it alone.
  const auto none = selectPositions(lists, {99, -1, 2, 10, 5, 0});
  EXPECT_EQ(none, (std::array<bool, 6>{}));
  EXPECT_EQ(lists[0].shown(), "1280*720");
}

TEST(CatalogueJson, ShapeAndValues) {
  const auto doc = catalogueJson();
  ASSERT_EQ(doc["categories"].size(), static_cast<size_t>(kCategoryCount));
  const auto& first = doc["categories"][0];
  EXPECT_EQ(first["caption"], "BD视频");
  EXPECT_EQ(first["code"], 2);
  const auto& p = first["presets"][0];
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  // ordered_json keeps insertion order, so this checks the key order as well as the key set.
  EXPECT_EQ(keys, (std::vector<std::string>{"index", "number", "title", "description", "out", "file_ext",
                                            "video_codec", "video_tag", "frame_size", "frame_rate", "aspect",
                                            "video_bitrate", "audio_codec", "channels", "sample_rate",
                                            "audio_bitrate", "target", "norm", "disable_video", "advanced"}));
  EXPECT_EQ(p["number"], 200);
  // The JSON gives the bitrate in bits per second (1600000), while the list shows the same rate as
  // "1600 kbps".
  EXPECT_EQ(p["video_bitrate"], 1600000);
  EXPECT_EQ(p["channels"], "2");
  EXPECT_EQ(p["disable_video"], false);
  EXPECT_EQ(p["advanced"]["resolution"]["selected"], 2);
  EXPECT_EQ(p["advanced"]["video_bitrate"]["items"][0], "816 kbps");
  std::vector<std::string> slots;
  for (auto it = p["advanced"].begin(); it != p["advanced"].end(); ++it) slots.push_back(it.key());
  EXPECT_EQ(slots, (std::vector<std::string>{"resolution", "video_bitrate", "frame_rate", "audio_bitrate",
                                             "sample_rate", "aspect"}));
  // Category 4 has code 0, so its preset 11 is number 11, one of the disc presets.
  const auto& disc = doc["categories"][4]["presets"][11];
  EXPECT_EQ(disc["target"], "dvd");
  EXPECT_EQ(disc["file_ext"], "");
  EXPECT_EQ(disc["audio_bitrate"], -1000);
}

TEST(CatalogueJson, LaterCategoriesComeAfterTheTwentyWithTheSameFields) {
  const auto doc = catalogueJson();
  const auto keysOf = [](const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
  };
  // The first classic preset's key order is the reference that every preset of every category must
  // match.
  const auto classicKeys = keysOf(doc["categories"][0]["presets"][0]);
  for (int i = 0; i < kCategoryCount; ++i) {
    const auto& c = doc["categories"][i];
    EXPECT_EQ(c["index"], i);
    EXPECT_EQ(c["caption"], std::string(categoryAt(i)->caption));
    for (const auto& p : c["presets"]) EXPECT_EQ(keysOf(p), classicKeys);
  }
  EXPECT_EQ(doc["categories"][19]["caption"], "常用音频");
  const auto& hevc = doc["categories"][20]["presets"][0];
  EXPECT_EQ(hevc["number"], 4000);
  EXPECT_EQ(hevc["video_codec"], "libx265");
  EXPECT_EQ(hevc["video_tag"], "hvc1");
  // The quality entries come first in the list, so selected 1 is the "medium" entry.
  EXPECT_EQ(hevc["advanced"]["video_bitrate"]["items"][1], "画质优先（中）");
  EXPECT_EQ(hevc["advanced"]["video_bitrate"]["selected"], 1);
  // Category 22 is the remux category, whose first preset copies the video stream into .mp4.
  EXPECT_EQ(doc["categories"][22]["presets"][0]["video_codec"], "copy");
  EXPECT_EQ(doc["categories"][22]["presets"][0]["out"], ".mp4");
}
