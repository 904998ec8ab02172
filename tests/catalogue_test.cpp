#include <gtest/gtest.h>

#include <set>

#include "advanced_lists.h"
#include "catalogue.h"
#include "catalogue_json.h"
#include "rules.h"

using namespace vantoro;

TEST(Catalogue, CategoriesMapToCodesAndCounts) {
  struct Row { const char* caption; int code; int presets; };
  const Row expected[kCategoryCount] = {
      {"BD视频", 2, 10},    {"AVCHD视频", 27, 5}, {"VOB视频", 20, 6},     {"H264视频", 26, 4},
      {"常用视频", 0, 15},  {"AVI视频", 15, 7},   {"MTS视频", 21, 13},    {"iPhone视频", 4, 15},
      {"智能电视", 33, 12}, {"MP4视频", 10, 5},   {"iPad视频", 12, 11},   {"MPG视频", 13, 11},
      {"MKV视频", 16, 7},   {"WMV视频", 17, 7},   {"Android视频", 19, 12}, {"MOD视频", 22, 13},
      {"MOV视频", 25, 4},   {"MP3音频", 29, 4},   {"WAV音频", 30, 4},     {"常用音频", 1, 13},
  };
  int total = 0;
  for (int i = 0; i < kCategoryCount; ++i) {
    const Category* c = categoryAt(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->index, i);
    EXPECT_EQ(c->caption, expected[i].caption);
    EXPECT_EQ(categoryCodeForIndex(i), expected[i].code);
    EXPECT_EQ(static_cast<int>(c->presets.size()), expected[i].presets);
    total += static_cast<int>(c->presets.size());
  }
  EXPECT_EQ(total, kPresetCount);
  EXPECT_EQ(categoryCodeForIndex(-1), -1);
  EXPECT_EQ(categoryCodeForIndex(20), -1);
  EXPECT_EQ(presetAt(0, 10), nullptr);
}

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
      for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
        const ListChoice& choice = p.advanced[slot];
        ASSERT_NE(choice.list, nullptr);
        EXPECT_GE(choice.index, 0);
        EXPECT_LT(choice.index, static_cast<int>(choice.list->items.size()));
      }
      const bool audio = category.code == 29 || category.code == 30 || category.code == 1;
      EXPECT_EQ(p.params.disableVideo, audio);
      if (audio) {
        EXPECT_EQ(p.advanced[0].list->name, "R0");
        EXPECT_EQ(p.advanced[1].list->name, "V0");
        EXPECT_EQ(p.advanced[2].list->name, "F0");
        EXPECT_EQ(p.advanced[5].list->name, "P0");
        EXPECT_TRUE(p.params.videoCodec.empty() && p.params.frameSize.empty());
        EXPECT_EQ(p.params.videoBitrate, -1);
      }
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
  EXPECT_EQ(presetByNumber(210), nullptr);
  EXPECT_EQ(presetByNumber(-5), nullptr);
  EXPECT_EQ(presetByNumber(300), nullptr);
}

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
  EXPECT_EQ(presetAt(4, 0)->number, 0);
  EXPECT_EQ(presetAt(19, 0)->number, 100);
  EXPECT_EQ(presetAt(17, 0)->number, 2900);
}

TEST(Catalogue, NamedListsHaveTheirSizes) {
  EXPECT_EQ(namedLists().size(), 59u);
  const std::pair<const char*, size_t> sizes[] = {
      {"R1", 11}, {"R2", 28}, {"R7", 27}, {"R0", 1}, {"V1", 8}, {"V9", 15}, {"V25", 13}, {"F2", 12},
      {"F3", 7},  {"A1", 17}, {"A4", 8},  {"S1", 6}, {"S2", 1}, {"P1", 5},  {"P2", 2},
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
}

namespace {
std::array<std::string, kAdvancedSlotCount> shownTexts(const AdvancedLists& lists) {
  std::array<std::string, kAdvancedSlotCount> texts;
  for (int i = 0; i < kAdvancedSlotCount; ++i) texts[i] = lists[i].shown();
  return texts;
}
}  // namespace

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
  EXPECT_EQ(advancedListsFor(200), advancedListsFor(200));
  const AdvancedLists unknown = advancedListsFor(999);
  for (const AdvancedList& list : unknown) {
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.enabled);
  }
}

TEST(AdvancedLists, SelectingPositionsReportsChangedTexts) {
  AdvancedLists lists = advancedListsFor(200);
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
  ASSERT_EQ(doc["categories"].size(), 20u);
  const auto& first = doc["categories"][0];
  EXPECT_EQ(first["caption"], "BD视频");
  EXPECT_EQ(first["code"], 2);
  const auto& p = first["presets"][0];
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"index", "number", "title", "description", "out", "file_ext",
                                            "video_codec", "video_tag", "frame_size", "frame_rate", "aspect",
                                            "video_bitrate", "audio_codec", "channels", "sample_rate",
                                            "audio_bitrate", "target", "norm", "disable_video", "advanced"}));
  EXPECT_EQ(p["number"], 200);
  EXPECT_EQ(p["video_bitrate"], 1600000);
  EXPECT_EQ(p["channels"], "2");
  EXPECT_EQ(p["disable_video"], false);
  EXPECT_EQ(p["advanced"]["resolution"]["selected"], 2);
  EXPECT_EQ(p["advanced"]["video_bitrate"]["items"][0], "816 kbps");
  std::vector<std::string> slots;
  for (auto it = p["advanced"].begin(); it != p["advanced"].end(); ++it) slots.push_back(it.key());
  EXPECT_EQ(slots, (std::vector<std::string>{"resolution", "video_bitrate", "frame_rate", "audio_bitrate",
                                             "sample_rate", "aspect"}));
  const auto& disc = doc["categories"][4]["presets"][11];
  EXPECT_EQ(disc["target"], "dvd");
  EXPECT_EQ(disc["file_ext"], "");
  EXPECT_EQ(disc["audio_bitrate"], -1000);
}
