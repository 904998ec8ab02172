#pragma once
// The picture's way from the decoder to the encoder: turned upright as a
// player would show it, tone-mapped from HDR for an 8-bit encoder, and the
// colour description the encoder and the container get. Pure: looks only at
// its arguments and FFmpeg's tables.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace vantoro::engine {

struct ColourDescription {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  bool operator==(const ColourDescription&) const = default;
};

// How a player turns a stored picture by its display matrix (nullptr: not
// at all), as filters that do the same to the pixels ("transpose=cclock",
// "hflip", ...), as the ffmpeg command line turns pictures upright.
struct UprightTurn {
  std::vector<std::string> filters;  // empty: the picture is upright
  bool sideways = false;             // width and height swap
  int degrees = 0;                   // clockwise, 0..359, as a player turns it
  bool flipped = false;              // mirrored as well
  bool any() const { return !filters.empty(); }
};
UprightTurn uprightTurn(const int32_t* displayMatrix);

// The upright size and sample aspect of a width x height picture.
void turnSize(const UprightTurn& turn, int& width, int& height, AVRational& sampleAspect);

// Perceptual quantiser (SMPTE ST 2084) or hybrid log-gamma (ARIB STD-B67).
bool isHdrTransfer(AVColorTransferCharacteristic transfer);

// Whether pixelFormat keeps at most 8 bits a component.
bool isEightBit(AVPixelFormat pixelFormat);

struct PictureSteps {
  // Filters before the subtitles are drawn and the picture is scaled, joined
  // by ',': the turn upright, then the tone-mapping. Empty: none needed.
  std::string beforeScale;
  // Options for the scale filter (":out_range=tv"), so that its ranges and
  // matrices are what colour says; empty for ordinary pictures, which keep
  // the scale filter passing them through untouched when nothing changes.
  std::string scaleOptions;
  bool toneMapped = false;
  // What the encoder gets, for it and the container to say.
  ColourDescription colour;
};

// The steps from a decoded picture of inFormat described by `in` to the
// encoder's outFormat.
PictureSteps pictureSteps(const int32_t* displayMatrix, AVPixelFormat inFormat, const ColourDescription& in,
                          AVPixelFormat outFormat);

}  // namespace vantoro::engine
