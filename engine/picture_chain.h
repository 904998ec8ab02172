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
  // The same as pixel moves: the upright pixel (x, y) is the stored pixel
  // (y, x) when sideways, else (x, y), then mirrored left to right
  // (mirrorX) and top to bottom (mirrorY) within the stored picture.
  bool mirrorX = false;
  bool mirrorY = false;
  bool oddAngle = false;  // not a quarter turn: only the filters turn it
  bool any() const { return !filters.empty(); }
  // Whether turnPixels turns the picture upright.
  bool byQuarters() const { return any() && !oddAngle; }
};
UprightTurn uprightTurn(const int32_t* displayMatrix);

// Turns a packed picture (pixelBytes a pixel: 4 for BGRA, 3 for RGB24) of
// width x height pixels as `turn` moves its pixels, into dst, which holds the
// upright picture: height x width pixels when the turn is sideways. Odd
// angles are copied as they are.
void turnPixels(const UprightTurn& turn, const uint8_t* src, int srcStride, int width, int height, int pixelBytes,
                uint8_t* dst, int dstStride);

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
