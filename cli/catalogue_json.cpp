/*
 * Turns the preset catalogue into one ordered JSON document. catalogueJson walks categories() in
 * list order and, for each category, writes its fields and a presets array that presetJson fills.
 * presetJson flattens a preset's parameters into snake_case keys and adds an "advanced" object
 * with one entry per slot, keyed by advancedSlotKey, holding the list's items and its selected
 * index. Keys come out in insertion order because ordered_json keeps that order.
 */
#include "catalogue_json.h"

#include <string>

#include "catalogue.h"

namespace vantoro {

namespace {

nlohmann::ordered_json presetJson(const Preset& preset) {
  const PresetParams& p = preset.params;
  nlohmann::ordered_json j;
  j["index"] = preset.index;
  j["number"] = preset.number;
  j["title"] = std::string(preset.title);
  j["description"] = std::string(preset.caption);
  j["out"] = std::string(p.out);
  j["file_ext"] = std::string(p.fileExt);
  j["video_codec"] = std::string(p.videoCodec);
  j["video_tag"] = std::string(p.videoTag);
  j["frame_size"] = std::string(p.frameSize);
  j["frame_rate"] = std::string(p.frameRate);
  j["aspect"] = std::string(p.aspect);
  j["video_bitrate"] = p.videoBitrate;
  j["audio_codec"] = std::string(p.audioCodec);
  j["channels"] = std::string(p.channels);
  j["sample_rate"] = std::string(p.sampleRate);
  j["audio_bitrate"] = p.audioBitrate;
  j["target"] = std::string(p.target);
  j["norm"] = std::string(p.norm);
  j["disable_video"] = p.disableVideo;
  // Starting from an explicit object means zero slots still print as {} rather than null.
  nlohmann::ordered_json advanced = nlohmann::ordered_json::object();
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
    const ListChoice& choice = preset.advanced[slot];
    nlohmann::ordered_json list;
    // The array is set first so that a list with no items prints as [] rather than null.
    list["items"] = nlohmann::ordered_json::array();
    for (std::string_view item : choice.list->items) list["items"].push_back(std::string(item));
    list["selected"] = choice.index;
    advanced[std::string(advancedSlotKey(static_cast<AdvancedSlot>(slot)))] = std::move(list);
  }
  j["advanced"] = std::move(advanced);
  return j;
}

}  // namespace

nlohmann::ordered_json catalogueJson() {
  nlohmann::ordered_json doc;
  // The array is set before the loop so that an empty catalogue still gives "categories": [].
  doc["categories"] = nlohmann::ordered_json::array();
  for (const Category& category : categories()) {
    nlohmann::ordered_json c;
    c["index"] = category.index;
    c["caption"] = std::string(category.caption);
    c["code"] = category.code;
    c["presets"] = nlohmann::ordered_json::array();
    for (const Preset& preset : category.presets) c["presets"].push_back(presetJson(preset));
    doc["categories"].push_back(std::move(c));
  }
  return doc;
}

}  // namespace vantoro
