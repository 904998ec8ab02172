#pragma once
// Picture files of a snapshot: BMP, JPEG, GIF and PNG writers for a 32-bit
// picture, each writing straight to the path given. Each returns an empty text
// on success, else the reason (for the user, in Chinese).

#include <string>

#include "player_types.h"

namespace vantoro::preview {

// A bottom-up 32-bit BI_RGB Windows bitmap: the picture's own pixels, unchanged.
std::string writeBmp(const engine::TRgbImage& image, const std::string& path);
// Baseline JPEG, quality 90, three 8-bit components (24-bit colour).
std::string writeJpeg(const engine::TRgbImage& image, const std::string& path);
// One image with a global palette of 256 colours chosen for the picture
// (FFmpeg's palettegen), mapped with Floyd-Steinberg dithering (paletteuse).
std::string writeGif(const engine::TRgbImage& image, const std::string& path);
// 8-bit RGB PNG, not interlaced, deflate level 7, the Sub filter on every row.
std::string writePng(const engine::TRgbImage& image, const std::string& path);

}  // namespace vantoro::preview
