/*
 * Turns slider positions and player reports into seek targets and slider values, and builds the
 * preview's log texts. No state is kept, so the calls may come in any order.
 */
#include "preview_control.h"

#include <algorithm>
#include <cstdio>

namespace vantoro::preview {

std::optional<int64_t> sliderSeekTarget(int64_t durationUs, int sliderValue, int sliderMax) {
  if (sliderMax <= 0 || durationUs <= 0) return std::nullopt;
  // The value is clamped in int before it is widened, so a slider reading of -5 seeks to 0 and one
  // past max seeks to the end.
  const int64_t value = std::clamp(sliderValue, 0, sliderMax);
  return durationUs * value / sliderMax;
}

std::optional<int> sliderValueForPosition(int64_t ptsUs, int64_t durationUs, int sliderMax) {
  if (ptsUs < 0 || durationUs <= 0 || sliderMax <= 0) return std::nullopt;
  // The position is capped at the duration and the product is taken in 64 bits: a pts of 130 s in
  // a 120 s file with max 1000 gives 1000, not 1083.
  const int64_t value = int64_t(sliderMax) * std::min(ptsUs, durationUs) / durationUs;
  return static_cast<int>(value);
}

std::string fileOpenLogLine(int64_t durationUs, int frameWidth, int frameHeight) {
  char line[96];
  std::snprintf(line, sizeof line, "duration: %.2f, frame size: %dx%d", double(durationUs) / 1000000.0, frameWidth,
                frameHeight);
  return line;
}

const char* playStateName(engine::TPlayState state) {
  switch (state) {
    case engine::psPlay: return "Play";
    case engine::psPause: return "Pause";
    case engine::psResume: return "Resume";
    case engine::psStep: return "Step";
    case engine::psStop: return "Stop";
    case engine::psEnd: return "End";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

}  // namespace vantoro::preview
