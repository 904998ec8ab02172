#include "progress_text.h"

#include "text_formats.h"

namespace vantoro {

std::string progressPercentText(int64_t currentUs, int64_t totalUs) {
  if (totalUs <= 0) return "N/A";
  // current * 100 fits in 64 bits for any media time below ~2900 years.
  return std::to_string(currentUs * 100 / totalUs) + "%";
}

void applyProgressToRow(JobRow& row, const TProgressInfo& info) {
  row[kColProgress] = progressPercentText(info.CurrentDuration, info.TotalDuration);
  if (info.FPS > 0) row[kColFps] = std::to_string(info.FPS);
  row[kColPosition] = mediaTimeText(info.CurrentDuration);
  row[kColOutputSize] = sizeText(info.CurrentSize);
}

}  // namespace vantoro
