#pragma once
// The preview group's arithmetic and texts, apart from any window: slider
// seeking, slider position from the player's reports, and the log lines.

#include <cstdint>
#include <optional>
#include <string>

#include "player_types.h"

namespace vantoro::preview {

// Where releasing the slider seeks: durationUs * value / max in 64-bit integer
// arithmetic, truncated. Nothing while the slider has no range yet (before the
// first open) or the duration is unknown (0), so a release never divides by zero
// and never rewinds a file of unknown length. The value is kept within 0..max.
std::optional<int64_t> sliderSeekTarget(int64_t durationUs, int sliderValue, int sliderMax);

// Where a position report puts the slider: max * ptsUs / durationUs, truncated;
// nothing for a negative position, an unknown duration or a slider without
// range. Kept within 0..max.
std::optional<int> sliderValueForPosition(int64_t ptsUs, int64_t durationUs, int sliderMax);

// "duration: 120.50, frame size: 320x240": the log line of an opened file.
std::string fileOpenLogLine(int64_t durationUs, int frameWidth, int frameHeight);

// The log name of a play state: "Play", "Pause", "Resume", "Step", "Stop", "End".
const char* playStateName(engine::TPlayState state);

}  // namespace vantoro::preview
