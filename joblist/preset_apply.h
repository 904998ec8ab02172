#pragma once
// What choosing a preset or an advanced entry does to the current-settings
// fields and to the selected job row. Shared by the window and the command line.

#include <string_view>

#include "advanced_lists.h"
#include "current_settings.h"
#include "job_row.h"
#include "naming.h"

namespace vantoro {

struct OutputNaming {
  std::string folder;       // the output folder box's text
  bool overwrite = false;   // "直接覆盖输出文件"
  FileExistsFn exists = pathExists;
  ShortenedFn shortened = {};  // told when a name too long for the file system is shortened
};

// Fields from the selected preset and the first output name for the input in
// Video_AddFileName. An unknown preset leaves the fields reset.
void applyPresetToFields(CurrentSettings& fields, int categoryIndex, int presetIndex, const OutputNaming& naming);

// The fields for a new row of `inputPath`: the preset, then the six advanced
// lists as shown. Writes no row.
void prepareNewRowFields(CurrentSettings& fields, std::string_view inputPath, int categoryIndex, int presetIndex,
                         const AdvancedLists& lists, const OutputNaming& naming);

// A preset chosen while `row` is selected, after the advanced lists have been
// refilled for it. The row then converts with exactly what is shown: columns
// 11-24 from the preset with the six advanced values as shown, column 10 the
// positions shown, column 3 the new extension, column 9 the new key.
void applyPresetToRow(JobRow& row, CurrentSettings& fields, int categoryIndex, int presetIndex,
                      const AdvancedLists& lists, const OutputNaming& naming);

// An advanced entry chosen while `row` is selected: its pair in column 10, its
// field, and its value column.
void applyAdvancedChoiceToRow(JobRow& row, CurrentSettings& fields, AdvancedSlot slot, const AdvancedList& list);

// The row's output name with the extension replaced (column 3 keeps only a name).
void replaceRowExtension(JobRow& row, std::string_view extension);

}  // namespace vantoro
