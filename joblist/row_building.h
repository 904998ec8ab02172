#pragma once
// Turning the current-settings fields into a new job row and its engine options.

#include <cstdint>

#include "advanced_lists.h"
#include "current_settings.h"
#include "job_row.h"
#include "records.h"

namespace vantoro {

// The engine output options of a new row, from the fields. FileExt and FileName
// stay empty; SetOutputFile gives the name.
TOutputOptions outputOptionsFromFields(const CurrentSettings& fields);

struct NewRowSource {
  TInputOptions input;    // after AddTask: FileName is the input path
  TOutputOptions output;  // after SetOutputFile: FileName is the output path
  int64_t durationUs = 0;        // probe's duration, <= 0 when unknown
  int64_t fileSize = 0;
  int taskId = 0;  // the engine task AddTask made for the file
  int categoryIndex = 0;
  int presetIndex = 0;
  AdvancedPositions positions{};
  CurrentSettings fields;
};

JobRow buildJobRow(const NewRowSource& source);

// Columns 11 to 24 of a row from the fields, and the later presets' options
// (columns 26 and 27).
void writeFieldsToRow(JobRow& row, const CurrentSettings& fields);

// Columns 16 to 21 (the six advanced values) of a row from the fields, and the
// quality level of the video bitrate choice (column 25).
void writeAdvancedValuesToRow(JobRow& row, const CurrentSettings& fields);

}  // namespace vantoro
