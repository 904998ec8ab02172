/*
 * Applies a preset, or a single advanced choice, to the current-settings fields and, for the
 * selected row, to its columns. applyPresetToFields is the common first step; the row functions
 * then write the fields into columns, confirm the advanced lists, and record the positions and
 * preset key from which the row's choices are later restored.
 */
#include "preset_apply.h"

#include "catalogue.h"
#include "row_building.h"
#include "rules.h"

namespace vantoro {

void applyPresetToFields(CurrentSettings& fields, int categoryIndex, int presetIndex, const OutputNaming& naming) {
  // The fields are reset before the preset is looked up, so an unknown preset returns with the
  // fields reset and no output name set.
  resetCurrentSettings(fields);
  fields.Video_DisableVideo = false;
  const Preset* preset = presetAt(categoryIndex, presetIndex);
  if (!preset) return;
  loadPresetParams(fields, *preset);
  fields.Video_OutPutFileName =
      outputPathFor(naming.folder, fields.Video_AddFileName, preset->params.out, naming.overwrite, naming.exists,
                    naming.shortened);
}

void prepareNewRowFields(CurrentSettings& fields, std::string_view inputPath, int categoryIndex, int presetIndex,
                         const AdvancedLists& lists, const OutputNaming& naming) {
  // The input goes in first because applyPresetToFields names the output from Video_AddFileName.
  fields.Video_AddFileName = std::string(inputPath);
  applyPresetToFields(fields, categoryIndex, presetIndex, naming);
  confirmAdvancedChoices(fields, lists);
}

void applyPresetToRow(JobRow& row, CurrentSettings& fields, int categoryIndex, int presetIndex,
                      const AdvancedLists& lists, const OutputNaming& naming) {
  applyPresetToFields(fields, categoryIndex, presetIndex, naming);
  // Order matters: the preset's fields go into the row first, then the advanced lists are
  // confirmed into the fields and their values written, so the row ends with the values as shown.
  writeFieldsToRow(row, fields);
  confirmAdvancedChoices(fields, lists);
  writeAdvancedValuesToRow(row, fields);
  row[kColChoiceCode] = advancedChoiceCode(selectedPositions(lists));
  if (const Preset* preset = presetAt(categoryIndex, presetIndex))
    replaceRowExtension(row, outputExtensionForPreset(*preset));
  row[kColPresetKey] = std::to_string(presetPositionKey(categoryIndex, presetIndex));
}

void applyAdvancedChoiceToRow(JobRow& row, CurrentSettings& fields, AdvancedSlot slot, const AdvancedList& list) {
  std::string& code = row[kColChoiceCode];
  // A code of the wrong length is replaced by the code of default positions before one pair is
  // patched.
  if (code.size() != 2 * kAdvancedSlotCount) code = advancedChoiceCode(AdvancedPositions{});
  const int position = list.selected < 0 ? 0 : list.selected;
  // A position is written as two digits, so 7 becomes "07" and a negative selection "00".
  const std::string pair = (position < 10 ? "0" : "") + std::to_string(position);
  code.replace(2 * choiceCodePair(slot), 2, pair.substr(0, 2));
  setAdvancedField(fields, slot, list.shown());
  switch (slot) {
    case AdvancedSlot::Resolution: row[kColFrameSize] = fields.Video_FrameSize; break;
    case AdvancedSlot::VideoBitrate:
      row[kColVideoBitrate] = std::to_string(fields.Video_VideoBitrate);
      row[kColVideoQuality] = fields.Video_VideoQuality;
      break;
    case AdvancedSlot::FrameRate: row[kColFrameRate] = fields.Video_FrameRate; break;
    case AdvancedSlot::AudioBitrate: row[kColAudioBitrate] = std::to_string(fields.Video_AudioBitrate); break;
    case AdvancedSlot::SampleRate: row[kColSampleRate] = fields.Video_AudioSampleRate; break;
    case AdvancedSlot::Aspect: row[kColAspect] = fields.Video_FrameAspectRatio; break;
  }
}

void replaceRowExtension(JobRow& row, std::string_view extension) {
  row[kColOutputName] = replaceExtension(row[kColOutputName], extension);
}

}  // namespace vantoro
