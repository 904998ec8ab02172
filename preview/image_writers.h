#pragma once
// Picture files of a snapshot: BMP, JPEG, GIF and PNG encoders for a 32-bit
// picture, each giving the file's bytes for the caller to write. Each returns
// an empty text on success, else the reason (for the user, in Chinese).

#include <string>

#include "player_types.h"

namespace vantoro::preview {

// A bottom-up 32-bit BI_RGB Windows bitmap: the picture's own pixels, unchanged.
std::string encodeBmp(const engine::TRgbImage& image, std::string& bytes);
// Baseline JPEG, quality 90, three 8-bit components (24-bit colour).
std::string encodeJpeg(const engine::TRgbImage& image, std::string& bytes);
// One image with a global palette of 256 colours chosen for the picture
// (FFmpeg's palettegen), mapped with Floyd-Steinberg dithering (paletteuse).
std::string encodeGif(const engine::TRgbImage& image, std::string& bytes);
// 8-bit RGB PNG, not interlaced, deflate level 7, the Sub filter on every row.
std::string encodePng(const engine::TRgbImage& image, std::string& bytes);

}  // namespace vantoro::preview
